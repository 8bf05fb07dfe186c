# End-to-end tests of the tables over events, accounting and statistics and the
# error log: a stand-in queue manager under a private root raising events,
# writing accounting and statistics messages and error-log entries; zvxlocal
# reading them on a fast clock; the tables sampled and watched through agfctl.
zvx_add_test(zvxstreamtables_e2e_test
  SOURCES zvxstreamtables_e2e_test.cpp
  LIBS agf_test_process vxtesting agfbase)
target_compile_definitions(zvxstreamtables_e2e_test PRIVATE
  ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
  AGFCTL="$<TARGET_FILE:agfctl>")
add_dependencies(zvxstreamtables_e2e_test zvxlocal agfctl avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc vxsput vxsget
                 vxtestsw)
