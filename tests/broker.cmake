# End to end: brokers with execution groups under a private root, driven by
# vxsibrk, vxsistart and vxsistop.
zvx_add_test(broker_e2e_test SOURCES broker_e2e_test.cpp LIBS brokertestfixture)
target_include_directories(broker_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
