# The framework's message catalogues and its universal log (agfmsg).
add_library(agfmsg log_file.cpp universal_log.cpp zqlms.cpp)
target_include_directories(agfmsg PUBLIC ${PROJECT_SOURCE_DIR}/platform)
target_link_libraries(agfmsg PUBLIC agfbase)

zvx_add_test(agfmsg_test SOURCES zqlms_test.cpp zqlms_fuzz_test.cpp universal_log_test.cpp LIBS agfmsg)
