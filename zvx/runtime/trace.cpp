#include "zvx/runtime/trace.h"

#include <cstdio>
#include <cstring>

namespace zvx {

bool TraceOn(TracePoint& point, int level) {
  if (level == kTraceAlways) return true;
  return (RAS1_Sync(&point) & static_cast<uint32_t>(level)) != 0;
}

void TracePrintf(TracePoint& point, int level, const char* format, ...) {
  if (!TraceOn(point, level)) return;
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // The trace writes whole lines; the texts' own trailing newline is dropped.
  const std::size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') line[length - 1] = '\0';
  RAS1_Printf(&point, 0, "%s", line);
}

}  // namespace zvx
