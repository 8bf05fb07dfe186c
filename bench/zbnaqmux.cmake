# Put/get round trips of the broker agent's queue-manager link through zbnaqmux
# and in process, each against a bare round trip of the same bytes on a pipe pair.
zvx_add_bench(zbnaqmux_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnaqmux_roundtrip.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbnlink vxbenchqmgr)
if(TARGET zbnaqmux_bench)
  target_compile_definitions(zbnaqmux_bench PRIVATE ZBNAQMUX_DIR="$<TARGET_FILE_DIR:zbnaqmux>")
  add_dependencies(zbnaqmux_bench zbnaqmux avxzxma0 crtvxm strvxm)
endif()
