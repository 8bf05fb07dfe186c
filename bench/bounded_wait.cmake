# The bounds of the benchmarks' waits: a set-up's grows with the machine's load.
zvx_add_test(bench_bounded_wait_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/bounded_wait_test.cpp)
