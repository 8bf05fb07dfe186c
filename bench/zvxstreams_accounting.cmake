# Accounting records: parse rate of VXI accounting messages and of queue
# accounting messages with 100 groups against a bare walk of the same messages
# with the PCF iterator, and the retention check over 100,000 records against a
# plain pass over the same list.
zvx_add_bench(zvxstreams_accounting_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstreams_accounting.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zvxaccttesting)
