/*
 * Runs the audit log against real files in a temporary directory made for each test: records are
 * sent, then the file is read back and the text after each time stamp compared. The log's
 * descriptor, name and counters are static and shared by its instances, so a test starts from a
 * clean state only when the one before has destroyed its last instance. Failures are checked
 * through the errno a record returns and, in several tests, through captured trace text, where the
 * message-log lines show up as well.
 */
#include "zgt/framework/audit_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zgt/framework/testing/file_size_limit.h"

namespace zgt {
namespace {

constexpr const char* kVariable = "ZGT_TEST_AUDIT_LOG_NAME";

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class AuditLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X's, so this must be a writable array, and dir_ can
    // take it only after the call.
    char pattern[] = "/tmp/zgt_audit_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // A value inherited from the caller's environment would send tests that pass kVariable to
    // another file.
    unsetenv(kVariable);
  }
  void TearDown() override {
    unsetenv(kVariable);
    // rmdir removes only an empty directory, so a test that uses a new file name must add it here
    // or remove the file itself. Names the test did not create merely make unlink fail, which is
    // ignored.
    for (const char* name :
         {"default.log", "named.log", "other.log", "target.log", "link.log", "fifo.log", "foreign.log", "moved.log"})
      unlink((dir_ + "/" + name).c_str());
    rmdir(dir_.c_str());
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  std::string contents(const char* name) const {
    std::ifstream in(path(name));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The texts after the time stamps, one per line; a line without a stamp fails.
  std::vector<std::string> texts(const char* name) const {
    std::ifstream in(path(name));
    std::vector<std::string> result;
    std::string line;
    // The stamp alone goes through the expression: a long text would take
    // the matcher deep into recursion.
    const std::regex stamp(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d )");
    // Eight characters of date, a blank, eight of time and a blank: 8 + 1 + 8 + 1 = 18.
    constexpr size_t kStampLength = 18;
    while (std::getline(in, line)) {
      // The size test also guards substr(kStampLength) below, which throws when a line is shorter
      // than that. An unstamped line is kept whole, so the caller's comparison shows it.
      const bool stamped = line.size() >= kStampLength && std::regex_match(line.substr(0, kStampLength), stamp);
      EXPECT_TRUE(stamped) << "line '" << line.substr(0, 200) << "'";
      result.push_back(stamped ? line.substr(kStampLength) : line);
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
  // Only the space is collapsed: two tabs both stay, and a single leading or trailing space
  // survives. An empty text still makes a line, consisting of the stamp alone.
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
  // Fatal on a mismatch, because the loop below uses the line index to read cases.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].written) << "text '" << cases[i].text << "'";
}

TEST_F(AuditLogTest, VariableNamesTheFileAndTheFileIsPrivate) {
  // Must come before the constructor, which reads the variable only while no file is open and does
  // not look at it again for later records.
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
  // Allocated on the heap so that the instance that opened the file can be destroyed before the
  // other one.
  auto* first = new CM_AuditLog(path("default.log").c_str(), nullptr);
  auto* second = new CM_AuditLog(path("other.log").c_str(), nullptr);  // file already open
  second->AuditLogMessage("from second");
  // The reference count goes from 2 to 1, so the descriptor stays open; the second delete takes it
  // to 0 and closes the file.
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

TEST_F(AuditLogTest, FailedOpenRefusesRecordsAndTheNextInstanceRetries) {
  agf::TraceCapture trace;
  {
    // The directory "missing" is never created, so each open under this name gives ENOENT. The
    // instance is still counted and stays usable.
    CM_AuditLog broken(path("missing/default.log").c_str(), nullptr);
    EXPECT_EQ(broken.AuditLogMessage("dropped"), ENOENT);
    // The descriptor is still -1, so this constructor replaces the shared name with its own path
    // and opens it. From then on the first instance writes there too.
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
  // The first text carries a newline followed by what looks like a second stamped record; it has
  // to stay inside its own line. The bell, 0x07, has no short form and becomes \x07, while bytes
  // from 0x80 up, as in UTF-8 letters, pass unchanged.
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
  struct Case {
    const char* name;
    int error;
  };
  // The foreign file is a regular one and is refused for its owner alone: user 65534 is not the
  // effective user 0.
  const Case cases[] = {{"link.log", ELOOP}, {"fifo.log", EPERM}, {"foreign.log", EPERM}};
  agf::TraceCapture trace;
  for (const Case& c : cases) {
    if (std::string(c.name) == "foreign.log" && !root) continue;  // only root can hand a file to another user
    {
      CM_AuditLog log(path(c.name).c_str(), nullptr);
      EXPECT_EQ(log.AuditLogMessage("forged"), c.error) << c.name;
    }
    EXPECT_TRUE(trace.contains("Log file failed to open")) << c.name << trace.text();
    // Once when the log is made and once for the refused record.
    const std::string refused = "ZDWCM059E Unable to open Audit Log file " + path(c.name);
    EXPECT_EQ(occurrences(trace.text(), refused), 2u) << c.name << trace.text();
    // The check for "Log file failed to open" names no file, so text left from one case would
    // satisfy the next.
    trace.clear();
  }
  EXPECT_EQ(contents("target.log"), "kept\n") << "the link was not followed";
  struct stat status {};
  ASSERT_EQ(stat(path("foreign.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0);
}

TEST_F(AuditLogTest, ARecordIsWrittenWholeHoweverLong) {
  const std::string words = std::string(3000, 'x') + "   tail";
  // Goes out as a single write of 18 + 1 + 200000 + 1 + 1 = 200021 bytes: stamp, brackets, text
  // and newline.
  const std::string big(200000, 'y');
  {
    CM_AuditLog log(path("default.log").c_str(), nullptr);
    EXPECT_EQ(log.AuditLogMessage("%s", words.c_str()), 0);
    EXPECT_EQ(log.AuditLogMessage("<%s>", big.c_str()), 0);
  }
  EXPECT_EQ(texts("default.log"), (std::vector<std::string>{std::string(3000, 'x') + " tail", "<" + big + ">"}));
}

// A file system without room (the file-size limit stands in for it): a record
// that does not fit leaves nothing behind, the message log says so, and the
// next record that fits follows the last whole one directly.
TEST_F(AuditLogTest, ARecordThatCannotBeWrittenLeavesNothingOfIt) {
  agf::TraceCapture trace;
  CM_AuditLog log(path("default.log").c_str(), nullptr);
  ASSERT_EQ(log.AuditLogMessage("first"), 0);
  struct stat status {};
  ASSERT_EQ(stat(path("default.log").c_str(), &status), 0);
  const std::string kept = contents("default.log");
  struct Case {
    const char* title;
    rlim_t room;  // bytes left below the limit
    int error;
  };
  // The first record takes 18 + 5 + 1 = 24 bytes and the refused one needs 18 + 300 + 1 = 319.
  // With a limit of 34 the write stores 10 bytes, which is reported as ENOSPC and cut back to 24;
  // with a limit of 24 the write itself fails with EFBIG.
  const Case cases[] = {{"room for part of the line", 10, ENOSPC}, {"no room at all", 0, EFBIG}};
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so the record "third" is written after both limits have gone
    // out of scope.
    testing::FileSizeLimit limit(static_cast<rlim_t>(status.st_size) + c.room);
    ASSERT_TRUE(limit.ok());
    EXPECT_EQ(log.AuditLogMessage("%s", std::string(300, 'z').c_str()), c.error) << c.title;
    EXPECT_EQ(contents("default.log"), kept) << c.title;
  }
  EXPECT_TRUE(trace.contains("ZDWCM060E Error writing to Audit Log file " + path("default.log"))) << trace.text();
  // The resumed message waits for a record that is stored; until then the count only grows, here
  // to 2.
  EXPECT_FALSE(trace.contains("ZDWCM061E")) << trace.text();
  ASSERT_EQ(log.AuditLogMessage("third"), 0);
  EXPECT_EQ(texts("default.log"), (std::vector<std::string>{"first", "third"}));
  EXPECT_TRUE(trace.contains("ZDWCM061E Write to Audit Log file resumed. Missed record count=2")) << trace.text();
}

TEST_F(AuditLogTest, AFileThatCouldNotBeOpenedIsTriedAgainAtTheNextRecord) {
  agf::TraceCapture trace;
  CM_AuditLog log(path("later/default.log").c_str(), nullptr);
  // Two opens have failed by now, in the constructor and here, but only records are counted as
  // missed, hence the count of 1 below.
  EXPECT_EQ(log.AuditLogMessage("refused"), ENOENT);
  ASSERT_EQ(mkdir(path("later").c_str(), 0700), 0);
  EXPECT_EQ(log.AuditLogMessage("stored"), 0);
  std::ifstream in(path("later/default.log"));
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_NE(line.find(" stored"), std::string::npos) << line;
  // The refused record is not kept for later, so the stored one is the only line.
  EXPECT_FALSE(std::getline(in, line)) << line;
  EXPECT_TRUE(trace.contains("ZDWCM061E Write to Audit Log file resumed. Missed record count=1")) << trace.text();
  // TearDown knows neither this file nor its directory, and its rmdir would fail while they exist.
  unlink(path("later/default.log").c_str());
  rmdir(path("later").c_str());
}

// The file changed under the open log: every record goes to the file the name
// names at that moment, after the same checks as the first open, or is refused.
TEST_F(AuditLogTest, EachRecordGoesToTheFileTheNameNamesNow) {
  struct Case {
    const char* title;
    std::function<void(const std::string& name)> change;
    int error;             // the answer to the record after the change
    const char* oldFile;   // where the first record is afterwards (null: gone)
  };
  const std::string moved = path("moved.log");
  const std::string target = path("target.log");
  const Case cases[] = {
      {"removed", [](const std::string& name) { unlink(name.c_str()); }, 0, nullptr},
      {"renamed", [&](const std::string& name) { rename(name.c_str(), moved.c_str()); }, 0, "moved.log"},
      {"replaced by another file",
       [&](const std::string& name) {
         rename(name.c_str(), moved.c_str());
         { std::ofstream(target) << ""; }
         chmod(target.c_str(), 0600);
         // The old file still exists as moved.log, so the new one cannot have been given its inode
         // and the change is noticed.
         rename(target.c_str(), name.c_str());
       },
       0, "moved.log"},
      {"replaced by a link",
       [&](const std::string& name) {
         rename(name.c_str(), moved.c_str());
         // The link leads to the very file that is open, so following it would find the same
         // device and inode. The name is refused because lstat sees the link itself.
         symlink(moved.c_str(), name.c_str());
       },
       ELOOP, "moved.log"},
      {"replaced by a pipe",
       [&](const std::string& name) {
         rename(name.c_str(), moved.c_str());
         mkfifo(name.c_str(), 0600);
       },
       EPERM, "moved.log"},
  };
  const std::string name = path("default.log");
  for (const Case& c : cases) {
    agf::TraceCapture trace;
    {
      // Scoped to the case, so that the shared descriptor, name and missed count are reset before
      // the next one.
      CM_AuditLog log(name.c_str(), nullptr);
      ASSERT_EQ(log.AuditLogMessage("before"), 0) << c.title;
      c.change(name);
      EXPECT_EQ(log.AuditLogMessage("after"), c.error) << c.title;
      if (c.oldFile != nullptr) {
        EXPECT_EQ(texts(c.oldFile), std::vector<std::string>{"before"}) << c.title;
      }
      if (c.error == 0) {
        EXPECT_EQ(texts("default.log"), std::vector<std::string>{"after"}) << c.title;
      } else {
        // Once, not twice: the constructor's open succeeded, and only the reopening for the second
        // record was refused.
        EXPECT_EQ(occurrences(trace.text(), "ZDWCM059E Unable to open Audit Log file " + name), 1u)
            << c.title << trace.text();
        // The name free again: the next record makes a new file there.
        unlink(name.c_str());
        // The refusal left the descriptor at -1, so this record opens the name again.
        EXPECT_EQ(log.AuditLogMessage("again"), 0) << c.title;
        EXPECT_EQ(texts("default.log"), std::vector<std::string>{"again"}) << c.title;
        EXPECT_TRUE(trace.contains("ZDWCM061E Write to Audit Log file resumed. Missed record count=1"))
            << c.title << trace.text();
      }
    }
    unlink(name.c_str());
    unlink(moved.c_str());
  }
}

// The same file under the name, its mode changed or its contents cut: the
// open descriptor still writes to the file the name names.
TEST_F(AuditLogTest, TheSameFileUnderTheNameKeepsItsDescriptor) {
  const std::string name = path("default.log");
  CM_AuditLog log(name.c_str(), nullptr);
  ASSERT_EQ(log.AuditLogMessage("before"), 0);
  // Permissions are checked when a file is opened, not at each write, and the inode is unchanged,
  // so no reopening takes place. Without root rights, a new open for writing would be refused
  // here.
  ASSERT_EQ(chmod(name.c_str(), 0400), 0);
  EXPECT_EQ(log.AuditLogMessage("read-only"), 0);
  EXPECT_EQ(texts("default.log"), (std::vector<std::string>{"before", "read-only"}));
}

}  // namespace
}  // namespace zgt
