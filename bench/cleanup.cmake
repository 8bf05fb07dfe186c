# The parent every benchmark program runs under: a program that aborts, with a
# folder and a process left behind, and the test that nothing remains.
add_executable(cleanup_parent_probe ${CMAKE_CURRENT_LIST_DIR}/cleanup_parent_probe.cpp $<TARGET_OBJECTS:benchcleanup>)
zvx_add_test(cleanup_parent_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cleanup_parent_test.cpp LIBS clock)
target_compile_definitions(cleanup_parent_test PRIVATE CLEANUP_PARENT_PROBE="$<TARGET_FILE:cleanup_parent_probe>")
add_dependencies(cleanup_parent_test cleanup_parent_probe)
