# The stand-in queue manager's definitions across a kill: a script run cut short by
# killing the queue-manager process, then a restart.
zvx_add_test(vx_definitions_e2e_test
  SOURCES vx_definitions_e2e_test.cpp
  LIBS vxtesting)
target_compile_definitions(vx_definitions_e2e_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(vx_definitions_e2e_test avxzxma0 crtvxm strvxm runvxsc)
