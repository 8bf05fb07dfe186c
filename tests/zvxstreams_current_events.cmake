# End to end: zvxlocal keeps the open events of a stand-in queue manager with a
# real command server and re-enables the queue-full event of a queue that emptied.
zvx_add_test(zvxstreams_current_events_e2e_test
  SOURCES zvxstreams_current_events_e2e_test.cpp
  LIBS zvxstreams zvxmodeltesting vxtesting zvxvx)
target_compile_definitions(zvxstreams_current_events_e2e_test PRIVATE ZVXLOCAL="$<TARGET_FILE:zvxlocal>")
add_dependencies(zvxstreams_current_events_e2e_test zvxlocal avxzxma0 crtvxm strvxm endvxm dltvxm runvxsc strvxcsv
                 vxsput vxsget)
