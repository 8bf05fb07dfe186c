// A fresh message log and configuration container per test, with the catalogue
// messages the configuration logs collected, and command files in a private
// directory.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zvx/config/command_file.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/testing/test_support.h"

namespace zvx::testing {

// One per test case: tables of cases make one for each row.
class ConfigBed {
 public:
  ConfigBed();
  ~ConfigBed();
  ConfigBed(const ConfigBed&) = delete;
  ConfigBed& operator=(const ConfigBed&) = delete;

  // The messages logged so far, each from its identifier on ("ZVXMI142E ...").
  std::vector<std::string> messages() const;
  // The identifiers alone ("ZVXMI142E").
  std::vector<std::string> messageIds() const;
  // Reads text as a command file.
  void readCommands(const std::string& text);
  // Dispatches one statement.
  void run(const std::string& statement);
  // The statements the dispatcher echoes while text is read as a command file.
  std::vector<std::string> dispatched(const std::string& text);
  std::string writeFile(const std::string& name, const std::string& text) const;

  AGFBaseContainer& config() { return *container_; }
  AGFCISetManager* manager(int index) { return config().SetManagers[index]; }
  AGFCISetGroup* group(int index) { return config().SetGroups[index]; }

 private:
  TraceCapture capture_{0x40, "zvxlog"};
  TempDir dir_;
  Log log_;
  std::unique_ptr<AGFBaseContainer> container_;
  int files_ = 0;
};

// One row of a statement table: statements run in a fresh bed, a check of the
// configuration they leave (which may act further), and the message
// identifiers given by both.
struct StatementCase {
  const char* name;
  std::vector<std::string> statements;
  std::vector<std::string> messages;
  std::function<void(ConfigBed&)> check;
};
void RunStatementCases(const std::vector<StatementCase>& cases);

}  // namespace zvx::testing
