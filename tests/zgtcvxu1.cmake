# End-to-end tests of the configuration agent's middleware proxy: the pipe
# protocol's agent half against a real zgtcvxu1 and a stand-in queue manager.
zvx_add_test(zgtcvxu1_e2e_test SOURCES zgtcvxu1_e2e_test.cpp LIBS zgtagent_vx zgtframework_testing vxtesting)
target_compile_definitions(zgtcvxu1_e2e_test PRIVATE ZGTCVXU1="$<TARGET_FILE:zgtcvxu1>"
  ZGTCVXU1_DIR="$<TARGET_FILE_DIR:zgtcvxu1>")
add_dependencies(zgtcvxu1_e2e_test zgtcvxu1 avxzxma0 crtvxm strvxm endvxm)
