# End-to-end test of the queue-manager agent's table bindings: a test agent
# with the bindings, listed through agfctl.
add_executable(zvxtables_test_agent zvxtables_test_agent.cpp)
target_link_libraries(zvxtables_test_agent PRIVATE zvxagent zvxtablestesting)

zvx_add_test(zvxtables_e2e_test SOURCES zvxtables_e2e_test.cpp LIBS agf_test_process zvxagent zvxtablestesting)
target_compile_definitions(zvxtables_e2e_test PRIVATE
  ZVXTABLES_TEST_AGENT="$<TARGET_FILE:zvxtables_test_agent>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxtables_e2e_test zvxtables_test_agent agfctl)
