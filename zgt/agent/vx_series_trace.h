// The middleware-call trace: a ring of the agent's most recent middleware
// calls (name, completion and reason codes, time, thread and the arguments as
// named byte dumps), printed when a recovery frame catches an exception. The
// ring belongs to the application; the wrapper classes fill it through
// SaveVXSeriesTraceEntry while one is installed.
#pragma once

#include <cstdint>

#include "rw/cstring.h"
#include "zgt/framework/component_trace.h"

namespace zgt {

class ZGTVXSeriesTrace : public CMComponentTrace {
 public:
  explicit ZGTVXSeriesTrace(int32_t maxEntries) : CMComponentTrace(maxEntries) {}
  ~ZGTVXSeriesTrace() override = default;

  RWCString getTraceTitle() const override { return RWCString("VXSeries API Internal Trace Contents"); }
};

class ZGTVXSeriesTraceEntry : public CMComponentTraceEntry {
 public:
  ZGTVXSeriesTraceEntry(const char* callName, int32_t completionCode, int32_t reasonCode);
  ~ZGTVXSeriesTraceEntry() override = default;

  // "VXSeries NAME issued - ..." when both codes are 0, "VXSeries NAME error - ..." otherwise.
  RWCString getTraceEntryType() const override;

 private:
  RWCString callName_;
  int32_t completionCode_;
  int32_t reasonCode_;
};

// The ring entries go to: the application's, or null while there is none.
ZGTVXSeriesTrace* CurrentVXSeriesTrace();
// The application installs its ring at start and removes it (null) before
// deleting it.
void SetCurrentVXSeriesTrace(ZGTVXSeriesTrace* ring);
// Whether a ring is installed.
bool isVXSeriesTraceActive();
// Stores the entry in the ring (which then owns it) and returns 1; returns 0
// when there is no ring, and the caller deletes the entry.
int saveVXSeriesTraceEntry(ZGTVXSeriesTraceEntry* entry);

}  // namespace zgt
