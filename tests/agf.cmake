# End-to-end tests of the agent framework: a test agent driven through agfctl.
add_executable(agf_test_agent agf_test_agent.cpp)
target_link_libraries(agf_test_agent PRIVATE agf_test_tables)

# Starting an agent on a private socket and running agfctl against it; shared
# by the end-to-end tests of every agent.
add_library(agf_test_process STATIC agf_test_process.cpp agf_rows.cpp)
target_include_directories(agf_test_process PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(agf_test_process PUBLIC agf GTest::gtest)

zvx_add_test(agf_e2e_test SOURCES agf_e2e_test.cpp LIBS agf_test_process)
target_compile_definitions(agf_e2e_test PRIVATE
  AGF_TEST_AGENT="$<TARGET_FILE:agf_test_agent>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(agf_e2e_test agf_test_agent agfctl)

# agfctl against answers that a test chooses, however malformed.
zvx_add_test(agfctl_replies_e2e_test SOURCES agfctl_replies_e2e_test.cpp LIBS agf_test_process agf_scripted_agent)
target_compile_definitions(agfctl_replies_e2e_test PRIVATE AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(agfctl_replies_e2e_test agfctl)
