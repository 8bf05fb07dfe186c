/*
 * Decides at construction whether to trace and keeps the answer, so entry and exit events come in
 * pairs.
 */
#include "zvx/streams/stat_trace.h"

namespace zvx {

StatFunctionTrace::StatFunctionTrace(TracePoint& point, int line)
    : point_(point), line_(line), on_(TraceOn(point, kTraceFlow)) {
  if (on_) RAS1_Event(&point_, line_, RAS1_EVENT_ENTRY);
}

StatFunctionTrace::~StatFunctionTrace() {
  if (on_) RAS1_Event(&point_, line_, RAS1_EVENT_EXIT);
}

}  // namespace zvx
