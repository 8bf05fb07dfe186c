# The broker agent's accounting samples: extracting one publication against
# its bare parse, and the ZBNTASTR walk against a plain copy of the same rows.
zvx_add_bench(zbnamfac_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnamfac_accounting.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbnbroker)
