# The broker data model: the per-message statistics update and the read of a
# full statistics area, each against a plain copy of the same bytes.
zvx_add_bench(zbnmodel_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnmodel_stats.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp LIBS zbnmodel_plugin)
# The broker root: updateStatistics against a bare lock-file lock (threads and
# processes), and a reader's cycle over 100 to 10,000 nodes against a plain copy.
zvx_add_bench(zbnbroker_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnbroker_stats.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbnmodel_writer zbnmodel_testing)
