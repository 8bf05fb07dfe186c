# The configuration agent's translator: a local-queue reply of about 50
# attributes read from PCF and from display text, each against a plain copy of
# the same reply.
zvx_add_bench(zgtagent_translate_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zgtagent_translate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp LIBS zgtagent_translate)
