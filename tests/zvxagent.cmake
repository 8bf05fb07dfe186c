# End-to-end tests of the queue-manager agent: a stand-in queue manager under a
# private root, the agent (zvxlocal, zvxremote, or zvxmain choosing) on a fast
# clock, agfctl against its framework socket.
zvx_add_test(zvxagent_e2e_test
  SOURCES zvxagent_e2e_test.cpp
  LIBS zvxmodeltesting vxtesting agf_test_process)
target_compile_definitions(zvxagent_e2e_test PRIVATE
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
  ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
  ZVXREMOTE="$<TARGET_FILE:zvxremote>"
  ZVXMAIN="$<TARGET_FILE:zvxmain>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxagent_e2e_test zvxlocal zvxremote zvxmain agfctl avxzxma0 crtvxm strvxm endvxm dltvxm strvxcsv endvxcsv runvxsc vxsput)
