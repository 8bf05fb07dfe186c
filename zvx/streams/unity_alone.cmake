# The files of this folder that define a file-local name (a trace unit, a
# helper) that another file of their target defines too: each compiles on its
# own, outside the unity batches. Included by every build that compiles them
# (this folder's, and the sub-builds' in tests/tsan and platform/broker/m32).
set(unity_alone
  as_processor.cpp channel_statistics.cpp channel_stats.cpp channel_stats_queue.cpp
  event_queues.cpp queue_accounting.cpp queue_statistics.cpp statistics_container.cpp
  statistics_cycle.cpp statistics_processor.cpp vxi_accounting.cpp current_events.cpp
  vxi_statistics.cpp)
list(TRANSFORM unity_alone PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set_source_files_properties(${unity_alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
