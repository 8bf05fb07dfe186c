# The configuration agent's get table: collect samples of a unit of work of
# 10,000 results, against a plain copy of the same rows, reported as a ratio.
zvx_add_bench(zgttwophase_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zgttwophase_collect.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp LIBS zgtapplication_testing)
