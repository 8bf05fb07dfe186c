# End to end: the queue-manager agent (zvxlocal) browsing the statistics queue
# of a stand-in queue manager on a fast clock.
zvx_add_test(zvxstatistics_e2e_test
  SOURCES zvxstatistics_e2e_test.cpp
  LIBS vxtesting agf_test_process)
target_compile_definitions(zvxstatistics_e2e_test PRIVATE ZVXLOCAL="$<TARGET_FILE:zvxlocal>")
add_dependencies(zvxstatistics_e2e_test zvxlocal avxzxma0 crtvxm strvxm endvxm dltvxm strvxcsv runvxsc vxsput vxtestsw)
