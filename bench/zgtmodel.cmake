# The configuration data model: an attribute set written to and parsed from its
# text, against a plain copy of the same text, reported as a ratio.
zvx_add_bench(zgtmodel_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zgtmodel_attribute_set.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp LIBS zgtframework)
