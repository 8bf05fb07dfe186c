# On-demand inquiries: rows per second of the queue cursor function over
# 10,000 queues against bare gets of the same replies, and one inquiry's round
# trip against a bare put and get.
zvx_add_bench(zvxrequests_inquiry_bench
  SOURCES zvxrequests_inquiry.cpp
  LIBS zvxagent zvxmodeltesting vxtesting)
if(TARGET zvxrequests_inquiry_bench)
  target_compile_definitions(zvxrequests_inquiry_bench PRIVATE VX_BIN_DIR="$<TARGET_FILE_DIR:avxzxma0>")
  add_dependencies(zvxrequests_inquiry_bench avxzxma0 crtvxm strvxm endvxm dltvxm runvxsc)
endif()
