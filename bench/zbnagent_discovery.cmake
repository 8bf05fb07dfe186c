# Self-discovery: one discovery run over 50 brokers with their components,
# against a plain loop that reads the same registry files once.
zvx_add_bench(zbnagent_discovery_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnagent_discovery.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbndiscovery zbndiscoverytesting zbnruntimetesting)
