# Message manipulation: QMMSG_SUM's browse of 10,000 messages against bare
# browse-next gets, and a purge of 300,000 messages against bare destructive gets.
zvx_add_bench(zvxmsgman_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxmsgman_summary.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zvxagent vxtesting
  # The checked purge is refused only above its fixed 300,000 messages: too many for the smoke test.
  SMOKE --benchmark_min_time=0 --benchmark_filter=-BM_CheckedPurge)
if(TARGET zvxmsgman_bench)
  target_compile_definitions(zvxmsgman_bench PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  add_dependencies(zvxmsgman_bench avxzxma0 crtvxm strvxm endvxm dltvxm runvxsc strvxcsv vxsput)
endif()
