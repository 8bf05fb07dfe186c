/*
 * Reads the flags once, at construction, so one object records both its entry and exit events or
 * neither.
 */
#include "zvx/collectors/collector_trace.h"

namespace zvx {

CollectorTrace::CollectorTrace(RAS1_EPB& point, int line) : point_(point), flags_(RAS1_Sync(&point)), line_(line) {
  if (on(RAS1_FLOW)) RAS1_Event(&point_, line_, RAS1_EVENT_ENTRY);
}

CollectorTrace::~CollectorTrace() {
  if (on(RAS1_FLOW)) RAS1_Event(&point_, line_, RAS1_EVENT_EXIT);
}

}  // namespace zvx
