#include "zgt/framework/audit_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "agf/ras1.h"

namespace zgt {
namespace {

constexpr const char* kVariable = "ZGT_TEST_AUDIT_LOG_NAME";

class AuditLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zgt_audit_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    unsetenv(kVariable);
  }
  void TearDown() override {
    unsetenv(kVariable);
    for (const char* name : {"default.log", "named.log", "other.log", "target.log", "link.log", "fifo.log", "foreign.log"})
      unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  // The texts after the time stamps, one per line; a line without a stamp fails.
  std::vector<std::string> texts(const char* name) const {
    std::ifstream in(path(name));
    std::vector<std::string> result;
    std::string line;
    const std::regex stamped(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d (.*))");
    while (std::getline(in, line)) {
      std::smatch match;
      EXPECT_TRUE(std::regex_match(line, match, stamped)) << "line '" << line << "'";
      result.push_back(match.size() > 1 ? match[1].str() : line);
    }
    return result;
  }
  std::string dir_;
};

TEST_F(AuditLogTest, BlankRunsBecomeOneBlank) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"one   two  three ", "one two three "},
      {"  leading", " leading"},
      {"tab\t\tkept", "tab\t\tkept"},
      {"", ""},
  };
  {
    CM_AuditLog log(path("default.log").c_str(), kVariable);
    for (const Case& c : cases) log.AuditLogMessage("%s", c.text);
  }
  std::vector<std::string> lines = texts("default.log");
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].written) << "text '" << cases[i].text << "'";
}

TEST_F(AuditLogTest, VariableNamesTheFileAndTheFileIsPrivate) {
  setenv(kVariable, path("named.log").c_str(), 1);
  {
    CM_AuditLog log(path("default.log").c_str(), kVariable);
    log.AuditLogMessage("COMMAND=<%s>", "CREATE RESOURCE");
  }
  EXPECT_EQ(access(path("default.log").c_str(), F_OK), -1);
  EXPECT_EQ(texts("named.log"), std::vector<std::string>{"COMMAND=<CREATE RESOURCE>"});
  struct stat status {};
  ASSERT_EQ(stat(path("named.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(AuditLogTest, InstancesShareTheFileUntilTheLastIsDestroyed) {
  auto* first = new CM_AuditLog(path("default.log").c_str(), nullptr);
  auto* second = new CM_AuditLog(path("other.log").c_str(), nullptr);  // file already open
  second->AuditLogMessage("from second");
  delete first;
  second->AuditLogMessage("still open");
  delete second;
  EXPECT_EQ(texts("default.log"), (std::vector<std::string>{"from second", "still open"}));
  EXPECT_EQ(access(path("other.log").c_str(), F_OK), -1);
  // Closed: the next instance opens its own file.
  {
    CM_AuditLog third(path("other.log").c_str(), nullptr);
    third.AuditLogMessage("reopened");
  }
  EXPECT_EQ(texts("other.log"), std::vector<std::string>{"reopened"});
}

TEST_F(AuditLogTest, FailedOpenDropsLinesAndTheNextInstanceRetries) {
  agf::TraceCapture trace;
  {
    CM_AuditLog broken(path("missing/default.log").c_str(), nullptr);
    broken.AuditLogMessage("dropped");
    CM_AuditLog retry(path("default.log").c_str(), nullptr);
    retry.AuditLogMessage("kept");
    broken.AuditLogMessage("shared");
  }
  EXPECT_TRUE(trace.contains("Log file failed to open - errno = 2"));
  EXPECT_EQ(texts("default.log"), (std::vector<std::string>{"kept", "shared"}));
}

TEST_F(AuditLogTest, ControlCharactersAreEscapedSoEachMessageIsOneLine) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"RESOURCE_NAME=<Q1\n01/01/25 00:00:00 COMMAND=<DELETE>", "RESOURCE_NAME=<Q1\\n01/01/25 00:00:00 COMMAND=<DELETE>"},
      {"cr\rbell\adel\x7f", "cr\\rbell\\x07del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"tab\tand \xc3\xa9", "tab\tand \xc3\xa9"},
  };
  {
    CM_AuditLog log(path("default.log").c_str(), nullptr);
    for (const Case& c : cases) log.AuditLogMessage("%s", c.text);
  }
  std::vector<std::string> lines = texts("default.log");
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].written) << i;
}

TEST_F(AuditLogTest, OnlyARegularFileOfTheAgentsOwnUserIsWritten) {
  { std::ofstream(path("target.log")) << "kept\n"; }
  ASSERT_EQ(symlink(path("target.log").c_str(), path("link.log").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo.log").c_str(), 0600), 0);
  { std::ofstream(path("foreign.log")) << ""; }
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path("foreign.log").c_str(), 65534, 65534), 0);
  }
  agf::TraceCapture trace;
  for (const char* name : {"link.log", "fifo.log", "foreign.log"}) {
    if (std::string(name) == "foreign.log" && !root) continue;  // only root can hand a file to another user
    {
      CM_AuditLog log(path(name).c_str(), nullptr);
      log.AuditLogMessage("forged");
    }
    EXPECT_TRUE(trace.contains("Log file failed to open")) << name << trace.text();
    trace.clear();
  }
  std::ifstream target(path("target.log"));
  std::string text((std::istreambuf_iterator<char>(target)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "kept\n") << "the link was not followed";
  struct stat status {};
  ASSERT_EQ(stat(path("foreign.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
}

TEST_F(AuditLogTest, LongTextIsCut) {
  std::string text(3000, 'x');
  {
    CM_AuditLog log(path("default.log").c_str(), nullptr);
    log.AuditLogMessage("%s", text.c_str());
  }
  EXPECT_EQ(texts("default.log"), std::vector<std::string>{std::string(CM_AuditLog::kMessageSize - 1, 'x')});
}

}  // namespace
}  // namespace zgt
