# PCF codec build and parse throughput against a plain copy of the same bytes.
zvx_add_bench(zvxmw_pcf_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxmw_pcf.cpp ${CMAKE_CURRENT_LIST_DIR}/standin_replies.cpp
  LIBS zvxmodel vxqm)
