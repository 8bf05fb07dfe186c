# The broker agent's XML layer: a publication of many array elements parsed
# into a tree and walked by index, against the bare SAX parse of the same bytes.
zvx_add_bench(zbnxml_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnxml_publication.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbnruntime)
