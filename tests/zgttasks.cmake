# End-to-end tests of the configuration agent's control-program runner against the
# stand-in's programs (and a fake program for output and failure cases).
add_executable(zgt_fake_program zgt_fake_program.cpp)
zvx_add_test(zgt_tasks_e2e_test SOURCES zgt_tasks_e2e_test.cpp LIBS zgtagent_vx vxserver vxtesting)
target_compile_definitions(zgt_tasks_e2e_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
  ZGT_FAKE_PROGRAM="$<TARGET_FILE:zgt_fake_program>")
add_dependencies(zgt_tasks_e2e_test zgt_fake_program avxzxma0 crtvxm strvxm endvxm dltvxm dspvxm runvxsc
  strvxcsv dspvxfls setvxaut avxoamd runvxtrm runvxchi vxver dspvxver)
