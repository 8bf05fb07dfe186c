add_library(agfbase
  clock.cpp
  host_path.cpp)
target_include_directories(agfbase PUBLIC ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(agfbase PUBLIC Threads::Threads)

zvx_add_test(agfbase_test SOURCES clock_test.cpp LIBS agfbase)
