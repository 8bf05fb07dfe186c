# scripts/bench.sh's exit status and its list of the programs that failed, on a
# small project of its own.
add_test(NAME bench_script_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/bench_script_test.sh ${PROJECT_SOURCE_DIR}/scripts/bench.sh)
set_tests_properties(bench_script_test PROPERTIES TIMEOUT 300)
