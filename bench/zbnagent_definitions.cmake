# A ZBNTDFFN sample of 1,000 flows of 20 nodes through the definition
# collector's sample and the node row filler, against a plain copy of the
# same rows.
zvx_add_bench(zbnagent_definitions_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnagent_definitions.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbncollectors)
