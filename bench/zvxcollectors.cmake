# A QMQUEUE sample of 10,000 queues through the whole collector (over a model
# built in-process from replies) and through the collector frame alone, against
# a plain copy of the same rows.
if(TARGET zvxmodeltesting)
  zvx_add_bench(zvxcollectors_sample_bench
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/zvxcollectors_sample.cpp
      ${PROJECT_SOURCE_DIR}/zvx/access/access_test_model.cpp
      ${PROJECT_SOURCE_DIR}/zvx/collectors/testing/collector_requests.cpp
    LIBS zvx_table_registry zvxmodeltesting)
  if(TARGET zvxcollectors_sample_bench)
    target_include_directories(zvxcollectors_sample_bench PRIVATE ${PROJECT_SOURCE_DIR}/zvx/collectors)
  endif()
endif()
