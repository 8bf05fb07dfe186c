# End-to-end tests of the statistics tables (QMQUEUES, QMCHANS and the short-
# and long-term histories): a stand-in queue manager under a private root,
# zvxlocal sampling it on a fast clock with the framework's history
# collection, the tables sampled and collected through agfctl.
zvx_add_test(zvxstatstables_e2e_test
  SOURCES zvxstatstables_e2e_test.cpp
  LIBS agf_test_process vxtesting agfbase)
target_compile_definitions(zvxstatstables_e2e_test PRIVATE
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
  ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxstatstables_e2e_test zvxlocal agfctl avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc vxsput)
