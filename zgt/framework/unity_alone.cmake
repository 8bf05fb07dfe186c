# The files of this folder that define a file-local name (a trace unit, a
# helper) that another file of their target defines too: each compiles on its
# own, outside the unity batches. Included by every build that compiles them
# (this folder's, and the sub-builds' in tests/tsan and platform/broker/m32).
set(unity_alone
  agent_application.cpp application_registries.cpp attribute.cpp attribute_set.cpp audit_log.cpp
  collectors/zdw_rnodests_agent.cpp collectors/zdw_zdwact_agent.cpp
  collectors/zdw_zdwconn_agent.cpp collectors/zdw_zdwgrcac_agent.cpp
  collectors/zdw_zdwsrca_agent.cpp collectors/zdw_zdwurcac_agent.cpp component_trace.cpp
  config_handle.cpp configured_system.cpp environment.cpp exception.cpp framework_trace.cpp
  lock.cpp message_log.cpp recoverable_thread.cpp resource_request.cpp system_requests.cpp
  thread.cpp thread_manager.cpp thread_table.cpp time.cpp tokenizer.cpp utf8_desc.cpp
  collectors/zdw_zdwprca_agent.cpp utilities.cpp)
list(TRANSFORM unity_alone PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set_source_files_properties(${unity_alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
