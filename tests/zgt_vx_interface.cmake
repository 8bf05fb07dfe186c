# End-to-end tests of the configuration agent's middleware wrappers and PCF
# codec: a VXInterface through a real zgtcvxu1 against a stand-in queue manager
# and its command server.
zvx_add_test(zgt_vx_interface_e2e_test SOURCES zgt_vx_interface_e2e_test.cpp
  LIBS zgtagent_vx zgtframework_testing vxtesting)
target_compile_definitions(zgt_vx_interface_e2e_test PRIVATE ZGTCVXU1_DIR="$<TARGET_FILE_DIR:zgtcvxu1>")
add_dependencies(zgt_vx_interface_e2e_test zgtcvxu1 avxzxma0 crtvxm strvxm endvxm strvxcsv vxtestsw)
