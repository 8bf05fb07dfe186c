# One sampling cycle of the model: 10,000 queues and 2,000 channels.
zvx_add_bench(zvxmodel_cycle_bench
  SOURCES zvxmodel_cycle.cpp allocation_counter.cpp
  LIBS zvxmodeltesting vxtesting GTest::gtest)
if(TARGET zvxmodel_cycle_bench)
  target_compile_definitions(zvxmodel_cycle_bench PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  add_dependencies(zvxmodel_cycle_bench avxzxma0 crtvxm strvxm endvxm dltvxm)
endif()
