#include "zvx/runtime/trace.h"

#include <atomic>
#include <cstdio>

namespace zvx {
namespace {

int noLevels(const TracePoint&) { return 0; }

void writeToStderr(const TracePoint& point, const char* line) {
  std::fprintf(stderr, "(%s:%s) %s", point.unit, point.function, line);
}

std::atomic<int (*)(const TracePoint&)> gLevels{noLevels};
std::atomic<void (*)(const TracePoint&, const char*)> gWrite{writeToStderr};

}  // namespace

TraceSink DefaultTraceSink() { return TraceSink{noLevels, writeToStderr}; }

void SetTraceSink(const TraceSink& sink) {
  gLevels.store(sink.levels ? sink.levels : noLevels);
  gWrite.store(sink.write ? sink.write : writeToStderr);
}

bool TraceOn(const TracePoint& point, int level) {
  if (level == kTraceAlways) return true;
  return (gLevels.load()(point) & level) != 0;
}

void TraceVPrintf(const TracePoint& point, int level, const char* format, va_list args) {
  if (!TraceOn(point, level)) return;
  char line[1024];
  std::vsnprintf(line, sizeof line, format, args);
  gWrite.load()(point, line);
}

void TracePrintf(const TracePoint& point, int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  TraceVPrintf(point, level, format, args);
  va_end(args);
}

}  // namespace zvx
