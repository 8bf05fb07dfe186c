/*
 * Checks the trace service in two ways. The fixture's tests hold a TraceCapture and compare the
 * records in memory with the levels set through RAS1_Configure. What is read from the environment
 * once per process, and where lines go without a capture, is checked in death-test children, each
 * with a fresh process state. Those children report through their exit code, their standard error
 * and the files they leave behind.
 */
#include "agf/ras1.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agf/testing/fifo_call.h"

namespace {

// Both points are shared by the tests and keep their cached flags between them; each
// RAS1_Configure makes those flags stale.
RAS1_EPB collectorPoint = RAS1_POINT(nullptr, "TakeSample");  // unit: this file's name
RAS1_EPB lockPoint = RAS1_POINT("ZDWCCMLK", "CMLock::get");
const char kRow[] = "ABCDEFGHIJKLMNOPQR";

// The levels belong to the whole process, so TearDown puts the default back for the next test. The
// capture is a member, so it is active before the test body runs and ends after TearDown.
class Ras1 : public testing::Test {
 protected:
  void TearDown() override { RAS1_Configure("*:0x80"); }
  agf::TraceCapture capture;
};

TEST_F(Ras1, UnitIsTheGivenNameOrTheSourceFileBaseName) {
  const char* name = nullptr;
  // The length is needed to build the string: the name points into the file path and runs on into
  // ".cpp".
  int length = RAS1_UnitName(&collectorPoint, &name);
  EXPECT_EQ(std::string(name, length), "ras1_test");
  length = RAS1_UnitName(&lockPoint, &name);
  EXPECT_EQ(std::string(name, length), "ZDWCCMLK");
}

TEST_F(Ras1, FlagsFollowTheLevelsOfEachUnitAndResyncAfterAChange) {
  // The lower-case pattern must match the unit "ZDWCCMLK", and both later entries must win over
  // "*". 0x41 is flow 0x40 plus detail 0x01.
  ASSERT_EQ(RAS1_Configure("*:0x80,ras1_test:0x41,zdwccmlk:0x10"), 0);
  EXPECT_EQ(RAS1_Sync(&collectorPoint), 0x41u);
  EXPECT_EQ(RAS1_Sync(&lockPoint), 0x10u);
  EXPECT_EQ(RAS1_Sync(&collectorPoint), 0x41u);  // from the cache

  // A new setting replaces the old one completely: nothing here matches ZDWCCMLK, so it returns to
  // 0x80 and does not keep 0x10.
  ASSERT_EQ(RAS1_Configure("ras1*:0"), 0);
  EXPECT_EQ(RAS1_Sync(&collectorPoint), 0u);
  EXPECT_EQ(RAS1_Sync(&lockPoint), 0x80u);

  EXPECT_EQ(RAS1_Configure("ras1_test:bogus"), -1);
  EXPECT_EQ(RAS1_Sync(&collectorPoint), 0u) << "a malformed setting changes nothing";
}

// The caller's pattern: lines written only when their flag is on.
int tracedFunction(int value) {
  // The flags are read once, so entry and exit are either both written or both left out, even if
  // the levels change in between.
  uint32_t flags = RAS1_Sync(&collectorPoint);
  bool events = (flags & RAS1_FLOW) != 0;
  if (events) RAS1_Event(&collectorPoint, __LINE__, RAS1_EVENT_ENTRY);
  if (flags & RAS1_DETAIL) RAS1_Printf(&collectorPoint, __LINE__, "value is %d\n", value);
  if (flags & RAS1_DUMP) RAS1_Dump(&collectorPoint, __LINE__, kRow, 18, "row");
  if (events) RAS1_Event(&collectorPoint, __LINE__, RAS1_EVENT_EXIT_VALUE, value * 2);
  return value * 2;
}

TEST_F(Ras1, LinesAreWrittenOnlyForTheFlagsThatAreOn) {
  struct Case {
    const char* setting;
    std::vector<std::string> texts;
  };
  // The address differs from run to run, so the expected title is built here. The 18 letters fill
  // one row of 16 and leave "QR", bytes 51 and 52, for a padded second row.
  const std::string dump =
      "row (18 bytes at " + [] {
        char p[32];
        snprintf(p, sizeof p, "%p", static_cast<const void*>(kRow));
        return std::string(p);
      }() + ")\n  +0000  41424344 45464748 494A4B4C 4D4E4F50  |ABCDEFGHIJKLMNOP|\n"
            "  +0010  5152                                 |QR|";
  // 0x80 alone writes nothing, because tracedFunction tests only flow, detail and dump. With the
  // argument 7 the exit value is 14, hence 0xE, and the format's trailing newline is gone from
  // "value is 7".
  const Case cases[] = {
      {"ras1_test:0", {}},
      {"ras1_test:0x80", {}},
      {"ras1_test:flow", {"Entry", "Exit: 0xE (14)"}},
      {"ras1_test:detail", {"value is 7"}},
      {"ras1_test:flow+detail+dump", {"Entry", "value is 7", dump, "Exit: 0xE (14)"}},
  };
  for (const Case& c : cases) {
    capture.clear();
    ASSERT_EQ(RAS1_Configure(c.setting), 0);
    tracedFunction(7);
    std::vector<std::string> texts;
    for (const agf::TraceRecord& r : capture.records()) {
      EXPECT_EQ(r.unit, "ras1_test");
      EXPECT_EQ(r.function, "TakeSample");
      EXPECT_GT(r.line, 0);
      texts.push_back(r.text);
    }
    EXPECT_EQ(texts, c.texts) << c.setting;
  }
}

TEST_F(Ras1, EventsAndDumpEdgeCases) {
  int x = 0;
  // These calls skip RAS1_Sync: the service writes them whatever the unit's level is.
  RAS1_Event(&lockPoint, 10, RAS1_EVENT_EXIT);
  RAS1_Event(&lockPoint, 11, RAS1_EVENT_EXIT_VALUE, -1);
  RAS1_Event(&lockPoint, 12, RAS1_EVENT_EXIT_VALUE, &x);
  // A null address with a positive length, then a valid address with a negative length: both must
  // give the title line alone, which the missing '\n' in the last record confirms.
  RAS1_Dump(&lockPoint, 13, nullptr, 5, "empty");
  RAS1_Dump(&lockPoint, 14, &x, -3, nullptr);
  auto records = capture.records();
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].text, "Exit");
  EXPECT_EQ(records[1].text, "Exit: 0xFFFFFFFFFFFFFFFF (-1)");
  // Only the prefix is compared, since the address of x varies.
  EXPECT_EQ(records[2].text.rfind("Exit: 0x", 0), 0u);
  EXPECT_EQ(records[3].text, "empty (5 bytes at (nil))");
  EXPECT_EQ(records[4].text.find('\n'), std::string::npos);
  EXPECT_EQ(records[4].line, 14);
}

