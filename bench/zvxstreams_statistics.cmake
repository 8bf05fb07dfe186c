# Statistics records: parse rate of VXI statistics messages and of queue
# statistics messages with 100 groups against a bare walk of the same messages
# with the PCF iterator.
zvx_add_bench(zvxstreams_statistics_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstreams_statistics.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zvxaccttesting)
