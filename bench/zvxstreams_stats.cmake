# Statistics histories: CollectHistory and CleanUp of a steady cycle over
# 10,000 queues and 2,000 channel instances against the model's steady cycle,
# and the resource-lock hold time of an iterator walk over the queue histories.
zvx_add_bench(zvxstreams_stats_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstreams_stats.cpp
  LIBS zvxstreams zvxmodeltesting vxtesting)
if(TARGET zvxstreams_stats_bench)
  add_dependencies(zvxstreams_stats_bench avxzxma0 crtvxm strvxm endvxm dltvxm)
endif()
