# zbnagent's accounting and publish/subscribe statistics tables end to end: a
# stand-in broker that publishes a flow's accounting and its group's
# publish/subscribe statistics, the agent on a fast clock and agfctl against its
# framework socket.
zvx_add_test(zbnagent_accounting_e2e_test
  SOURCES zbnagent_accounting_e2e_test.cpp
  LIBS brokertestfixture agf_test_process zbndiscoverytesting)
target_include_directories(zbnagent_accounting_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
target_compile_definitions(zbnagent_accounting_e2e_test PRIVATE
  ZBNAGENT="$<TARGET_FILE:zbnagent>"
  AGFCTL="$<TARGET_FILE:agfctl>"
  ZBN_MSG_DIR="${PROJECT_BINARY_DIR}/zbn/runtime/msg")
add_dependencies(zbnagent_accounting_e2e_test zbnagent agfctl)
