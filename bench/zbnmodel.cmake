# The broker data model: the per-message statistics update and the read of a
# full statistics area, each against a plain copy of the same bytes.
zvx_add_bench(zbnmodel_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnmodel_stats.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp LIBS zbnmodel_plugin)
# The broker root as the plug-in node uses it: updateStatistics against a bare
# lock-file lock (threads and processes).
zvx_add_bench(zbnbroker_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnbroker_stats.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbnmodel_writer zbnmodel_testing)
# The broker agent's reader of a statistics area in the agent's build, over
# 100 to 10,000 nodes placed by a writer process of the plug-in build.
zvx_add_bench(zbnbroker_read_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnbroker_read.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbnmodel_agent zbnmodel_testing)
if(TARGET zbnbroker_read_bench)
  target_compile_definitions(zbnbroker_read_bench PRIVATE ZBNAMFST_TREE_WRITER="$<TARGET_FILE:zbnamfst_tree_writer>")
  add_dependencies(zbnbroker_read_bench zbnamfst_tree_writer)
endif()
