// Test support for the agent application's framework: a request whose filter
// predicates a test writes byte for byte (column, value type, length, value),
// as the framework would hand them to a collector, and an application with the
// framework's main loop and shutdown replaced by a test's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "agf/qnagf.h"
#include "zgt/framework/agent_application.h"

namespace zgt::testing {

struct Predicate {
  std::string column;
  int32_t valueType;
  uint16_t valueLength;  // the framework's 16-bit field as given
  std::string value;     // at least valueLength bytes
  int16_t compare = INTF_EQ;
  int32_t function = 0;                // 0 for a plain comparison
  int16_t logical = FLT1_LOGICAL_AND;  // FLT1_LOGICAL_END_GROUP ends an AND group
};

class FilterRequest : public qnagf {
 public:
  explicit FilterRequest(const std::vector<Predicate>& predicates);
  void TakeSample() override {}
  int NumColumns() override { return 0; }
  int GetColumnInfo(ColumnInfo*, int) override { return AGF_BAD_COLUMN_INDEX; }
  int ColumnIsException(char*, char*, _IntfOper, char*) override { return 0; }
};

// Predicates of the usual forms.
Predicate TextPredicate(const std::string& column, const std::string& value);
Predicate IntegerPredicate(const std::string& column, int32_t value);
// The predicate as the last of its AND group: the next one begins another,
// which the filter joins with "or".
Predicate EndingGroup(Predicate predicate);

// An application whose Process runs mainLoop instead of the framework's loop
// and counts the shutdown requests instead of making them.
class ScriptedApplication : public CMAgentApplication {
 public:
  explicit ScriptedApplication(std::function<int()> mainLoop);
  ~ScriptedApplication() override;
  static int shutdownRequests();

 private:
  FrameworkCalls saved_;
};

}  // namespace zgt::testing
