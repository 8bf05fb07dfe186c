# End-to-end tests of the queue-manager agent's collectors: a stand-in queue
# manager under a private root with its command server and known objects,
# zvxlocal monitoring it on a fast clock, tables sampled through agfctl.
zvx_add_test(zvxcollectors_e2e_test
  SOURCES zvxcollectors_e2e_test.cpp
  LIBS agf_test_process vxtesting agfbase)
target_compile_definitions(zvxcollectors_e2e_test PRIVATE
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
  ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxcollectors_e2e_test zvxlocal agfctl avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc vxsput)
