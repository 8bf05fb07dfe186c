# End to end: the error-log monitor, started as the agent's main starts it, follows
# the log of a stand-in queue manager.
zvx_add_test(zvxstreams_e2e_test SOURCES zvxstreams_e2e_test.cpp LIBS zvxstreamstesting vxtesting)
add_dependencies(zvxstreams_e2e_test avxzxma0 crtvxm strvxm endvxm dltvxm runvxsc vxtestsw)
