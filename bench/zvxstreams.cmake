# Error-log scan throughput, plain and under a locale, against the line reader alone.
zvx_add_bench(zvxstreams_errlog_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstreams_errlog.cpp LIBS zvxstreams)
# History files: reading a 100 MB queue history with a narrow span, and the
# event log's cost per record, each against a plain file access of the same bytes.
zvx_add_bench(zvxstreams_history_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstreams_history.cpp LIBS zvxstreams)
# Events per second through the event-queue reader (0, 1 and 10 situations on
# QMEVENTP, event log on) against a bare get loop over the same messages.
zvx_add_bench(zvxstreams_events_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstreams_events.cpp
  LIBS zvxeventtesting vxtesting)
if(TARGET zvxstreams_events_bench)
  add_dependencies(zvxstreams_events_bench avxzxma0 crtvxm strvxm endvxm dltvxm)
endif()
# Open events: an event pass of 1,000 closing events over 10,000 open ones
# against filling the event record from the same messages.
zvx_add_bench(zvxstreams_current_events_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/zvxstreams_current_events.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zvxeventtesting)
