# Take-action commands, QMCOMMAND and the action log through agfctl, from
# zvxlocal monitoring a stand-in queue manager.
zvx_add_test(zvxactions_e2e_test
  SOURCES zvxactions_e2e_test.cpp
  LIBS agf_test_process vxtesting agf)
target_compile_definitions(zvxactions_e2e_test PRIVATE
  VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
  ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxactions_e2e_test zvxlocal agfctl avxzxma0 crtvxm strvxm endvxm strvxcsv endvxcsv runvxsc
  setvxaut vxtestsw vxsput)

# Commands and message actions from several framework threads against the
# agent's collection thread in process; also built by the ThreadSanitizer build.
zvx_add_test(zvxactions_stress_test
  SOURCES zvxactions_stress_test.cpp
  LIBS zvxagent zvxcollectorstesting vxtesting)
target_compile_definitions(zvxactions_stress_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zvxactions_stress_test avxzxma0 crtvxm strvxm endvxm dltvxm strvxcsv runvxsc)
