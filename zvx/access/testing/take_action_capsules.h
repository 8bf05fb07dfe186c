// Take-action commands made in process, as the framework delivers them: a
// published request (the client-action table, or a table of the tests with or
// without an ORIGINNODE column) and a capsule naming it.
#pragma once

#include <memory>
#include <string>

#include "agf/framework_internal.h"

namespace zvx::testing {

// A published request on table with its use open; closed at the end.
// withOriginNode: one ORIGINNODE column of 128 characters, rows added by AddRow.
class OpenTable {
 public:
  OpenTable(const std::string& table, bool withOriginNode, const std::string& node = "");
  ~OpenTable();
  OpenTable(const OpenTable&) = delete;
  OpenTable& operator=(const OpenTable&) = delete;

  void AddRow(const std::string& originNode);
  qnagf* request() { return request_; }

 private:
  RequestDetail detail_;
  qnagf* request_ = nullptr;
  std::unique_ptr<agf::UseFrame> use_;
};

// What the handler reported for one command.
struct Outcome {
  long result = -1;
  std::string message;
  bool finished = false;
};

// Runs one command through ZVX_CommandHandler.
Outcome RunCommand(qnagf* request, const std::string& command, const std::string& user, int row = 0, int utf8 = 1);

}  // namespace zvx::testing
