# scripts/fuzz.sh refuses a number setting it cannot read whole, before it
# installs or builds anything.
add_test(NAME fuzz_script_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_script_test.sh ${PROJECT_SOURCE_DIR}/scripts/fuzz.sh)
set_tests_properties(fuzz_script_test PROPERTIES TIMEOUT 60)
