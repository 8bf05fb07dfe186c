// agfctl's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "agf/wire.h"

namespace agf {

struct AgfctlCommand {
  enum class Verb { kHelp, kList, kSample, kWatch, kAction, kShutdown, kHistory, kInfo };
  Verb verb = Verb::kHelp;
  std::string socket;  // empty: AGF_SOCKET or the default
  bool json = false;
  std::string table;   // list (optional), sample, watch, history
  wire::Query query;   // sample, watch
  std::vector<std::string> columns;  // sample: the columns to print, in this order; empty: every column
  long count = 0;      // watch: stop after this many rows; 0 = until the agent ends it
  std::string node;    // action: the first of nodes
  std::vector<std::string> nodes;  // action: every --node, in order
  std::string command; // action
  int code = 0;        // shutdown
};

// The command, or nothing with the reason in error.
std::optional<AgfctlCommand> parseAgfctl(const std::vector<std::string>& args, std::string& error);

// A filter condition "COLUMN<op>VALUE" with op one of = != >= <= < >.
std::optional<wire::Term> parseCondition(const std::string& text, std::string& error);

// Whether name can name a column: ASCII letters, digits and _ only.
bool isColumnName(const std::string& name);

extern const char* const kAgfctlUsage;

}  // namespace agf
