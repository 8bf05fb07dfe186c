// Entry and exit events of the statistics histories' functions, written when
// the flow trace of their unit is on.
#pragma once

#include "zvx/runtime/trace.h"

namespace zvx {

class StatFunctionTrace {
 public:
  StatFunctionTrace(TracePoint& point, int line);
  ~StatFunctionTrace();
  StatFunctionTrace(const StatFunctionTrace&) = delete;
  StatFunctionTrace& operator=(const StatFunctionTrace&) = delete;

 private:
  TracePoint& point_;
  int line_;
  bool on_;
};

// The trace point of one function of the statistics histories (unit "zvxsthist").
#define ZVX_STAT_POINT(function) RAS1_POINT("zvxsthist", function)
#define ZVX_STAT_TRACE(point) StatFunctionTrace statTrace_(point, __LINE__)

}  // namespace zvx
