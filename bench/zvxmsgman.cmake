# Message manipulation: QMMSG_SUM's browse of 10,000 messages against bare
# browse-next gets, and a purge of 300,000 messages against bare destructive gets.
zvx_add_bench(zvxmsgman_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxmsgman_summary.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  # At the smoke size (bench/smoke_size.h) the checked purge stays below its
  # limit: its refusal is measured at full size only.
  LIBS zvxagent vxtesting)
if(TARGET zvxmsgman_bench)
  target_compile_definitions(zvxmsgman_bench PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  add_dependencies(zvxmsgman_bench avxzxma0 crtvxm strvxm endvxm dltvxm runvxsc strvxcsv vxsput)
endif()
