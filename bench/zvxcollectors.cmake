# A QMQUEUE sample of 10,000 queues through the whole collector (over a model
# built in-process from replies) and through the collector frame alone, against
# a plain copy of the same rows.
zvx_add_bench(zvxcollectors_sample_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxcollectors_sample.cpp ${CMAKE_CURRENT_LIST_DIR}/standin_replies.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zvxcollectorstesting zvxaccesstesting vxqm)
