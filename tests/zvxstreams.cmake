# End to end: the error-log monitor, started as the agent's main starts it, follows
# the log of a stand-in queue manager.
zvx_add_test(zvxstreams_e2e_test SOURCES zvxstreams_e2e_test.cpp LIBS zvxstreamstesting vxtesting)
add_dependencies(zvxstreams_e2e_test avxzxma0 crtvxm strvxm endvxm dltvxm runvxsc vxtestsw)
# End to end: the framework stand-in's history collection writes history files
# that the agent's history reader reads back; agfctl and zhprloff explain themselves.
zvx_add_test(zvxstreams_history_e2e_test SOURCES zvxstreams_history_e2e_test.cpp LIBS agf_test_process zvxstreams)
target_compile_definitions(zvxstreams_history_e2e_test PRIVATE
  AGF_TEST_AGENT="$<TARGET_FILE:agf_test_agent>"
  AGFCTL="$<TARGET_FILE:agfctl>"
  ZHPRLOFF="$<TARGET_FILE:zhprloff>")
add_dependencies(zvxstreams_history_e2e_test agf_test_agent agfctl zhprloff)
