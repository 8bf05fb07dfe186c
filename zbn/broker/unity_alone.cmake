# The files of this folder that define a file-local name (a trace unit, a
# helper) that another file of their target defines too: each compiles on its
# own, outside the unity batches. Included by every build that compiles them
# (this folder's, and the sub-builds' in tests/tsan and platform/broker/m32).
set(unity_alone
  broker_collector.cpp broker_collector_pubsub_rows.cpp broker_events.cpp flow_accounting.cpp
  flow_definitions.cpp flow_definitions_parse.cpp flow_events.cpp flow_statistics.cpp
  flow_statistics_rows.cpp flow_statistics_user.cpp pubsub_definitions.cpp pubsub_statistics.cpp
  pubsub_statistics_samples.cpp flow_accounting_samples.cpp)
list(TRANSFORM unity_alone PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set_source_files_properties(${unity_alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
