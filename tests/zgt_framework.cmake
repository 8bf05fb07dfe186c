# End to end: a configuration agent on the agent framework (test application)
# driven through agfctl.
add_executable(zgt_framework_test_agent zgt_framework_test_agent.cpp)
target_link_libraries(zgt_framework_test_agent PRIVATE zgtapplication)
# The framework finds the program's agf_sendCommand by name.
set_target_properties(zgt_framework_test_agent PROPERTIES ENABLE_EXPORTS ON)

zvx_add_test(zgt_framework_e2e_test SOURCES zgt_framework_e2e_test.cpp LIBS agf_test_process)
target_compile_definitions(zgt_framework_e2e_test PRIVATE
  ZGT_TEST_AGENT="$<TARGET_FILE:zgt_framework_test_agent>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zgt_framework_e2e_test zgt_framework_test_agent agfctl)
