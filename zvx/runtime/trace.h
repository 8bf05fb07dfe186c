// Trace helpers of the queue-manager agent over the framework's trace service:
// each function names a static trace point (RAS1_EPB); a line is written when
// its level is on for the point's unit, or always for level kTraceAlways.
#pragma once

#include <cstdarg>

#include "agf/ras1.h"

namespace zvx {

using TracePoint = RAS1_EPB;

inline constexpr int kTraceError = 0x01;
inline constexpr int kTraceFlow = 0x40;
// Level 0 marks an unconditional trace line.
inline constexpr int kTraceAlways = 0;

bool TraceOn(TracePoint& point, int level);
void TracePrintf(TracePoint& point, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

}  // namespace zvx
