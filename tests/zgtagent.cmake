# End to end: the configuration agent zgtagent under the framework stand-in,
# driven through agfctl in a private installation root.
zvx_add_test(zgtagent_e2e_test SOURCES zgtagent_e2e_test.cpp LIBS agf_test_process vxtesting)
target_compile_definitions(zgtagent_e2e_test PRIVATE
  ZGTAGENT="$<TARGET_FILE:zgtagent>"
  AGFCTL="$<TARGET_FILE:agfctl>"
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zgtagent_e2e_test zgtagent agfctl avxzxma0 crtvxm)
