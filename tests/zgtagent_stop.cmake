# End to end: stops of zgtagent while requests are in flight, and its waits
# for a remote queue manager and a proxy that do not answer.
zvx_add_test(zgtagent_stop_e2e_test SOURCES zgtagent_stop_e2e_test.cpp LIBS agf_test_process vxtesting)
target_compile_definitions(zgtagent_stop_e2e_test PRIVATE
  ZGTAGENT="$<TARGET_FILE:zgtagent>"
  AGFCTL="$<TARGET_FILE:agfctl>"
  ZGTCVXU1_DIR="$<TARGET_FILE_DIR:zgtcvxu1>"
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
  ZGT_FAKE_PROGRAM="$<TARGET_FILE:zgt_fake_program>")
add_dependencies(zgtagent_stop_e2e_test zgtagent agfctl zgtcvxu1 avxzxma0 crtvxm strvxm endvxm strvxcsv endvxcsv
  runvxsc zgt_fake_program)
