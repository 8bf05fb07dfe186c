# The sources of the broker agent's runtime threads, locks, exceptions, logger
# and utilities (in library zbnruntime), named once for the main build and the
# ThreadSanitizer build.
set(ZBN_RUNTIME_SOURCES
  agent_services.cpp
  mutex.cpp
  condition.cpp
  thread.cpp
  thread_manager.cpp
  periodic_collector.cpp
  rw_lock.cpp
  name_mask.cpp
  exceptions.cpp
  exception_handler.cpp
  signal_policy.cpp
  logger.cpp
  column_utilities.cpp)
# The middleware message, requests (and those retired until the link lets go
# of them), broker commands and subscriptions, the XML reader of replies and
# publications, and the parameter file read with it.
set(ZBN_RUNTIME_MESSAGE_SOURCES
  requests.cpp
  retired_requests.cpp
  broker_command.cpp
  subscription.cpp
  xml_reply.cpp
  parameters.cpp)
