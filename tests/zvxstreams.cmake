# End to end: the error-log monitor, started as the agent's main starts it, follows
# the log of a stand-in queue manager.
if(TARGET zvxstreams_testing)
  zvx_add_test(zvxstreams_e2e_test
    SOURCES zvxstreams_e2e_test.cpp ${PROJECT_SOURCE_DIR}/platform/vx/vx_test_fixture.cpp
    LIBS zvxstreams_testing vxwire)
  target_include_directories(zvxstreams_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/vx)
  target_compile_definitions(zvxstreams_e2e_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  add_dependencies(zvxstreams_e2e_test avxzxma0 crtvxm strvxm endvxm dltvxm runvxsc vxtestsw)
endif()
