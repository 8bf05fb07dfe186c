# Message manipulation against a stand-in queue manager: the collection thread in
# process serving ZVX_MsgManipulate, and QMMSG_SUM through zvxlocal and agfctl.
zvx_add_test(zvxmsgman_standin_test
  SOURCES zvxmsgman_standin_test.cpp
  LIBS zvxagent zvxmodeltesting vxtesting)
target_compile_definitions(zvxmsgman_standin_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zvxmsgman_standin_test avxzxma0 crtvxm strvxm endvxm strvxcsv endvxcsv runvxsc vxsput vxsget vxtestsw)
