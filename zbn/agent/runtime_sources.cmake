# The sources of the broker agent's runtime (library zbnagent_runtime), named
# once for the main build and the ThreadSanitizer build.
set(ZBN_AGENT_RUNTIME_SOURCES
  agent_services.cpp
  zbnamutx.cpp
  zbnacond.cpp
  zbnathrd.cpp
  zbnathrm.cpp
  zbnacoll.cpp
  zbnalock.cpp
  zbnamask.cpp
  zbnaexcp.cpp
  zbnaexhd.cpp
  zbnaexhd_signals.cpp
  zbnalog.cpp
  zbnautil.cpp)
