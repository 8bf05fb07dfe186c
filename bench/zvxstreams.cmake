# Error-log scan throughput, plain and under a locale, against the line reader alone.
zvx_add_bench(zvxstreams_errlog_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstreams_errlog.cpp LIBS zvxstreams)
# History files: reading a 100 MB queue history with a narrow span, and the
# event log's cost per record, each against a plain file access of the same bytes.
zvx_add_bench(zvxstreams_history_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstreams_history.cpp LIBS zvxstreams)
