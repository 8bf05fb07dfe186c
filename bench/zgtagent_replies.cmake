# The configuration agent's reply matching against 10, 100 and 1,000 pending
# requests, against a plain scan of the same ids.
zvx_add_bench(zgtagent_replies_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zgtagent_replies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp LIBS zgtagent_app)
