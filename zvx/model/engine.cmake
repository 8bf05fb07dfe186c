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
