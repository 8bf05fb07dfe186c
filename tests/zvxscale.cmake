# End-to-end test of the queue-manager agent at scale: a stand-in queue manager
# holding tens of thousands of objects, zvxlocal with its default settings on a
# fast clock, tables sampled through agfctl.
zvx_add_test(zvxscale_e2e_test
  SOURCES zvxscale_e2e_test.cpp
  LIBS agf_test_process vxtesting vxcontrol agfbase)
target_compile_definitions(zvxscale_e2e_test PRIVATE
  ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxscale_e2e_test zvxlocal agfctl avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc)
# The longest test of the run: ctest starts it first, so that it does not run
# alone at the end.
set_tests_properties(zvxscale_e2e_test PROPERTIES COST 1000)
