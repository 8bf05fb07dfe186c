# Message statistics: the engine's browse of 100,000 messages, ungrouped and
# grouped by all-distinct correlation ids, against QMMSG_SUM's browse of the same queue.
zvx_add_bench(zvxmsgstats_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxmsgviews_statistics.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zvxagent vxtesting
  SMOKE_ENVIRONMENT ZVX_BENCH_MESSAGES=1000)
if(TARGET zvxmsgstats_bench)
  target_compile_definitions(zvxmsgstats_bench PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  add_dependencies(zvxmsgstats_bench avxzxma0 crtvxm strvxm endvxm dltvxm runvxsc strvxcsv)
endif()
