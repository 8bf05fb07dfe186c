# End-to-end tests of the queue-manager agent's collectors: a stand-in queue
# manager under a private root with its command server and known objects,
# zvxlocal monitoring it on a fast clock, tables sampled through agfctl.
if(TARGET zvxmodeltesting)
  zvx_add_test(zvxcollectors_e2e_test
    SOURCES zvxcollectors_e2e_test.cpp ${PROJECT_SOURCE_DIR}/platform/vx/vx_test_fixture.cpp
    LIBS agf_test_process vxwire agfbase)
  target_include_directories(zvxcollectors_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/vx)
  target_compile_definitions(zvxcollectors_e2e_test PRIVATE
    VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>"
    ZVXLOCAL="$<TARGET_FILE:zvxlocal>"
    AGFCTL="$<TARGET_FILE:agfctl>")
  add_dependencies(zvxcollectors_e2e_test zvxlocal agfctl avxzxma0 crtvxm strvxm endvxm strvxcsv runvxsc vxsput)
endif()
