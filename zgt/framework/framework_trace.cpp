/*
 * Titles trace entries by table: the name is stored when an entry is built and joined to a fixed
 * prefix when its type is asked for.
 */
#include "zgt/framework/framework_trace.h"

#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {
constexpr const char* kUnit = "ZDWCAGCT";
}

// A null name is kept as an empty string, so the title then ends after "table ".
CMAgentFrameworkComponentTraceEntry::CMAgentFrameworkComponentTraceEntry(const char* tableName)
    : tableName_(tableName != nullptr ? tableName : "") {}

CMAgentFrameworkComponentTraceEntry::~CMAgentFrameworkComponentTraceEntry() = default;

RWCString CMAgentFrameworkComponentTraceEntry::getTraceEntryType() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentFrameworkComponentTraceEntry::getTraceEntryType", ZDW_TRACE_MINOR);
  return RWCString("Configuration agent framework processing request for table ") + tableName_;
}

CMAgentFrameworkComponentTrace::~CMAgentFrameworkComponentTrace() = default;

}  // namespace zgt
