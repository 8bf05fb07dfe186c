# End-to-end tests of the agent framework: a test agent driven through agfctl.
add_executable(agf_test_agent agf_test_agent.cpp)
target_link_libraries(agf_test_agent PRIVATE agf_test_tables)

zvx_add_test(agf_e2e_test SOURCES agf_e2e_test.cpp LIBS agf)
target_compile_definitions(agf_e2e_test PRIVATE
  AGF_TEST_AGENT="$<TARGET_FILE:agf_test_agent>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(agf_e2e_test agf_test_agent agfctl)
