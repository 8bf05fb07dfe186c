/*
 * Keeps one process-wide pointer to the installed ring: callers load it and insert an entry, while
 * an entry turns its call name and codes into one line of text for the printout.
 */
#include "zgt/agent/vx_series_trace.h"

#include <atomic>
#include <cstdio>

namespace zgt {

namespace {

std::atomic<ZGTVXSeriesTrace*> currentRing{nullptr};

}  // namespace

ZGTVXSeriesTraceEntry::ZGTVXSeriesTraceEntry(const char* callName, int32_t completionCode, int32_t reasonCode)
    : callName_(callName != nullptr ? callName : ""), completionCode_(completionCode), reasonCode_(reasonCode) {}

RWCString ZGTVXSeriesTraceEntry::getTraceEntryType() const {
  const char* form = completionCode_ != 0 || reasonCode_ != 0 ? "VXSeries %s error - RC = %i(%x), Reason = %i(%x)"
                                                              : "VXSeries %s issued - RC = %i(%x), Reason = %i(%x)";
  // A long call name is cut to fit: snprintf writes at most 159 characters and the terminating
  // zero.
  char text[160];
  std::snprintf(text, sizeof text, form, callName_.data(), completionCode_, static_cast<unsigned>(completionCode_),
                reasonCode_, static_cast<unsigned>(reasonCode_));
  return RWCString(text);
}

ZGTVXSeriesTrace* CurrentVXSeriesTrace() { return currentRing.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in CurrentVXSeriesTrace: a thread that sees the
// new pointer also sees the ring fully built.
void SetCurrentVXSeriesTrace(ZGTVXSeriesTrace* ring) { currentRing.store(ring, std::memory_order_release); }

bool isVXSeriesTraceActive() { return CurrentVXSeriesTrace() != nullptr; }

int saveVXSeriesTraceEntry(ZGTVXSeriesTraceEntry* entry) {
  ZGTVXSeriesTrace* ring = CurrentVXSeriesTrace();
  if (ring == nullptr) return 0;
  ring->insert(entry);
  return 1;
}

}  // namespace zgt
