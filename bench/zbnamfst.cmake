# The broker agent's flow-statistics sub-collector: a full cycle over 20,000
# monitoring nodes against a plain copy of the statistics area, and a ZBNTSTFN
# sample, unsorted and sorted, against a plain copy of the same rows. The
# nodes are written by a process of the plug-in build of the data model.
zvx_add_bench(zbnamfst_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnamfst_statistics.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbncollectors zbnmodel_testing)
if(TARGET zbnamfst_bench)
  add_executable(zbnamfst_tree_writer ${CMAKE_CURRENT_LIST_DIR}/zbnamfst_tree_writer.cpp)
  target_link_libraries(zbnamfst_tree_writer PRIVATE zbnmodel_writer)
  target_compile_definitions(zbnamfst_bench PRIVATE ZBNAMFST_TREE_WRITER="$<TARGET_FILE:zbnamfst_tree_writer>")
  add_dependencies(zbnamfst_bench zbnamfst_tree_writer)
endif()
