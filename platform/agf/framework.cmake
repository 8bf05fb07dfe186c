# The agent framework: zhpmain, tables and requests, filter terms, pushed rows,
# take-action commands, history collection, the framework socket and its
# client agfctl.
add_library(agf
  filter_compare.cpp
  history_collection.cpp
  identity.cpp
  subnode.cpp
  large_block.cpp
  qnagf.cpp
  requests.cpp
  server.cpp
  socket_path.cpp
  table_manager.cpp
  reflex_automation.cpp
  take_action.cpp
  wire.cpp
  client.cpp
  row_format.cpp
  sample_bound.cpp
  agfctl_args.cpp
  agfctl_run.cpp)
target_include_directories(agf PUBLIC ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(agf PUBLIC agfbase Threads::Threads ${CMAKE_DL_LIBS})

add_executable(agfctl agfctl.cpp)
target_link_libraries(agfctl PRIVATE agf)

# The history roll-off program, which agents run by name to archive history
# files that reached their row limit.
add_executable(zhprloff zhprloff.cpp)
target_link_libraries(zhprloff PRIVATE agfbase)
zvx_add_test(zhprloff_test SOURCES zhprloff_test.cpp LIBS agfbase)
target_compile_definitions(zhprloff_test PRIVATE ZHPRLOFF="$<TARGET_FILE:zhprloff>")
add_dependencies(zhprloff_test zhprloff)

# An agent whose answers a test chooses, for the client's and agfctl's tests.
add_library(agf_scripted_agent STATIC testing/scripted_agent.cpp)
target_link_libraries(agf_scripted_agent PUBLIC agf)

# Tables bound like the generated bindings, for the tests.
add_library(agf_test_tables STATIC test_tables.cpp)
target_link_libraries(agf_test_tables PUBLIC agf)

zvx_add_test(agf_test
  SOURCES agfctl_args_test.cpp client_test.cpp filter_compare_test.cpp history_collection_test.cpp identity_test.cpp
          reflex_automation_test.cpp requests_test.cpp row_format_test.cpp sample_bound_test.cpp socket_path_test.cpp
          subnode_test.cpp wire_test.cpp
  LIBS agf_test_tables agf_scripted_agent)
# Compiled on its own in the unity build: its Collector is another class than requests_test.cpp's.
set_source_files_properties(subnode_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# Compiled on their own too: their agf::testing (the FIFO helpers, the scripted agent) would hide
# ::testing from the files after them that name GoogleTest's from inside agf.
set_source_files_properties(history_collection_test.cpp client_test.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

# The fuzzing harnesses of the framework socket (both ends), agfctl's watch,
# history sampling and filter terms, and what they share.
add_library(agffuzztesting STATIC testing/answering_peer.cpp)
target_link_libraries(agffuzztesting PUBLIC agf)
zvx_add_fuzz(agfrequests LIBS agf_test_tables)
zvx_add_fuzz(agfreplies LIBS agffuzztesting)
zvx_add_fuzz(agfwatch LIBS agffuzztesting)
zvx_add_fuzz(agfhistory LIBS agffuzztesting agf_test_tables)
zvx_add_fuzz(agffilters LIBS agf_test_tables)
