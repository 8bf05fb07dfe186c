# The collection engine: UTF-8 conversion, the request base and the request
# server. Needs the runtime only.
add_library(zvxengine
  ${CMAKE_CURRENT_LIST_DIR}/utf8_conversion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/request_server.cpp)
target_include_directories(zvxengine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(zvxengine PUBLIC zvxruntime agfbase)

zvx_add_test(zvxengine_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/utf8_conversion_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/request_server_test.cpp
  LIBS zvxengine)

# The agent's programs, from the same sources against the two bindings of the
# middleware: zvxlocal (server bindings) and zvxremote (client bindings). The
# model is compiled once more for the client bindings.
if(TARGET zvxmodel)
  # The monitored queue manager owns the request server.
  target_link_libraries(zvxmodel PUBLIC zvxengine)
  get_target_property(model_sources zvxmodel SOURCES)
  list(TRANSFORM model_sources PREPEND ${CMAKE_CURRENT_LIST_DIR}/ REGEX "^[^/]")
  add_library(zvxmodelremote ${model_sources})
  target_include_directories(zvxmodelremote PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(zvxmodelremote PUBLIC zvxvxremote zvxengine zvxconfig zvxruntime rw)

  set(agent_sources
    ${CMAKE_CURRENT_LIST_DIR}/agent_main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/table_loader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/collection_thread.cpp)
  add_executable(zvxlocal ${agent_sources})
  target_link_libraries(zvxlocal PRIVATE zvxengine zvxmodel zvx_table_registry)
  add_executable(zvxremote ${agent_sources})
  target_link_libraries(zvxremote PRIVATE zvxengine zvxmodelremote zvx_table_registry)
endif()

if(TARGET zvxmodeltesting)
  zvx_add_test(zvxcollection_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/collection_thread_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/collection_thread.cpp
      ${PROJECT_SOURCE_DIR}/platform/vx/vx_test_fixture.cpp
    LIBS zvxmodeltesting agf)
  target_include_directories(zvxcollection_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/vx)
  target_compile_definitions(zvxcollection_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  add_dependencies(zvxcollection_test avxzxma0 crtvxm strvxm endvxm dltvxm)
endif()
