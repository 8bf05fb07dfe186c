# The configuration agent's PCF codec: building a command of 100 parameters and
# walking a response of 100 parameters, each against a plain copy of the same bytes.
zvx_add_bench(zgtagent_pcf_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zgtagent_pcf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp LIBS zgtagent_vx)
