# End to end: the configuration agent's get, update and action tables against
# a test application whose requests a fake connection thread completes,
# driven through agfctl.
add_executable(zgt_twophase_test_agent zgt_twophase_test_agent.cpp)
target_link_libraries(zgt_twophase_test_agent PRIVATE zgtapplication_testing)
# The framework finds the program's agf_sendCommand by name.
set_target_properties(zgt_twophase_test_agent PROPERTIES ENABLE_EXPORTS ON)

zvx_add_test(zgt_twophase_e2e_test SOURCES zgt_twophase_e2e_test.cpp LIBS agf_test_process)
target_compile_definitions(zgt_twophase_e2e_test PRIVATE
  ZGT_TEST_AGENT="$<TARGET_FILE:zgt_twophase_test_agent>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zgt_twophase_e2e_test zgt_twophase_test_agent agfctl)
