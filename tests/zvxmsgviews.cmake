# The message views: the statistics engine against a stand-in queue manager with
# the collection thread in process, and QMMSG_DET, QMMSG_DATA and QMMSG_STAT
# through zvxlocal and agfctl.
zvx_add_test(zvxmsgstats_standin_test
  SOURCES zvxmsgstats_standin_test.cpp
  LIBS zvxagent zvxmodeltesting vxtesting)
target_compile_definitions(zvxmsgstats_standin_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zvxmsgstats_standin_test avxzxma0 crtvxm strvxm endvxm strvxcsv endvxcsv runvxsc vxsput)

zvx_add_test(zvxmsgviews_e2e_test
  SOURCES zvxmsgviews_e2e_test.cpp
  LIBS agf_test_process vxtesting agfbase)
target_compile_definitions(zvxmsgviews_e2e_test PRIVATE
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
  ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxmsgviews_e2e_test zvxlocal agfctl avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc vxsput)
