# The command server and model against the stand-in queue manager and its command server.
zvx_add_test(zvxmodel_e2e_test
  SOURCES zvxmodel_e2e_test.cpp
  LIBS zvxmodeltesting zvxruntimetesting vxtesting)
target_compile_definitions(zvxmodel_e2e_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zvxmodel_e2e_test avxzxma0 crtvxm strvxm endvxm dltvxm strvxcsv endvxcsv runvxsc vxtestsw)
