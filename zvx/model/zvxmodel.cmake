# The command server and the monitored-resource model: the reply loop and its
# processors, system and display commands, the command-server probe, name
# masks, the queue-manager, queue, channel and connection resources and samples.

add_library(zvxmodel
  sample.cpp
  monitored_resource.cpp
  queue_resource.cpp
  channel_resource.cpp
  vx_manager_resource.cpp
  agf_vx_manager_resource.cpp
  resource_mask.cpp
  queue_message_server.cpp
  system_command.cpp
  display_commands.cpp
  test_command_server.cpp)
target_include_directories(zvxmodel PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zvxmodel PUBLIC zvxvx zvxconfig zvxruntime rw)

zvx_add_test(zvxmodel_test
  SOURCES resources_test.cpp resource_mask_test.cpp commands_test.cpp
  LIBS zvxmodeltesting)

# Test support shared with the end-to-end tests and the benchmark.
add_library(zvxmodeltesting model_test_support.cpp fake_command_server.cpp)
target_link_libraries(zvxmodeltesting PUBLIC zvxmodel)
