# The monitoring node in running flows against the same flows without it
# (statistics on and off, 1 and 8 instances, one and two groups).
zvx_add_bench(zbnplugin_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnplugin_flow.cpp LIBS brokerflow zbnmodel_testing)
if(TARGET zbnplugin_bench)
  target_compile_definitions(zbnplugin_bench PRIVATE ZBNPNODE64="$<TARGET_FILE:zbnpnode64>")
  add_dependencies(zbnplugin_bench zbnpnode64)
endif()
