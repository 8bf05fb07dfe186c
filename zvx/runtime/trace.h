// Trace points of the queue-manager agent. Each function names a static
// TracePoint; lines go to the framework's trace when the unit's level is on.
// Until the agent is linked with the framework's trace service the lines go to
// a replaceable sink (standard error by default, no levels switched on).
#pragma once

#include <cstdarg>

namespace zvx {

inline constexpr int kTraceError = 0x01;
inline constexpr int kTraceFlow = 0x40;
// Level 0 marks an unconditional trace line.
inline constexpr int kTraceAlways = 0;

struct TracePoint {
  const char* unit;
  const char* function;
};

// Where trace lines go and which levels are on; replaced by tests and by the
// framework binding.
struct TraceSink {
  int (*levels)(const TracePoint& point);
  void (*write)(const TracePoint& point, const char* line);
};

void SetTraceSink(const TraceSink& sink);
TraceSink DefaultTraceSink();

bool TraceOn(const TracePoint& point, int level);
void TracePrintf(const TracePoint& point, int level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void TraceVPrintf(const TracePoint& point, int level, const char* format, va_list args);

}  // namespace zvx
