# zbnagent's broker events and broker take-action commands end to end: a
# stand-in broker on a stand-in queue manager under a private root, the agent
# on a fast clock, agfctl against its framework socket.
zvx_add_test(zbnagent_events_actions_e2e_test
  SOURCES zbnagent_events_actions_e2e_test.cpp
  LIBS brokertestfixture agf_test_process zbndiscoverytesting)
target_include_directories(zbnagent_events_actions_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
target_compile_definitions(zbnagent_events_actions_e2e_test PRIVATE
  ZBNAGENT="$<TARGET_FILE:zbnagent>"
  AGFCTL="$<TARGET_FILE:agfctl>"
  ZBN_MSG_DIR="${PROJECT_BINARY_DIR}/zbn/runtime/msg")
add_dependencies(zbnagent_events_actions_e2e_test zbnagent agfctl)
