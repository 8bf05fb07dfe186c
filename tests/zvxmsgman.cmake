# Message manipulation against a stand-in queue manager: the collection thread in
# process serving ZVX_MsgManipulate, and QMMSG_SUM through zvxlocal and agfctl.
zvx_add_test(zvxmsgman_standin_test
  SOURCES zvxmsgman_standin_test.cpp
  LIBS zvxagent zvxmodeltesting vxtesting)
target_compile_definitions(zvxmsgman_standin_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zvxmsgman_standin_test avxzxma0 crtvxm strvxm endvxm strvxcsv endvxcsv runvxsc vxsput vxsget vxtestsw setvxaut)

zvx_add_test(zvxmsgman_e2e_test
  SOURCES zvxmsgman_e2e_test.cpp
  LIBS agf_test_process vxtesting agfbase)
target_compile_definitions(zvxmsgman_e2e_test PRIVATE
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
  ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxmsgman_e2e_test zvxlocal agfctl avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc vxsput)
