/*
 * Runs the catalogue calls against real files: zqlmsom opens a catalogue, zqlmsrm builds a message
 * in caller buffers, zqlmswm appends one to the message log and zqlmscm closes. The fixture gives
 * each test a new directory and points AGF_MESSAGE_LOG into it, so catalogue and log lie together
 * and vanish together. The message calls take no handle, so the open catalogue is state held
 * outside their arguments; a test that opens one therefore closes it before it ends. The last two
 * tests turn to what cannot be opened: bad contents, absent paths and things that are not regular
 * files.
 */
#include "agf/zqlms.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "agf/testing/fifo_call.h"
#include "agf/testing/planted_file.h"

namespace {

class CatalogueFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
    // modifiable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "zqlmsXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The last argument replaces a value already in the environment, so a test run cannot write to
    // a log set outside.
    setenv("AGF_MESSAGE_LOG", (dir_ / "messages.log").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("AGF_MESSAGE_LOG");
    std::filesystem::remove_all(dir_);
  }
  // The temporary stream closes at the end of its statement, so the bytes are on file before the
  // path is returned. Binary mode keeps "\r\n" as given, and a second write to the same name
  // replaces the first.
  std::string write(const std::string& name, const std::string& bytes) {
    std::ofstream((dir_ / name).string(), std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  // Gives an empty string when no log has been written.
  std::string messageLog() const {
    std::ifstream in((dir_ / "messages.log").string());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir_;
};

// The second message holds the special cases: a doubled brace that must come out as one, and
// insert 3, which the caller does not supply.
const char kCatalogue[] =
    "# test catalogue\n"
    "@catalogue 1\n"
    "TST0001I {1} Collection of {2} started.\n"
    "TST0002E {1} Braces {{ stay; missing {3} is empty.\n";

TEST_F(CatalogueFiles, OpensFormatsAndCloses) {
  const std::string path = write("TSTMSGS", kCatalogue);
  ZQLMS_HANDLE handle{};
  ASSERT_EQ(zqlmsom(path.c_str(), static_cast<int>(path.size()), &handle), ZQLMS_SUCCESS);
  char text[256];
  // Starts non-empty so that the later check for "" proves the call wrote to the second buffer.
  char second[80] = "x";
  ZQLMS_BUFFER textBuffer{text, sizeof text, 0};
  ZQLMS_BUFFER secondBuffer{second, sizeof second, 0};
  EXPECT_EQ(zqlmsrm("TST0001I", &textBuffer, &secondBuffer, 2, "(k.001)", "BRK1"), ZQLMS_SUCCESS);
  EXPECT_STREQ(text, "TST0001I - (k.001) Collection of BRK1 started.");
  EXPECT_STREQ(second, "");
  EXPECT_EQ(zqlmsrm("TST0002E", &textBuffer, &secondBuffer, 1, "(k)"), ZQLMS_SUCCESS);
  EXPECT_STREQ(text, "TST0002E - (k) Braces { stay; missing  is empty.");
  // The text is cut to the buffer.
  char small[12];
  // Twelve bytes hold eleven characters and the terminating null, which is exactly "TST0001I - ";
  // the cut still reports success.
  ZQLMS_BUFFER smallBuffer{small, sizeof small, 0};
  EXPECT_EQ(zqlmsrm("TST0001I", &smallBuffer, nullptr, 2, "(k)", "B"), ZQLMS_SUCCESS);
  EXPECT_STREQ(small, "TST0001I - ");
  EXPECT_EQ(zqlmscm(&handle), ZQLMS_SUCCESS);
  // The first close leaves the handle unusable, so closing it again is refused as an argument
  // error.
  EXPECT_EQ(zqlmscm(&handle), ZQLMS_BAD_ARGUMENT);
  // With no catalogue open the caller still gets a usable text: the identifier and the inserts
  // joined by blanks, along with the status.
  EXPECT_EQ(zqlmsrm("TST0001I", &textBuffer, nullptr, 2, "(k)", "B"), ZQLMS_NOT_THERE);
  EXPECT_STREQ(text, "TST0001I - (k) B");
}

TEST_F(CatalogueFiles, WritesOneTimeStampedLinePerMessage) {
  const std::string path = write("TSTMSGS", kCatalogue);
  ZQLMS_HANDLE handle{};
  ASSERT_EQ(zqlmsom(path.c_str(), static_cast<int>(path.size()), &handle), ZQLMS_SUCCESS);
  EXPECT_EQ(zqlmswm("TST0001I", 2, "(k.001)", "line\nbreak"), ZQLMS_SUCCESS);
  // An identifier the catalogue lacks is reported by the status, yet its line is still logged.
  EXPECT_EQ(zqlmswm("TST9999E", 1, "(k.002)"), ZQLMS_NOT_THERE);
  zqlmscm(&handle);
  const std::string log = messageLog();
  std::istringstream lines(log);
  std::string first, second, third;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_FALSE(std::getline(lines, third));
  ASSERT_GE(first.size(), 20u);
  // The stamp fills the first 20 characters: a date with '-' at index 4, a time with ':' at index
  // 13 and a closing blank. The message starts at index 20.
  EXPECT_EQ(first[4], '-');
  EXPECT_EQ(first[13], ':');
  EXPECT_EQ(first.substr(20), "TST0001I - (k.001) Collection of line break started.");
  EXPECT_EQ(second.substr(20), "TST9999E - (k.002)");
}

TEST_F(CatalogueFiles, OpenFailuresGiveAStatus) {
  struct Case {
    const char* name;
    std::string bytes;
    int status;
  };
  // Inserts 0 and 17 lie just outside the accepted 1 to 16. The oversized file is also one very
  // long line, so its ZQLMS_SHORTAGE shows that size is judged before line length.
  const Case cases[] = {
      {"no header", "TST0001I text\n", ZQLMS_PROTOCOL_ERROR},
      {"empty file", "", ZQLMS_PROTOCOL_ERROR},
      {"wrong version", "@catalogue 2\n", ZQLMS_PROTOCOL_ERROR},
      {"no text", "@catalogue 1\nTST0001I\n", ZQLMS_PROTOCOL_ERROR},
      {"lower-case id", "@catalogue 1\ntst0001i text\n", ZQLMS_PROTOCOL_ERROR},
      {"duplicate", "@catalogue 1\nA text\nA other\n", ZQLMS_PROTOCOL_ERROR},
      {"insert 0", "@catalogue 1\nA {0}\n", ZQLMS_PROTOCOL_ERROR},
      {"insert 17", "@catalogue 1\nA {17}\n", ZQLMS_PROTOCOL_ERROR},
      {"open brace", "@catalogue 1\nA text {1\n", ZQLMS_PROTOCOL_ERROR},
      {"long line", "@catalogue 1\nA " + std::string(1100, 'x') + "\n", ZQLMS_PROTOCOL_ERROR},
      {"too large", "@catalogue 1\n" + std::string((1 << 20) + 1, '#'), ZQLMS_SHORTAGE},
      {"only header", "@catalogue 1\r\n", ZQLMS_SUCCESS},
  };
  for (const Case& c : cases) {
    const std::string path = write("TSTMSGS", c.bytes);
    ZQLMS_HANDLE handle{};
    const int status = zqlmsom(path.c_str(), static_cast<int>(path.size()), &handle);
    EXPECT_EQ(status, c.status) << c.name;
    // Closed at once so that no catalogue stays open for the next case.
    if (status == ZQLMS_SUCCESS) zqlmscm(&handle);
  }
  ZQLMS_HANDLE handle{};
  const std::string missing = (dir_ / "NOTHERE").string();
  EXPECT_EQ(zqlmsom(missing.c_str(), static_cast<int>(missing.size()), &handle), ZQLMS_NOT_THERE);
  const std::string directory = dir_.string();
  EXPECT_EQ(zqlmsom(directory.c_str(), static_cast<int>(directory.size()), &handle), ZQLMS_NOT_THERE);
  EXPECT_EQ(zqlmsom(nullptr, 4, &handle), ZQLMS_BAD_ARGUMENT);
}

// What is put at the catalogue's path or the message log's in place of a
// regular file is not used, and nothing waits for it: the catalogue is not
// there, and the message goes nowhere (a link's target stays as it was).
TEST_F(CatalogueFiles, OnlyRegularFilesAreUsedAndNothingWaits) {
  using agf::testing::Planted;
  struct Case {
    const char* name;
    Planted kind;
  } cases[] = {
      {"FIFO with no other end", Planted::kFifo},
      {"FIFO with a reader", Planted::kFifoWithReader},
      {"link to a file", Planted::kLinkToFile},
      {"directory", Planted::kDirectory},
  };
  const std::string target = write("target", "@catalogue 1\nTST0001I kept\n");
  const std::string path = (dir_ / "placed").string();
  // The same path serves as catalogue and as message log, so one planted object tests both uses.
  setenv("AGF_MESSAGE_LOG", path.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int reader = -1;
    ASSERT_NO_FATAL_FAILURE(agf::testing::plant(c.kind, path, target, &reader));
    // The link case is tried for the message log alone.
    if (c.kind != Planted::kLinkToFile) {
      ZQLMS_HANDLE handle{};
      // Starts as success, so a call that sets no status fails the check below.
      int status = ZQLMS_SUCCESS;
      EXPECT_TRUE(agf::testing::endsWithin(
          path, [&] { status = zqlmsom(path.c_str(), static_cast<int>(path.size()), &handle); }));
      EXPECT_EQ(status, ZQLMS_NOT_THERE);
    }
    EXPECT_TRUE(agf::testing::endsWithin(path, [&] { zqlmswm("TST0001I", 1, "(k.001)"); }));
    EXPECT_TRUE(agf::testing::nothingReached(reader)) << "the line went into the FIFO";
    std::ifstream in(target);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), "@catalogue 1\nTST0001I kept\n");
  }
}

}  // namespace
