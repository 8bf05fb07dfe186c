# zbnagent's flow-statistics tables end to end: a stand-in broker whose flows
# carry monitoring nodes, messages put on their input queues, the agent on a
# fast clock and agfctl against its framework socket; the flow events of a
# node that raises exceptions.
zvx_add_test(zbnagent_statistics_e2e_test
  SOURCES zbnagent_statistics_e2e_test.cpp
  LIBS brokertestfixture agf_test_process zbndiscoverytesting vxtestclient)
target_include_directories(zbnagent_statistics_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
target_compile_definitions(zbnagent_statistics_e2e_test PRIVATE
  ZBNAGENT="$<TARGET_FILE:zbnagent>"
  AGFCTL="$<TARGET_FILE:agfctl>"
  ZBNPNODE64="$<TARGET_FILE:zbnpnode64>"
  ZBN_MSG_DIR="${PROJECT_BINARY_DIR}/zbn/runtime/msg")
add_dependencies(zbnagent_statistics_e2e_test zbnagent agfctl zbnpnode64)
