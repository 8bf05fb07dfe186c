# Error-log scan throughput, plain and under a locale, against the line reader alone.
zvx_add_bench(zvxstreams_errlog_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstreams_errlog.cpp LIBS zvxstreams)
