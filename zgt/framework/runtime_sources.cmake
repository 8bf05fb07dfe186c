# The sources of the configuration agent's runtime and data model (library
# zgtframework), named once for the main build and the ThreadSanitizer build.
set(ZGT_FRAMEWORK_SOURCES
  memory_manager.cpp
  collectable.cpp
  exception.cpp
  protected_region.cpp
  function_trace.cpp
  environment.cpp
  internal_trace.cpp
  recoverable_thread.cpp
  thread_table.cpp
  thread.cpp
  thread_manager.cpp
  lock.cpp
  mutex.cpp
  event.cpp
  message_log.cpp
  snap_hex.cpp
  utilities.cpp
  tokenizer.cpp
  audit_log.cpp
  time.cpp
  component_trace.cpp
  config_handle.cpp
  attribute.cpp
  attribute_set.cpp
  utf8_desc.cpp)
