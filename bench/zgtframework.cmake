# The configuration agent's runtime: lock, allocation and protected region,
# each against its plain counterpart, reported as ratios.
zvx_add_bench(zgtframework_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zgtframework_runtime.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp LIBS zgtframework)
