# QMQUEUES over 10,000 queues and QMCHANS over 5,000 channel instances through
# their collectors, over statistics histories built in process, against a
# plain copy of the same rows.
zvx_add_bench(zvxstattables_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstattables_sample.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zvxcollectorstesting zvxstattesting)
