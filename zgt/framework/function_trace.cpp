/*
 * Turns a traced function's scope into paired records: the constructor writes the entry and notes
 * in two flags what it wrote, and the destructor goes by those flags alone, so a trace setting
 * changed in between cannot leave an exit without its entry.
 */
#include "zgt/framework/function_trace.h"

#include "zgt/framework/environment.h"

namespace zgt {

CMFunctionTrace::CMFunctionTrace(RAS1_EPB* point, int line, const char* unit, const char* function, int level)
    : point_(point), line_(line), unit_(unit), function_(function), flags_(RAS1_Sync(point)) {
  if (flags_ & RAS1_FLOW) {
    RAS1_Event(point_, line_, RAS1_EVENT_ENTRY);
    wroteEvent_ = true;
  }
  CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment();
  if (environment != nullptr && environment->isInternalTraceEnabled(level)) {
    environment->saveTraceEntry(unit_, function_, ZDWTraceEntry, 0);
    wroteInternal_ = true;
  }
}

CMFunctionTrace::~CMFunctionTrace() {
  if (wroteEvent_) {
    if (hasResult_) {
      RAS1_Event(point_, line_, RAS1_EVENT_EXIT_VALUE, result_);
    } else {
      RAS1_Event(point_, line_, RAS1_EVENT_EXIT);
    }
  }
  if (wroteInternal_) {
    if (CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment()) {
      // The result is narrowed to int here, and is 0 when none was given.
      environment->saveTraceEntry(unit_, function_, ZDWTraceExit, static_cast<int>(result_));
    }
  }
}

}  // namespace zgt
