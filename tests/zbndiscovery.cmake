# The broker agent's self-discovery against the broker stand-in: a running
# broker found through its registry and process, stopped and started again
# through the administration commands inside its profile.
zvx_add_test(zbndiscovery_e2e_test SOURCES zbndiscovery_e2e_test.cpp
  LIBS brokertestfixture zbndiscovery zbndiscoverytesting zbnruntimetesting)
target_include_directories(zbndiscovery_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
