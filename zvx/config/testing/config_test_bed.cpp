/*
 * Points the global logger and configuration container at a test's own objects, so that the
 * configuration parser can run and its results be read back. Statements reach the parser singly or
 * through a numbered command file, and the messages logged come back out of the trace capture.
 * Since the two globals are shared, only one bed may live at a time.
 */
#include "zvx/config/testing/config_test_bed.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace zvx::testing {

ConfigBed::ConfigBed() : container_(std::make_unique<AGFBaseContainer>()) {
  Logger = &log_;
  pAGFBaseContainer = container_.get();
}

ConfigBed::~ConfigBed() {
  pAGFBaseContainer = nullptr;
  Logger = nullptr;
}

std::vector<std::string> ConfigBed::messages() const {
  std::vector<std::string> found;
  for (const std::string& line : capture_.lines()) {
    const std::size_t at = line.find("ZVXMI");
    if (at == std::string::npos) continue;
    // Drops what the log puts before the identifier; lines without one were skipped above.
    std::string text = line.substr(at);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    found.push_back(text);
  }
  return found;
}

std::vector<std::string> ConfigBed::messageIds() const {
  std::vector<std::string> ids;
  for (const std::string& text : messages()) ids.push_back(text.substr(0, 9));
  return ids;
}

std::string ConfigBed::writeFile(const std::string& name, const std::string& text) const {
  return dir_.write(name, text);
}

void ConfigBed::readCommands(const std::string& text) {
  const std::string path = writeFile("commands" + std::to_string(++files_) + ".cfg", text);
  parse_file(path.c_str());
}

void ConfigBed::run(const std::string& statement) {
  char buffer[kStatementSize];
  std::strncpy(buffer, statement.c_str(), sizeof buffer - 1);
  // strncpy writes no terminator when the statement fills the buffer; a longer statement is cut.
  buffer[sizeof buffer - 1] = '\0';
  parse_cmd(buffer);
}

std::vector<std::string> ConfigBed::dispatched(const std::string& text) {
  ::testing::internal::CaptureStdout();
  readCommands(text);
  std::istringstream out(::testing::internal::GetCapturedStdout());
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);) lines.push_back(line);
  return lines;
}

void RunStatementCases(const std::vector<StatementCase>& cases) {
  for (const StatementCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigBed bed;
    for (const std::string& statement : c.statements) bed.run(statement);
    if (c.check) c.check(bed);
    // Compared after the check, so messages the check causes count too; order and number must
    // match, and an empty list demands silence.
    EXPECT_THAT(bed.messageIds(), ::testing::ElementsAreArray(c.messages));
  }
}

}  // namespace zvx::testing
