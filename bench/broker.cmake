# Messages per second through broker flows against the bare middleware calls on the
# same queues, and a plug-in node against a compute node.
zvx_add_bench(broker_flow_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/broker_flow.cpp ${CMAKE_CURRENT_SOURCE_DIR}/vx_bench_qmgr.cpp
  LIBS brokervx brokertools)
if(TARGET broker_flow_bench)
  target_compile_definitions(broker_flow_bench PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
    BROKER_TEST_PLUGIN64="$<TARGET_FILE:brokertestnode>")
  add_dependencies(broker_flow_bench avxzxma0 crtvxm strvxm runvxsc brokertestnode)
endif()
