// History collection on the test tables: the header, the records, what is
// never written, and the settings that switch collection on and off.
#include "agf/history_collection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "agf/requests.h"
#include "agf/testing/fifo_call.h"
#include "agf/testing/planted_file.h"
#include "agf/test_tables.h"

namespace agf {
namespace {

// Exercises the parser, the header text and the writer directly, and the whole collection through
// start, on-demand samples and stop. Every test has its own temporary root; the history directory
// below it is not made by SetUp, so a test either creates it or lets the collection do so. The
// environment must be set before startHistoryCollection(), which reads it during the call.
// TearDown stops the collection before it removes the files.
const char kZtsQueueHeader[] =
    "TMZDIFF(int,0,4)\tWRITETIME(char,4,16)\tZTSQUEUE.qname(char,20,16)\tZTSQUEUE.depth(long,36,4)\t"
    "ZTSQUEUE.status(char,40,8)\tZTSQUEUE.cmwuid(char,48,16)\tZTSQUEUE.requser(char,64,16)\t"
    "ZTSQUEUE.maxdepth(long,80,4)\tSAMPLES(int,84,4)\tINTERVAL(int,88,4)\r\n";
// The ZTSQUEUE row of 64 bytes plus the record's own 28.
constexpr size_t kRecord = 64 + 28;

// A missing file reads as an empty string, so tests that care about absence check exists()
// instead.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

int32_t intAt(const std::string& bytes, size_t offset) {
  int32_t value;
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

class HistoryCollection : public ::testing::Test {
 protected:
  // Needed before any test: queueLayout() and the collection look these tables up through
  // findManager().
  static void SetUpTestSuite() {
    ztsqueue_init();
    ztsevent_init();
  }
  void SetUp() override {
    // mkdtemp() replaces the X's in place, so this has to be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/agf-history-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ + "/hist";
  }
  void TearDown() override {
    // Comes first so that the sampling thread has ended before its directory disappears. Tests
    // that never started a collection may call it too.
    stopHistoryCollection();
    unsetenv("AGF_HISTORY");
    unsetenv("QNAGF_HIST_DIR");
    std::filesystem::remove_all(root_);
  }
  static wire::TableLayout queueLayout() {
    std::string error;
    auto layout = tableLayout(findManager("ZTSQUEUE"), error);
    EXPECT_TRUE(layout) << error;
    // EXPECT does not leave the function, so a missing layout is replaced by an empty one instead
    // of being dereferenced.
    return layout.value_or(wire::TableLayout{});
  }

  std::string root_, dir_;
};

TEST_F(HistoryCollection, HeaderDescribesTextAndIntegerColumnsAfterTheRecordsOwnFields) {
  // The last column begins at row offset 60 and is 4 bytes long, which gives the row size of 64
  // and puts SAMPLES at 20 + 64 = 84.
  EXPECT_EQ(historyHeader(queueLayout(), 64), kZtsQueueHeader);
}

TEST_F(HistoryCollection, TwoSamplesAppendTheirRowsAsRecords) {
  // An hour's interval keeps timed samples out of the test, so the only records are those of the
  // two requested samples.
  setenv("AGF_HISTORY", "ZTSQUEUE:3600", 1);
  setenv("QNAGF_HIST_DIR", dir_.c_str(), 1);
  startHistoryCollection();
  struct stat info{};
  ASSERT_EQ(::stat(dir_.c_str(), &info), 0) << "the missing directory is created";
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ZTSQUEUE")) << "nothing before the first sample";

  for (int sample = 1; sample <= 2; ++sample) {
    std::string error;
    const auto rows = sampleHistoryNow("ZTSQUEUE", error);
    ASSERT_TRUE(rows) << error;
    EXPECT_EQ(*rows, 5u) << "sample " << sample;
  }
  EXPECT_EQ(readFile(dir_ + "/ZTSQUEUE.hdr"), kZtsQueueHeader);
  const std::string data = readFile(dir_ + "/ZTSQUEUE");
  // Two samples of five rows, 920 bytes in all; the size also shows that the header stays out of
  // the data file.
  ASSERT_EQ(data.size(), 10 * kRecord);
  const time_t now = std::time(nullptr);
  struct tm local{};
  localtime_r(&now, &local);
  for (size_t i = 0; i < 10; ++i) {
    const std::string record = data.substr(i * kRecord, kRecord);
    // The second sample repeats the rows in the same order: record 7 is row 2 of that sample.
    const TestQueue& queue = kTestQueues[i % 5];
    EXPECT_EQ(intAt(record, 0), -local.tm_gmtoff) << "TMZDIFF of record " << i;
    EXPECT_EQ(record.substr(4, 16).find_first_not_of("0123456789"), std::string::npos) << "WRITETIME " << i;
    // Text columns are padded with blanks to their full width, without a terminating zero.
    EXPECT_EQ(record.substr(20, 16), (queue.name + std::string(16 - std::strlen(queue.name), ' '))) << i;
    EXPECT_EQ(intAt(record, 36), queue.depth) << i;
    EXPECT_EQ(intAt(record, 84), 1) << "SAMPLES of record " << i;
    EXPECT_EQ(intAt(record, 88), 3600) << "INTERVAL of record " << i;
  }
  std::string error;
  // ZTSEVENT is a known table but is not named in AGF_HISTORY, so the call fails at once instead
  // of waiting for a sample.
  EXPECT_FALSE(sampleHistoryNow("ZTSEVENT", error));
  EXPECT_NE(error.find("no history collection"), std::string::npos) << error;
}

TEST_F(HistoryCollection, ASampleWithoutRowsWritesNothing) {
  std::filesystem::create_directory(dir_);
  HistoryFileWriter writer(dir_, queueLayout(), 60);
  // A null row pointer is fine here, because deliver() returns on a count of 0 before it touches
  // the rows or the files.
  EXPECT_EQ(writer.deliver(nullptr, 0, 64), 0);
  EXPECT_FALSE(std::filesystem::exists(writer.dataPath()));
  EXPECT_FALSE(std::filesystem::exists(writer.headerPath()));
}

TEST_F(HistoryCollection, AHeaderOfAnotherLayoutIsLeftAloneAndReportedOnce) {
  std::filesystem::create_directory(dir_);
  const std::string other = "TMZDIFF(int,0,4)\tZTSQUEUE.qname(char,4,16)\r\n";
  std::ofstream(dir_ + "/ZTSQUEUE.hdr", std::ios::binary) << other;
  HistoryFileWriter writer(dir_, queueLayout(), 60);
  // The writer copies row bytes without interpreting them, so any filling will do.
  const std::string rows(2 * 64, 'x');
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(writer.deliver(rows.data(), 2, 64), 0);
  // The first call compares the header and marks the writer as refused; this one returns on that
  // mark and prints nothing. Both give 0, since a refused header is not reported as a failed
  // delivery.
  EXPECT_EQ(writer.deliver(rows.data(), 2, 64), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(readFile(dir_ + "/ZTSQUEUE.hdr"), other);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ZTSQUEUE"));
  EXPECT_EQ(writer.rowsWritten(), 0u);
  const size_t first = err.find("describes another layout");
  ASSERT_NE(first, std::string::npos) << err;
  // Searching again from just behind the first match proves that the message was printed once.
  EXPECT_EQ(err.find("describes another layout", first + 1), std::string::npos) << err;
}

// A FIFO, link or directory in place of the data file or the header is never
// waited on (the writer's lock is held meanwhile) nor written through: the rows
// are refused with a line on standard error, and a linked file stays as it was.
TEST_F(HistoryCollection, OnlyRegularFilesAreReadAndWritten) {
  using agf::testing::Planted;
  // A bad data file makes deliver() return 1, a bad header 0. The linked header is the one planted
  // header that gets read: its target holds "kept", so it fails the comparison rather than the
  // open.
  const struct {
    const char* name;
    bool header;  // else the data file
    Planted kind;
    int result;  // of deliver
    const char* said;
  } cases[] = {
      {"data FIFO", false, Planted::kFifo, 1, "cannot append to the history file"},
      {"data FIFO with a reader", false, Planted::kFifoWithReader, 1, "cannot append to the history file"},
      {"data link to a file", false, Planted::kLinkToFile, 1, "cannot append to the history file"},
      {"data directory", false, Planted::kDirectory, 1, "cannot append to the history file"},
      {"header FIFO", true, Planted::kFifo, 0, "cannot open the history header"},
      {"header FIFO with a reader", true, Planted::kFifoWithReader, 0, "cannot open the history header"},
      {"header link to a file", true, Planted::kLinkToFile, 0, "describes another layout"},
      {"header directory", true, Planted::kDirectory, 0, "cannot open the history header"},
  };
  const std::string target = root_ + "/target";
  const std::string rows(2 * 64, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = root_ + "/" + c.name;
    std::filesystem::create_directory(dir);
    // Refilled for each case, so the check below shows whether this case wrote through the link.
    std::ofstream(target, std::ios::binary | std::ios::trunc) << "kept";
    HistoryFileWriter writer(dir, queueLayout(), 60);
    const std::string& planted = c.header ? writer.headerPath() : writer.dataPath();
    int reader = -1;
    ASSERT_NO_FATAL_FAILURE(agf::testing::plant(c.kind, planted, target, &reader));
    int result = -1;
    ::testing::internal::CaptureStderr();
    // Run under a time limit, because opening a FIFO can block until the other end is opened; a
    // blocking writer should fail the test, not hang it.
    const bool ended = agf::testing::endsWithin(planted, [&] { result = writer.deliver(rows.data(), 2, 64); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Checked only after the captured output has been fetched, so that leaving the test here does
    // not leave stderr captured.
    ASSERT_TRUE(ended);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(writer.rowsWritten(), 0u);
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(readFile(target), "kept");
    EXPECT_TRUE(agf::testing::nothingReached(reader));
  }
}

TEST_F(HistoryCollection, WithoutADirectoryCollectionIsOff) {
  setenv("AGF_HISTORY", "ZTSQUEUE:60", 1);
  unsetenv("QNAGF_HIST_DIR");
  ::testing::internal::CaptureStderr();
  startHistoryCollection();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("QNAGF_HIST_DIR is not set; history collection is off"), std::string::npos) << err;
  std::string error;
  // The refused start leaves no tables, so this returns without waiting for a thread that does not
  // exist.
  EXPECT_FALSE(sampleHistoryNow("ZTSQUEUE", error));
}

TEST_F(HistoryCollection, BadEntriesAreReportedAndSkipped) {
  // Besides plain errors, the cases cover blanks around both parts, one second above the largest
  // interval, a repeated table that keeps its first entry, and a trailing comma that counts as one
  // bad entry.
  const struct {
    const char* setting;
    std::vector<std::string> tables;
    size_t problems;
  } cases[] = {
      {"ZTSQUEUE:60", {"ZTSQUEUE"}, 0},
      {" ZTSQUEUE : 60 , ZTSEVENT:1", {"ZTSQUEUE", "ZTSEVENT"}, 0},
      {"ZTSQUEUE", {}, 1},
      {"ZTSQUEUE:0", {}, 1},
      {"ZTSQUEUE:-5", {}, 1},
      {"ZTSQUEUE:2147483648", {}, 1},
      {"ZTSQUEUE:1x", {}, 1},
      {":60,ZTSEVENT:5", {"ZTSEVENT"}, 1},
      {"ZTSQUEUE:60,ZTSQUEUE:5", {"ZTSQUEUE"}, 1},
      {"ZTSQUEUE:60,", {"ZTSQUEUE"}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> problems;
    std::vector<std::string> tables;
    for (const HistoryEntry& entry : parseHistorySetting(c.setting, problems)) tables.push_back(entry.table);
    EXPECT_EQ(tables, c.tables) << c.setting;
    EXPECT_EQ(problems.size(), c.problems) << c.setting;
  }

  // The two entries fail at different stages: ZTSQUEUE:0 in the parser, NOSUCH only when its
  // request is to be opened. Neither error hides the other, and with no table left no thread
  // starts.
  setenv("AGF_HISTORY", "NOSUCH:60,ZTSQUEUE:0", 1);
  setenv("QNAGF_HIST_DIR", dir_.c_str(), 1);
  ::testing::internal::CaptureStderr();
  startHistoryCollection();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("table NOSUCH, which the agent has not registered"), std::string::npos) << err;
  EXPECT_NE(err.find("'ZTSQUEUE:0' needs an interval"), std::string::npos) << err;
}

}  // namespace
}  // namespace agf
