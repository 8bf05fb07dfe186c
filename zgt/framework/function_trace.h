// The tracing convention of every framework function, written once. At entry
// it writes the base services' entry event when the unit's flow flag (0x40) is
// on, and records the entry in the calling thread's internal trace when the
// environment's internal-trace mask holds the function's level. At exit (also
// when a raise unwinds the function) it writes the matching exit events, each
// only when its entry event was written.
//
//   ZGT_TRACE_FUNCTION("ZDWCCMLK", "CMLock::get", ZDW_TRACE_PUBLIC);
//   ...
//   return ZGT_TRACE_RESULT(result);
#pragma once

#include "agf/ras1.h"

namespace zgt {

// Internal-trace levels (bits of the environment's mask).
enum : int {
  ZDW_TRACE_PUBLIC = 0x200,
  ZDW_TRACE_RESTRICTED = 0x400,
  ZDW_TRACE_PRIVATE = 0x800,
  ZDW_TRACE_MINOR = 0x1000,
};

class CMFunctionTrace {
 public:
  CMFunctionTrace(RAS1_EPB* point, int line, const char* unit, const char* function, int level);
  ~CMFunctionTrace();
  CMFunctionTrace(const CMFunctionTrace&) = delete;
  CMFunctionTrace& operator=(const CMFunctionTrace&) = delete;

  // The trace point's current flags (taken at entry).
  unsigned flags() const { return flags_; }
  template <class T>
  T result(T value) {
    result_ = static_cast<long long>(value);
    hasResult_ = true;
    return value;
  }

 private:
  RAS1_EPB* point_;
  int line_;
  const char* unit_;
  const char* function_;
  unsigned flags_;
  long long result_ = 0;
  bool hasResult_ = false;
  bool wroteEvent_ = false;
  bool wroteInternal_ = false;
};

}  // namespace zgt

#define ZGT_TRACE_FUNCTION(unit, function, level)                   \
  static RAS1_EPB RAS1__EPB_ = RAS1_POINT(unit, function);          \
  ::zgt::CMFunctionTrace zgtTrace_(&RAS1__EPB_, __LINE__, (unit), (function), (level))

// The traced function's result: recorded for the exit events and returned.
#define ZGT_TRACE_RESULT(value) zgtTrace_.result(value)
// The unit's flags as taken at entry.
#define ZGT_TRACE_FLAGS() zgtTrace_.flags()
// One trace line through the function's trace point.
#define ZGT_TRACE_LINE(...) RAS1_Printf(&RAS1__EPB_, __LINE__, __VA_ARGS__)
