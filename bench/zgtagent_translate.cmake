# The configuration agent's translator: a local-queue reply of about 50
# attributes read from PCF and from display text, each against a plain copy of
# the same reply; a reply's list of 100,000 integers (50,000 names) against the
# same of 1,000.
zvx_add_bench(zgtagent_translate_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zgtagent_translate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp LIBS zgtagent_translate)
