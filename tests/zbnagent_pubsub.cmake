# zbnagent's publish/subscribe tables and flow commands end to end: a
# stand-in broker with neighbours, access-control entries, a configuration
# manager's subscription and retained publications, the agent on a fast clock.
zvx_add_test(zbnagent_pubsub_e2e_test
  SOURCES zbnagent_pubsub_e2e_test.cpp
  LIBS brokertestfixture agf_test_process zbndiscoverytesting)
target_include_directories(zbnagent_pubsub_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/broker)
target_compile_definitions(zbnagent_pubsub_e2e_test PRIVATE
  ZBNAGENT="$<TARGET_FILE:zbnagent>"
  AGFCTL="$<TARGET_FILE:agfctl>"
  ZBN_MSG_DIR="${PROJECT_BINARY_DIR}/zbn/runtime/msg")
add_dependencies(zbnagent_pubsub_e2e_test zbnagent agfctl)
