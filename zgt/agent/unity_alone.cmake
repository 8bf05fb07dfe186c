# The files of this folder that define a file-local name (a trace unit, a
# helper) that another file of their target defines too: each compiles on its
# own, outside the unity batches. Included by every build that compiles them
# (this folder's, and the sub-builds' in tests/tsan and platform/broker/m32).
set(unity_alone
  auth_info_source.cpp pcf_message.cpp tdm_vx_env.cpp vx_action_request.cpp vx_audit_log.cpp
  vx_command_request.cpp vx_connected_qmgr.cpp vx_connected_qmgr_auth.cpp
  vx_get_resource_request.cpp vx_indirect_qmgr.cpp vx_interface.cpp vx_object_descriptor.cpp
  vx_open_queue.cpp vx_resource_request.cpp vx_system_requests.cpp vx_tasks.cpp
  vx_translate_parse.cpp vx_translate_pcf.cpp vx_translate_text.cpp vx_translate_words.cpp
  vx_update_resource_request.cpp authority_files.cpp vx_authorization.cpp)
list(TRANSFORM unity_alone PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
set_source_files_properties(${unity_alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
