# End to end: zgtagent configures queue managers of a second installation root
# through a local queue manager linked to them by channels.
zvx_add_test(zgtagent_remote_e2e_test SOURCES zgtagent_remote_e2e_test.cpp LIBS agf_test_process vxtesting)
target_compile_definitions(zgtagent_remote_e2e_test PRIVATE
  ZGTAGENT="$<TARGET_FILE:zgtagent>"
  AGFCTL="$<TARGET_FILE:agfctl>"
  ZGTCVXU1_DIR="$<TARGET_FILE_DIR:zgtcvxu1>"
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zgtagent_remote_e2e_test zgtagent agfctl zgtcvxu1 avxzxma0 crtvxm strvxm endvxm strvxcsv endvxcsv
  runvxsc vxtestsw)
