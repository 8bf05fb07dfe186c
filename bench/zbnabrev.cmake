# The broker agent's broker events: publications through createBrokerEvent,
# the push, the retention and two listeners, against the bare parse of the
# same publications.
zvx_add_bench(zbnabrev_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/zbnabrev_events.cpp ${CMAKE_CURRENT_LIST_DIR}/ratio_reporter.cpp
  LIBS zbnbroker)
