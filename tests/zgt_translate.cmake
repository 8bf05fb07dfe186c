# End-to-end test of the configuration agent's translator: PCF commands it
# builds, taken by a stand-in queue manager's command server.
zvx_add_test(zgt_translate_e2e_test SOURCES zgt_translate_e2e_test.cpp
  LIBS zgtagent_translate zgtframework_testing vxtesting)
target_compile_definitions(zgt_translate_e2e_test PRIVATE ZGTCVXU1_DIR="$<TARGET_FILE_DIR:zgtcvxu1>")
add_dependencies(zgt_translate_e2e_test zgtcvxu1 avxzxma0 crtvxm strvxm endvxm strvxcsv)
