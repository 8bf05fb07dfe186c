add_library(agfbase
  bss1.cpp
  egg1.cpp
  host1.cpp
  host_path.cpp
  nls2.cpp
  pfm1.cpp
  error_output.cpp
  shared_write.cpp
  standard_streams.cpp
  ras1.cpp
  regular_file.cpp
  sig1.cpp
  trace_levels.cpp
  zqlreltm.cpp)
target_include_directories(agfbase PUBLIC ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(agfbase PUBLIC clock Threads::Threads PRIVATE ICU::uc ICU::i18n ICU::data)

zvx_add_test(agfbase_test
  SOURCES bss1_test.cpp host_path_test.cpp regular_file_test.cpp egg1_test.cpp nls2_test.cpp pfm1_test.cpp ras1_test.cpp
          sig1_test.cpp trace_levels_test.cpp child_output_test.cpp spawn_program_test.cpp
          standard_streams_test.cpp
  LIBS agfbase)

# With poll wrapped, so that a test can act between the writer's poll and its write.
zvx_add_test(agfoutput_test SOURCES error_output_test.cpp LIBS agfbase ENVIRONMENT AGF_TIME_SCALE=0.01)
target_link_options(agfoutput_test PRIVATE -Wl,--wrap=poll)
