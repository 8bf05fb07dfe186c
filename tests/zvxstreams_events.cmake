# End to end: the stand-in queue manager raises events, zvxlocal reads, copies
# and logs them; the test reads the event log back.
zvx_add_test(zvxstreams_events_e2e_test
  SOURCES zvxstreams_events_e2e_test.cpp
  LIBS zvxstreams zvxmodeltesting vxtesting zvxvx)
target_compile_definitions(zvxstreams_events_e2e_test PRIVATE ZVXLOCAL="$<TARGET_FILE:zvxlocal>")
add_dependencies(zvxstreams_events_e2e_test zvxlocal avxzxma0 crtvxm strvxm endvxm dltvxm runvxsc vxsput vxtestsw)