TEST_F(Ras1, ConcurrentLinesStayWhole) {
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        RAS1_Sync(&collectorPoint);
        RAS1_Printf(&collectorPoint, __LINE__, "thread %d line %d end", t, i);
      }
    });
  // The records are read only after every thread has finished, so the count must be exactly 8 *
  // 200 = 1600, with no line lost.
  for (auto& th : threads) th.join();
  auto records = capture.records();
  ASSERT_EQ(records.size(), static_cast<size_t>(kThreads * kLines));
  for (const auto& r : records) EXPECT_EQ(r.text.substr(r.text.size() - 4), " end") << r.text;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// AGF_TRACE and AGF_TRACE_FILE are read once per process: checked in a child.
int traceToFileFromEnvironment(const std::string& path) {
  // Both variables must be set before the first trace call, which fixes them for the process.
  // flow+state is 0x40 + 0x10 = 0x50, while the unit OTHER matches only "*:0".
  setenv("AGF_TRACE", "*:0,ras1_test:flow+state", 1);
  setenv("AGF_TRACE_FILE", path.c_str(), 1);
  static RAS1_EPB point = RAS1_POINT(nullptr, "childFunction");
  static RAS1_EPB other = RAS1_POINT("OTHER", "other");
  if (RAS1_Sync(&point) != 0x50 || RAS1_Sync(&other) != 0) return 1;
  RAS1_Printf(&point, 42, "hello %s\n", "file");
  return 0;
}

