# The concurrency tests under ThreadSanitizer: one separate build (tests/tsan),
# then each folder's test program as a test of its own.
set(ZVX_TSAN_PROGRAMS
  zvx/runtime/lock_tsan_test
  zvx/streams/errlog_store_tsan_test
  zvx/streams/pure_events_tsan_test
  zbn/link/zbnalock_tsan_test
  zbn/link/zbnaqdsp_tsan_test
  zbn/plugin/zbnpnode_tsan_test
  zgt/framework/zgt_lock_tsan_test)
set(folders ${ZVX_TSAN_PROGRAMS})
list(TRANSFORM folders REPLACE "/[^/]*$" "")
list(JOIN folders "," folders)
add_test(NAME tsan_build
  COMMAND ${CMAKE_CTEST_COMMAND}
    --build-and-test ${CMAKE_CURRENT_SOURCE_DIR}/tsan ${CMAKE_CURRENT_BINARY_DIR}/tsan
    --build-generator ${CMAKE_GENERATOR}
    --build-options -DZVX_ROOT=${PROJECT_SOURCE_DIR} -DCMAKE_BUILD_TYPE=RelWithDebInfo
                    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=${ZVX_SUBBUILD_FLAGS}"
                    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=${ZVX_SUBBUILD_FLAGS}"
                    "-DZVX_TSAN_FOLDERS=${folders}" ${ZVX_SUBBUILD_UNITY} "-DZVX_VX_BIN_DIR=$<TARGET_FILE_DIR:avxzxma0>")
# The limit guards against a hang only: on two cores that other builds shared
# the sub-build once took more than twenty minutes.
set_tests_properties(tsan_build PROPERTIES TIMEOUT 3600 FIXTURES_SETUP tsan
  ENVIRONMENT "CMAKE_BUILD_PARALLEL_LEVEL=4")
foreach(program IN LISTS ZVX_TSAN_PROGRAMS)
  get_filename_component(name ${program} NAME)
  add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_BINARY_DIR}/tsan/${program})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED tsan
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1")
endforeach()
