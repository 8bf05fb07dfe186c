// The framework component trace of the agent application: an entry per table
// request (the filter values received, every row returned), the last 50 kept
// and printed after an exception.
#pragma once

#include "rw/cstring.h"
#include "zgt/framework/component_trace.h"

namespace zgt {

class CMAgentFrameworkComponentTraceEntry : public CMComponentTraceEntry {
 public:
  explicit CMAgentFrameworkComponentTraceEntry(const char* tableName);
  ~CMAgentFrameworkComponentTraceEntry() override;

  // "Configuration agent framework processing request for table <name>".
  RWCString getTraceEntryType() const override;

 private:
  RWCString tableName_;
};

class CMAgentFrameworkComponentTrace : public CMComponentTrace {
 public:
  explicit CMAgentFrameworkComponentTrace(int limit) : CMComponentTrace(limit) {}
  ~CMAgentFrameworkComponentTrace() override;

  RWCString getTraceTitle() const override { return "Configuration Agent Framework Internal Trace Table Contents"; }
};

}  // namespace zgt
