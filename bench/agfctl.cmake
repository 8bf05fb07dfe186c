# agfctl's printing of a 20,000-row QMQUEUE sample (aligned table and --json
# lines) against a plain copy of the rows.
zvx_add_bench(agfctl_print_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/agfctl_print.cpp ${CMAKE_CURRENT_LIST_DIR}/qmqueue_rows.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS agf)
# agfctl's whole path for one sample (reply bytes on a socket to printed lines)
# at 20,000 and 50,000 rows, against a plain reader of the same reply.
zvx_add_bench(agfctl_sample_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/agfctl_sample.cpp ${CMAKE_CURRENT_LIST_DIR}/qmqueue_rows.cpp
  LIBS agf
  SMOKE --runs 1 1000)
foreach(target agfctl_print_bench agfctl_sample_bench)
  if(TARGET ${target})
    target_compile_definitions(${target} PRIVATE
      QMQUEUE_DEFINITION="${CMAKE_SOURCE_DIR}/zvx/tables/defs/qmqueue.tbl")
  endif()
endforeach()
if(TARGET agfctl_sample_bench)
  target_compile_definitions(agfctl_sample_bench PRIVATE AGFCTL="$<TARGET_FILE:agfctl>")
  add_dependencies(agfctl_sample_bench agfctl)
endif()
# A hung agfctl is killed within the benchmark's bound.
if(TARGET agfctl_sample_bench)
  zvx_add_test(agfctl_sample_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/agfctl_sample_test.cpp LIBS clock)
  target_compile_definitions(agfctl_sample_test PRIVATE AGFCTL_SAMPLE_BENCH="$<TARGET_FILE:agfctl_sample_bench>")
  add_dependencies(agfctl_sample_test agfctl_sample_bench)
endif()
