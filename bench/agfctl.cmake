# agfctl's printing of a 20,000-row QMQUEUE sample (aligned table and --json
# lines) against a plain copy of the rows.
zvx_add_bench(agfctl_print_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/agfctl_print.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS agf)
if(TARGET agfctl_print_bench)
  target_compile_definitions(agfctl_print_bench PRIVATE
    QMQUEUE_DEFINITION="${CMAKE_SOURCE_DIR}/zvx/tables/defs/qmqueue.tbl")
endif()