TEST(Ras1DeathTest, LevelsAndFileComeFromTheEnvironment) {
  // This style starts the test program anew for the child, so its once-only settings are unread
  // even if earlier tests in the parent have already used them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again: it takes the parent's directory from the environment.
  std::string dir;
  if (const char* inherited = getenv("RAS1_TEST_DIR")) {
    dir = inherited;
  } else {
    char made[] = "/tmp/ras1_testXXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    dir = made;
    setenv("RAS1_TEST_DIR", made, 1);
  }
  std::string path = dir + "/trace.log";
  EXPECT_EXIT(std::exit(traceToFileFromEnvironment(path)), testing::ExitedWithCode(0), "");
  std::string written = readFile(path);
  // The search starts after the time and thread number, which cannot be predicted.
  EXPECT_NE(written.find(") ras1_test,42,\"childFunction\") hello file\n"), std::string::npos) << written;
  EXPECT_EQ(written.back(), '\n');
  unlink(path.c_str());
  rmdir(dir.c_str());
  // Another death test uses the same variable; left set, it would send that test to a directory
  // already removed.
  unsetenv("RAS1_TEST_DIR");
}

int malformedEnvironmentKeepsDefault() {
  // The '=' where ':' belongs makes the setting malformed. A result of 0xff would mean it had been
  // applied; 0x80 shows the default is still in force.
  setenv("AGF_TRACE", "ras1_test=0xff", 1);
  static RAS1_EPB point = RAS1_POINT(nullptr, "f");
  return RAS1_Sync(&point) == 0x80 ? 0 : 1;
}

TEST(Ras1DeathTest, MalformedEnvironmentIsReportedAndIgnored) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(malformedEnvironmentKeepsDefault()), testing::ExitedWithCode(0),
              "AGF_TRACE ignored");
}

// Traces one line to the AGF_TRACE_FILE at path, in a child: a child that
// waits for the file is ended by the alarm, and fails the test.
int traceTo(const std::string& path) {
  alarm(20);
  setenv("AGF_TRACE_FILE", path.c_str(), 1);
  static RAS1_EPB point = RAS1_POINT(nullptr, "placed");
  RAS1_Printf(&point, 7, "hello %s\n", "stderr");
  return 0;
}

// Anything but a regular file at AGF_TRACE_FILE is refused at once, a link
// not followed: the trace goes to standard error, as for a file that cannot
// be opened, and what is there receives nothing.
TEST(Ras1DeathTest, OnlyARegularFileTakesTheTrace) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again: it takes the parent's directory, and what
  // the parent put there, from the environment.
  const char* inherited = getenv("RAS1_TEST_DIR");
  char made[] = "/tmp/ras1_testXXXXXX";
  // Only the parent creates the directory and its contents; in the child they exist already, and
  // creating them again would fail.
  if (inherited == nullptr) {
    ASSERT_NE(mkdtemp(made), nullptr);
    setenv("RAS1_TEST_DIR", made, 1);
  }
  const std::string dir = inherited != nullptr ? inherited : made;
  const std::string target = dir + "/target";
  const std::string fifo = dir + "/fifo";
  const std::string fifoRead = dir + "/fifo with a reader";
  const std::string link = dir + "/link";
  const std::string directory = dir + "/directory";
  if (inherited == nullptr) {
    std::ofstream(target) << "kept";
    ASSERT_TRUE(agf::testing::makeFifo(fifo));
    ASSERT_TRUE(agf::testing::makeFifo(fifoRead));
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  }
  // O_NONBLOCK lets this open return without a writer. With a reader present, opening the FIFO for
  // writing would succeed at once, so this case shows that it is refused for its type and not for
  // want of a reader.
  const int reader = ::open(fifoRead.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // Each path needs its own child, because a process chooses its output only once.
  for (const std::string& path : {fifo, fifoRead, link, directory}) {
    SCOPED_TRACE(path);
    // The pattern also fixes the order: first the report of the refused file, then the traced line
    // itself on standard error.
    EXPECT_EXIT(std::exit(traceTo(path)), testing::ExitedWithCode(0),
                "cannot be opened.*tracing to stderr.*hello stderr");
  }
  char byte = 0;
  // A read of an empty FIFO gives 0 without a writer and -1 with one, so any result below 1 means
  // nothing arrived.
  EXPECT_LT(::read(reader, &byte, 1), 1) << "the trace went into the FIFO";
  ::close(reader);
  // The link points at this file, so unchanged contents show that nothing was appended through it.
  EXPECT_EQ(readFile(target), "kept");
  std::filesystem::remove_all(dir);
  unsetenv("RAS1_TEST_DIR");
}

}  // namespace
