# End-to-end tests of the broker agent's dispatcher and receiver threads
# against a stand-in queue manager, in process and through zbnaqmux.
zvx_add_test(zbnaqdsp_e2e_test SOURCES zbnaqdsp_e2e_test.cpp LIBS zbnlink zbnlinktesting vxtesting)
target_compile_definitions(zbnaqdsp_e2e_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zbnaqdsp_e2e_test zbnaqmux avxzxma0 crtvxm strvxm endvxm runvxsc vxtestsw)

# The same threads against the broker stand-in's administration face (qfnbroker).
zvx_add_test(zbnaqdsp_broker_e2e_test SOURCES zbnaqdsp_broker_e2e_test.cpp
  LIBS zbnlink zbnlinktesting brokertestfixture)
target_include_directories(zbnaqdsp_broker_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
target_compile_definitions(zbnaqdsp_broker_e2e_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
add_dependencies(zbnaqdsp_broker_e2e_test zbnaqmux)
