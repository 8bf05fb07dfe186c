// The history-file writer: file names, the event log's header and records,
// the row limit and the roll-over.
#include "zvx/streams/history_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "agf/testing/fifo_call.h"
#include "agf/testing/planted_file.h"
#include "zvx/streams/testing/history_test_bed.h"
#include "zvx_qmeventh_data.h"

namespace zvx {
namespace {

using testing::HistoryTestBed;
using testing::IntAt;
using testing::ReadFile;
using testing::WriteFile;
using agf::testing::plant;
using agf::testing::Planted;

// The sizes are worked out here again, apart from the writer's own constants, so a change to the
// record layout shows up as a failure.
constexpr int32_t kRowSize = sizeof(zvx_qmeventh_data_t);
constexpr size_t kRecordSize = kRowSize + 28;

zvx_qmeventh_data_t eventRow(int32_t count) {
  zvx_qmeventh_data_t row;
  // Blanks over the whole struct give padding bytes a known value too, so a row can be compared
  // with memcmp. Fields not set below hold blanks, the integers included.
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.event_id, "H0000001", 8);
  row.ev_count = count;
  return row;
}

// Makes the roll-off program findable (or not) on the PATH for one test.
class PathFor {
 public:
  // The old value is copied into a string because setenv may invalidate the pointer that getenv
  // returned.
  explicit PathFor(const std::string& path) : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~PathFor() { setenv("PATH", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

// The program's directory goes first, so it is found ahead of any other of the same name, and the
// rest of the PATH stays usable.
std::string withRollOff() {
  return std::string(ZHPRLOFF_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
}

// Whether this process holds the file open.
bool heldOpen(const std::string& path) {
  // Each entry in /proc/self/fd is a link to the open file, so comparing link targets finds a
  // descriptor that the writer keeps private. A descriptor that cannot be read gives an empty path
  // and matches nothing.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) return true;
  }
  return false;
}

// The bed supplies the configuration, a directory for the files, the logged messages and the count
// of roll-off runs.
class HistoryWriter : public ::testing::Test {
 protected:
  HistoryTestBed bed_;
};

// Covers where the directory comes from, how the slash is added, and the length limit on both
// sides of its edge.
TEST_F(HistoryWriter, FileNamesFollowTheDirectoryOfTheirTable) {
  // Directories "/" + these: with "/QMQ_LH.hdr" or "/QMEVENTH.hdr" 4097 or 4096 characters.
  const std::string longHist(4085, 'h');
  // With the leading slash the directory has 4085 characters, and "/QMQ_LH.hdr" adds 11 to make
  // exactly 4096, which is still accepted.
  const std::string fitHist(4084, 'h');
  // 4084 characters with the slash, plus 13 for "/QMEVENTH.hdr", make 4097. The longer table name
  // lowers the length given in the message from 4085 to 4083.
  const std::string longEvent(4083, 'e');
  const struct {
    const char* name;
    const char* table;
    // Unset and empty are different cases: an empty DIR hides QNAGF_HIST_DIR, while an unset one
    // falls back to it.
    std::optional<std::string> eventLogDir, histDir, archiveFile;
    std::string data, archive;
    std::vector<std::string> messages;
  } cases[] = {
      {"event log in SET EVENTLOG DIR", "QMEVENTH", "/ev", "/hist", {}, "/ev/QMEVENTH", "/ev/QMEVENTH.arc", {}},
      {"queue history in QNAGF_HIST_DIR", "QMQ_LH", "/ev", "/hist", {}, "/hist/QMQ_LH", "/hist/QMQ_LH.arc", {}},
      {"event log without DIR", "QMEVENTH", {}, "/hist", {}, "/hist/QMEVENTH", "/hist/QMEVENTH.arc", {}},
      {"trailing slash", "QMCH_LH", {}, "/hist/", {}, "/hist/QMCH_LH", "/hist/QMCH_LH.arc", {}},
      {"trailing slash of DIR", "QMEVENTH", "/ev/", {}, {}, "/ev/QMEVENTH", "/ev/QMEVENTH.arc", {}},
      {"empty QNAGF_HIST_DIR", "QMQ_LH", {}, "", {}, "QMQ_LH", "QMQ_LH.arc", {}},
      {"empty DIR", "QMEVENTH", "", "/hist", {}, "QMEVENTH", "QMEVENTH.arc", {}},
      {"no directory", "QMQ_LH", {}, {}, {}, "QMQ_LH", "QMQ_LH.arc", {}},
      {"ARCHIVEFILE", "QMEVENTH", "/ev", {}, "/arc/events.old", "/ev/QMEVENTH", "/arc/events.old", {}},
      {"header path of 4096", "QMQ_LH", {}, "/" + fitHist, {}, "/" + fitHist + "/QMQ_LH",
       "/" + fitHist + "/QMQ_LH.arc", {}},
      {"header path of 4097", "QMQ_LH", {}, "/" + longHist, {}, "QMQ_LH", "QMQ_LH.arc",
       {"ZVXMI204W Directory name QNAGF_HIST_DIR is too long and ignored. The maximum allowed length is 4085."}},
      {"event-log header path of 4097", "QMEVENTH", "/" + longEvent, {}, {}, "QMEVENTH", "QMEVENTH.arc",
       {"ZVXMI204W Directory name EventLog DIR is too long and ignored. The maximum allowed length is 4083."}},
  };
  for (const auto& c : cases) {
    bed_.config().EventLogDir = c.eventLogDir;
    bed_.config().ArchiveFile = c.archiveFile;
    // The variable is set or removed in each round, or a case would inherit the directory of the
    // one before.
    if (c.histDir) {
      setenv("QNAGF_HIST_DIR", c.histDir->c_str(), 1);
    } else {
      unsetenv("QNAGF_HIST_DIR");
    }
    HistoryFiles files(c.table, kRowSize);
    // Called directly because the writer's constructor names no files; otherwise a row would have
    // to be written into directories that do not exist.
    files.SetFileName(c.table);
    EXPECT_EQ(files.DataPath(), c.data) << c.name;
    EXPECT_EQ(files.HeaderPath(), c.data + ".hdr") << c.name;
    EXPECT_EQ(files.ArchivePath(), c.archive) << c.name;
    EXPECT_EQ(bed_.takeMessages(), c.messages) << c.name;
  }
}

// Checks each part of the record at its byte offset, not through the reader, so an error shared by
// writer and reader cannot hide.
TEST_F(HistoryWriter, TheFirstRowCreatesTheHeaderAndOneRecord) {
  bed_.config().EventLogDir = bed_.dir();
  // A directory that cannot be used shows that the event log takes its own DIR setting and not
  // this variable.
  setenv("QNAGF_HIST_DIR", "/nonexistent", 1);
  HistoryFiles writer("QMEVENTH", kRowSize);
  EXPECT_FALSE(std::filesystem::exists(bed_.dir() + "/QMEVENTH.hdr")) << "no file before the first row";
  const zvx_qmeventh_data_t row = eventRow(7);
  writer.PutRow(&row);

  EXPECT_EQ(std::strlen(kEventLogHeader), 554u);
  EXPECT_EQ(ReadFile(bed_.dir() + "/QMEVENTH.hdr"), kEventLogHeader);
  const std::string data = ReadFile(bed_.dir() + "/QMEVENTH");
  ASSERT_EQ(data.size(), kRecordSize);
  const time_t now = std::time(nullptr);
  struct tm gmt{}, local{};
  gmtime_r(&now, &gmt);
  localtime_r(&now, &local);
  // The difference is worked out again from the current time. It depends only on the zone's
  // offset, so the moments that pass between the two calls do not matter.
  EXPECT_EQ(IntAt(data, 0), TimeZoneDifference(gmt, local));
  EXPECT_EQ(IntAt(data, 0), writer.Tmzdiff());
  const std::string stamp = data.substr(4, 16);
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
  EXPECT_EQ(stamp[0], '1') << stamp;
  EXPECT_EQ(std::memcmp(data.data() + 20, &row, sizeof row), 0);
  // The row's 2488 bytes start at 20, so SAMPLES is at 2508 and INTERVAL follows at 2512.
  EXPECT_EQ(IntAt(data, 2508), 1);
  EXPECT_EQ(IntAt(data, 2512), 900);
  EXPECT_EQ(bed_.config().EventLogSize, 4167) << "SIZE 10 becomes a row limit in place";
  EXPECT_EQ(bed_.takeMessages(), std::vector<std::string>{});
}

TEST_F(HistoryWriter, AnExistingHeaderIsNeverRewritten) {
  bed_.config().EventLogDir = bed_.dir();
  // A header that does not describe the event log at all, so that any rewriting would show. The
  // writer takes its record length from the constructor, so the records still come out at full
  // size.
  WriteFile(bed_.dir() + "/QMEVENTH.hdr", "SOMETHING(char,0,4)\r\n");
  HistoryFiles writer("QMEVENTH", kRowSize);
  const zvx_qmeventh_data_t row = eventRow(1);
  writer.PutRow(&row);
  writer.PutRow(&row);
  EXPECT_EQ(ReadFile(bed_.dir() + "/QMEVENTH.hdr"), "SOMETHING(char,0,4)\r\n");
  EXPECT_EQ(ReadFile(bed_.dir() + "/QMEVENTH").size(), 2 * kRecordSize);
}

// One megabyte holds 1048576 / 2516 = 416 records. The test fills the log to exactly that count
// and then adds one more row. The directory with a blank checks that the paths reach the program
// in one piece.
TEST_F(HistoryWriter, AFullLogRollsOverThroughTheRollOffProgram) {
  const struct {
    const char* name;
    std::string subdirectory;
  } cases[] = {{"plain directory", "/events"}, {"directory with a blank", "/event log"}};
  PathFor path(withRollOff());
  for (const auto& c : cases) {
    const std::string dir = bed_.dir() + c.subdirectory;
    std::filesystem::create_directory(dir);
    bed_.config().EventLogDir = dir;
    // Set again for each case because the writer before has replaced it with 416, which the next
    // writer would take as megabytes.
    bed_.config().EventLogSize = 1;
    // The bed counts runs over the whole test, so each case is measured against its own start.
    const int runsBefore = bed_.rollOffRuns();
    HistoryFiles writer("QMEVENTH", kRowSize);
    for (int32_t i = 1; i <= 416; ++i) {
      const zvx_qmeventh_data_t row = eventRow(i);
      writer.PutRow(&row);
    }
    EXPECT_EQ(bed_.config().EventLogSize, 416) << c.name;
    EXPECT_EQ(ReadFile(dir + "/QMEVENTH").size(), 416 * kRecordSize) << c.name;
    // The full file alone does not start the program; the check comes with the next row, before it
    // is written.
    EXPECT_EQ(bed_.rollOffRuns(), runsBefore) << c.name;
    const zvx_qmeventh_data_t last = eventRow(417);
    writer.PutRow(&last);
    EXPECT_EQ(bed_.rollOffRuns(), runsBefore + 1) << c.name;
    const std::string archive = ReadFile(dir + "/QMEVENTH.arc");
    ASSERT_EQ(archive.size(), 416 * kRecordSize) << c.name;
    // The last archived record has index 415 and must carry count 416, which shows that rows were
    // moved whole and in order.
    EXPECT_EQ(IntAt(archive, 415 * kRecordSize + 20 + offsetof(zvx_qmeventh_data_t, ev_count)), 416) << c.name;
    const std::string data = ReadFile(dir + "/QMEVENTH");
    ASSERT_EQ(data.size(), kRecordSize) << c.name;
    EXPECT_EQ(IntAt(data, 20 + offsetof(zvx_qmeventh_data_t, ev_count)), 417) << c.name;
    // The count excludes the record just written, so it is 0 although the new file already holds
    // one.
    EXPECT_EQ(writer.RowCount(), 0) << c.name;
  }
}

// After a failed run the file still has 416 records, so the next attempt is due at 416 + 416 = 832
// counted rows. The count trails the calls by one, which makes that the 833rd call.
TEST_F(HistoryWriter, AMissingRollOffProgramIsNotRunForEveryRow) {
  bed_.config().EventLogDir = bed_.dir();
  bed_.config().EventLogSize = 1;
  // The PATH holds only the test's own directory, where there is no roll-off program.
  PathFor path(bed_.dir());
  HistoryFiles writer("QMEVENTH", kRowSize);
  const zvx_qmeventh_data_t row = eventRow(1);
  for (int i = 1; i <= 417; ++i) writer.PutRow(&row);
  EXPECT_EQ(bed_.rollOffRuns(), 1);
  for (int i = 418; i <= 832; ++i) writer.PutRow(&row);
  EXPECT_EQ(bed_.rollOffRuns(), 1) << "no new attempt before the count has grown by the limit";
  writer.PutRow(&row);
  EXPECT_EQ(bed_.rollOffRuns(), 2);
  // A failed roll-off leaves the log growing past its limit, and the row that triggered it is
  // still appended.
  EXPECT_EQ(ReadFile(bed_.dir() + "/QMEVENTH").size(), 833 * kRecordSize) << "no row is lost";
}

// Only the first letter of the value counts, in either case, and an unset variable keeps the file
// open.
TEST_F(HistoryWriter, CloseHistFileDecidesWhetherTheFileStaysOpen) {
  const struct {
    const char* value;
    bool open;
  } cases[] = {{nullptr, true}, {"N", true}, {"no", true}, {"y", false}, {"Yes", false}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string dir = bed_.dir() + "/case" + std::to_string(n++);
    std::filesystem::create_directory(dir);
    bed_.config().EventLogDir = dir;
    if (c.value != nullptr) {
      setenv("CLOSE_HIST_FILE", c.value, 1);
    } else {
      unsetenv("CLOSE_HIST_FILE");
    }
    HistoryFiles writer("QMEVENTH", kRowSize);
    const zvx_qmeventh_data_t row = eventRow(1);
    writer.PutRow(&row);
    // The second row needs the file to be opened again in the closing cases, and must be appended
    // and not replace the first.
    writer.PutRow(&row);
    const std::string data = dir + "/QMEVENTH";
    // Looked at while the writer still exists, since its destructor would close the file in any
    // case.
    EXPECT_EQ(heldOpen(data), c.open) << (c.value ? c.value : "unset");
    EXPECT_EQ(ReadFile(data).size(), 2 * kRecordSize) << "every record is on disk: " << (c.value ? c.value : "unset");
  }
}

// The writer does not create missing directories. The first row reports the header, the data file
// and the lost row; the second reports only its own loss, because the setup is not repeated.
TEST_F(HistoryWriter, AnUnwritableDirectoryLosesRowsWithMessages) {
  const std::string dir = bed_.dir() + "/missing/sub";
  bed_.config().EventLogDir = dir;
  HistoryFiles writer("QMEVENTH", kRowSize);
  const zvx_qmeventh_data_t row = eventRow(1);
  writer.PutRow(&row);
  writer.PutRow(&row);
  const std::string data = dir + "/QMEVENTH";
  EXPECT_EQ(bed_.takeMessages(),
            (std::vector<std::string>{"ZVXMI184E Error in opening " + data + ".hdr file",
                                      "ZVXMI184E Error in opening " + data + " file",
                                      "ZVXMI185E Error in writing to " + data +
                                          " file. Write is not successful or data lost",
                                      "ZVXMI185E Error in writing to " + data +
                                          " file. Write is not successful or data lost"}));
}

// A FIFO, link or directory in place of the event log or its header is never
// waited on or written through: the rows of a refused data file are lost with
// the messages of a file that cannot be opened, a refused header gives its
// message and the rows are still written; a linked file stays as it was.
TEST_F(HistoryWriter, OnlyRegularFilesAreWritten) {
  const struct {
    const char* name;
    bool header;  // else the data file
    Planted kind;
  } cases[] = {
      {"data FIFO", false, Planted::kFifo},
      {"data FIFO with a reader", false, Planted::kFifoWithReader},
      {"data link to a file", false, Planted::kLinkToFile},
      {"data directory", false, Planted::kDirectory},
      {"header FIFO", true, Planted::kFifo},
      {"header FIFO with a reader", true, Planted::kFifoWithReader},
      {"header link to a file", true, Planted::kLinkToFile},
      {"header directory", true, Planted::kDirectory},
  };
  // 30 records of 2516 bytes are 75480, above the 65536 bytes a Linux pipe holds by default, so a
  // writer that got into the FIFO would block.
  constexpr int kRows = 30;  // more than a FIFO's buffer holds
  const std::string target = bed_.dir() + "/target";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = bed_.dir() + "/" + c.name;
    std::filesystem::create_directory(dir);
    bed_.config().EventLogDir = dir;
    // Written afresh for each case, so a change made through a link cannot carry over to the next
    // one.
    WriteFile(target, "kept");
    const std::string data = dir + "/QMEVENTH";
    const std::string planted = c.header ? data + ".hdr" : data;
    int reader = -1;
    ASSERT_NO_FATAL_FAILURE(plant(c.kind, planted, target, &reader));
    // The time limit turns a writer stuck on a FIFO into a failure of this case and not a test run
    // that never ends.
    ASSERT_TRUE(agf::testing::endsWithin(planted, [&] {
      HistoryFiles writer("QMEVENTH", kRowSize);
      const zvx_qmeventh_data_t row = eventRow(1);
      for (int i = 0; i < kRows; ++i) writer.PutRow(&row);
    }));
    std::vector<std::string> messages{"ZVXMI184E Error in opening " + planted + " file"};
    // A refused data file is reported as unopened once, at the first row, and then as a failed
    // write for each of the 30 rows. A refused header is reported once and costs no rows.
    if (!c.header) {
      messages.insert(messages.end(), kRows,
                      "ZVXMI185E Error in writing to " + data + " file. Write is not successful or data lost");
      EXPECT_EQ(ReadFile(data + ".hdr"), kEventLogHeader);
    } else {
      EXPECT_EQ(ReadFile(data).size(), kRows * kRecordSize);
    }
    EXPECT_EQ(bed_.takeMessages(), messages);
    EXPECT_EQ(ReadFile(target), "kept");
    // For the cases with a reader this looks at the other end of the FIFO: no byte may have
    // arrived, even though a reader was there to let the open succeed.
    EXPECT_TRUE(agf::testing::nothingReached(reader));
  }
}

// The event log refused for what stood in its place resumes once that is
// gone: the file is opened again for the next row, whether or not it is kept
// open between rows, and only the rows in between are lost.
TEST_F(HistoryWriter, ARefusedLogResumesOnceThePlantedFileIsGone) {
  const char* const settings[] = {"N", "Y"};
  // Both settings are tried because the file is null between rows for a different reason in each:
  // closed on purpose with Y, only ever after a refusal with N.
  for (const char* close : settings) {
    SCOPED_TRACE(std::string("CLOSE_HIST_FILE=") + close);
    setenv("CLOSE_HIST_FILE", close, 1);
    const std::string dir = bed_.dir() + "/close" + close;
    std::filesystem::create_directory(dir);
    bed_.config().EventLogDir = dir;
    const std::string data = dir + "/QMEVENTH";
    int reader = -1;
    ASSERT_NO_FATAL_FAILURE(plant(Planted::kFifo, data, "", &reader));
    HistoryFiles writer("QMEVENTH", kRowSize);
    const zvx_qmeventh_data_t row = eventRow(1);
    ASSERT_TRUE(agf::testing::endsWithin(data, [&] {
      writer.PutRow(&row);
      writer.PutRow(&row);
    }));
    const std::string lost = "ZVXMI185E Error in writing to " + data + " file. Write is not successful or data lost";
    // Three messages for two rows: the failed open from the first row's setup, then one loss for
    // each row. The header can be created, so it gives none.
    EXPECT_EQ(bed_.takeMessages(), (std::vector<std::string>{"ZVXMI184E Error in opening " + data + " file", lost, lost}));
    std::filesystem::remove(data);
    writer.PutRow(&row);
    writer.PutRow(&row);
    // Only the two rows written after the removal are there; the refused ones are not kept for
    // later.
    EXPECT_EQ(ReadFile(data).size(), 2 * kRecordSize);
    EXPECT_EQ(bed_.takeMessages(), std::vector<std::string>{});
  }
  // Environment variables outlast the test within the process, so the setting is taken back for
  // the tests that follow.
  unsetenv("CLOSE_HIST_FILE");
}

// A FIFO, directory or a file too large to be a history file in place of the
// data or the header is read at once as one that cannot be opened: no rows,
// and message 84 for the header. So is a link to a sound file elsewhere: the
// rows would hand on the content of any file the agent may read.
TEST_F(HistoryWriter, ReadersOpenOnlyRegularFiles) {
  const struct {
    const char* name;
    bool header;  // else the data file
    Planted kind;
  } cases[] = {
      {"data FIFO", false, Planted::kFifo},
      {"data link to a file", false, Planted::kLinkToFile},
      {"data directory", false, Planted::kDirectory},
      {"sparse data file", false, Planted::kSparse},
      {"header FIFO", true, Planted::kFifo},
      {"header link to a file", true, Planted::kLinkToFile},
      {"header directory", true, Planted::kDirectory},
  };
  bed_.config().EventLogDir = bed_.dir();
  const std::string data = bed_.dir() + "/QMEVENTH";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, so whatever the last one planted is removed first. remove_all
    // also copes with a directory and with a file that is not there.
    std::filesystem::remove_all(data);
    std::filesystem::remove_all(data + ".hdr");
    {
      // The inner block ends the writer, and with it the open file, before anything is put in the
      // file's place.
      HistoryFiles writer("QMEVENTH", kRowSize);
      const zvx_qmeventh_data_t row = eventRow(1);
      writer.PutRow(&row);
    }
    const std::string planted = c.header ? data + ".hdr" : data;
    // The sound file, moved elsewhere for a link to it.
    const std::string elsewhere = bed_.dir() + "/elsewhere";
    // The link leads to a copy that would be accepted if opened, so getting no rows shows that the
    // link itself was refused and not its content.
    std::filesystem::copy_file(planted, elsewhere, std::filesystem::copy_options::overwrite_existing);
    int reader = -1;
    ASSERT_NO_FATAL_FAILURE(plant(c.kind, planted, elsewhere, &reader));
    int rows = 0;
    ASSERT_TRUE(agf::testing::endsWithin(planted, [&] {
      HistoryFiles reader("QMEVENTH", HistoryReading{kRowSize});
      zvx_qmeventh_data_t row;
      while (rows < 2 && reader.GetNextRow(&row) == 0) ++rows;
    }));
    EXPECT_EQ(rows, 0);
    // A refused data file ends the constructor before the header is looked at, so only the header
    // cases leave a message.
    EXPECT_EQ(bed_.takeMessages(), c.header ? std::vector<std::string>{"ZVXMI184E Error in opening " + planted +
                                                                         " file"}
                                            : std::vector<std::string>{});
  }
}

// The sizes go past what 32-bit arithmetic can hold: 4096 megabytes are 2^32 bytes, which would
// wrap to 0, and ten million megabytes need the cap at INT32_MAX.
TEST_F(HistoryWriter, RowLimitsStayPositive) {
  const struct {
    int64_t megabytes;
    int32_t limit;
  } cases[] = {{10, 4167}, {1, 416}, {2048, 853530}, {4096, 1707061}, {10000000, INT32_MAX}, {0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(EventLogRowLimit(c.megabytes, kRecordSize), c.limit) << c.megabytes;
  }
  bed_.config().EventLogDir = bed_.dir();
  bed_.config().EventLogSize = 4096;
  HistoryFiles writer("QMEVENTH", kRowSize);
  const zvx_qmeventh_data_t row = eventRow(1);
  writer.PutRow(&row);
  // The first row only sets the limit; the second is the first to be checked against it, and with
  // a limit that had wrapped to 0 it would start the roll-off.
  writer.PutRow(&row);
  EXPECT_EQ(bed_.config().EventLogSize, 1707061);
  EXPECT_EQ(bed_.rollOffRuns(), 0);
}

TEST(TimeZoneDifference, TheSideADayAheadGetsTwentyFourHours) {
  // Sets only the four fields the function reads; the years count from 1900 as in struct tm, and
  // the days from 0.
  auto at = [](int year, int yday, int hour, int minute) {
    struct tm t{};
    t.tm_year = year;
    t.tm_yday = yday;
    t.tm_hour = hour;
    t.tm_min = minute;
    return t;
  };
  const struct {
    const char* name;
    struct tm gmt, local;
    // Positive when local time is behind GMT. In the last case 23:15 against 10:00 the next day is
    // (23 - 34) * 3600 + 15 * 60 = -38700.
    int32_t seconds;
  } cases[] = {
      {"same day, local ahead", at(126, 100, 10, 30), at(126, 100, 12, 0), -5400},
      {"same day, local behind", at(126, 100, 12, 0), at(126, 100, 7, 0), 18000},
      {"GMT a day ahead", at(126, 5, 1, 0), at(126, 4, 20, 0), 18000},
      {"local a day ahead", at(126, 4, 22, 0), at(126, 5, 9, 0), -39600},
      {"GMT in the next year", at(124, 0, 2, 0), at(123, 364, 19, 0), 25200},
      {"local in the next year", at(123, 364, 23, 15), at(124, 0, 10, 0), -38700},
  };
  for (const auto& c : cases) EXPECT_EQ(TimeZoneDifference(c.gmt, c.local), c.seconds) << c.name;
}

}  // namespace
}  // namespace zvx
