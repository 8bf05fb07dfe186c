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

if(NOT TARGET zvxmodel)
  return()
endif()
# The monitored queue manager owns the request server.
target_link_libraries(zvxmodel PUBLIC zvxengine)

zvx_add_test(zvxmanager_resource_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/agf_vx_manager_resource_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/config_test_bed.cpp
    ${PROJECT_SOURCE_DIR}/zvx/runtime/test_support.cpp
  LIBS zvxmodel)

# The agent's own sources: start-up, table loader, collection thread. They sit
# on top of the model, the data access and the tables.
set(ZVX_AGENT_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/agent_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/table_loader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/collection_thread.cpp
  CACHE INTERNAL "")

# Libraries built on the middleware's server bindings (zvxvx); zvxremote needs
# each of them once more on the client bindings (zvxvxremote). Listed bottom up.
set(ZVX_BINDING_LIBS zvxmodel zvxaccess zvxstreams zvxrequests zvx_collectors zvx_table_registry CACHE INTERNAL "")

# <lib>remote: the library's sources built again, linking the client-binding
# variant of everything that carries the server bindings.
function(zvx_client_variant lib)
  get_target_property(sources ${lib} SOURCES)
  get_target_property(dir ${lib} SOURCE_DIR)
  list(TRANSFORM sources PREPEND ${dir}/ REGEX "^[^/]")
  get_target_property(links ${lib} LINK_LIBRARIES)
  set(remote_links)
  foreach(link IN LISTS links)
    if(link STREQUAL "zvxvx")
      list(APPEND remote_links zvxvxremote)
    elseif(link IN_LIST ZVX_BINDING_LIBS AND TARGET ${link})
      list(APPEND remote_links ${link}remote)
    else()
      list(APPEND remote_links ${link})
    endif()
  endforeach()
  add_library(${lib}remote STATIC ${sources})
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(value ${lib} ${property})
    if(value)
      set_property(TARGET ${lib}remote APPEND PROPERTY ${property} ${value})
    endif()
  endforeach()
  target_link_libraries(${lib}remote PUBLIC ${remote_links})
  foreach(dependency IN LISTS links)
    if(TARGET ${dependency}_generate)
      add_dependencies(${lib}remote ${dependency}_generate)
    endif()
  endforeach()
endfunction()

# Runs when every folder has been read, so that the tables and collectors exist.
function(zvx_define_agent_programs)
  set(local_libs zvxengine)
  set(remote_libs zvxengine)
  foreach(lib IN LISTS ZVX_BINDING_LIBS)
    if(TARGET ${lib})
      zvx_client_variant(${lib})
      list(APPEND local_libs ${lib})
      list(APPEND remote_libs ${lib}remote)
    endif()
  endforeach()
  add_executable(zvxlocal ${ZVX_AGENT_SOURCES})
  target_link_libraries(zvxlocal PRIVATE ${local_libs} agf)
  add_executable(zvxremote ${ZVX_AGENT_SOURCES})
  target_link_libraries(zvxremote PRIVATE ${remote_libs} agf)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zvx_define_agent_programs)

if(TARGET zvxmodeltesting)
  zvx_add_test(zvxcollection_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/collection_thread_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/collection_thread.cpp
      ${PROJECT_SOURCE_DIR}/platform/vx/vx_test_fixture.cpp
    LIBS zvxmodeltesting zvxaccess agf)
  target_include_directories(zvxcollection_test PRIVATE ${PROJECT_SOURCE_DIR}/platform/vx)
  target_compile_definitions(zvxcollection_test PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  add_dependencies(zvxcollection_test avxzxma0 crtvxm strvxm endvxm dltvxm)
endif()
