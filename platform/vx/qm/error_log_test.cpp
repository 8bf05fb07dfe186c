// The queue manager's error log: block form, rotation and the scenario-control verbs.
#include "vx/qm/error_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// A file that cannot be opened reads as "", the same as an empty one, so tests that care about the
// difference check exists() as well.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test its own temporary directory and a log in its "errors" subdirectory. That
// subdirectory does not exist at first, so the first write also proves that the log creates it.
class ErrorLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/vxerrlog.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    log_ = std::make_unique<vx::qm::ErrorLog>(root_ + "/errors");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // A fresh log in an empty directory.
  void reset() {
    std::filesystem::remove_all(root_ + "/errors");
    // The object is replaced too, since the limit and the rest of a partial block live in it and
    // would carry over into the next case.
    log_ = std::make_unique<vx::qm::ErrorLog>(root_ + "/errors");
  }
  std::string file01() { return slurp(log_->file01()); }
  std::string file02() { return slurp(log_->file02()); }

  std::string root_;
  std::unique_ptr<vx::qm::ErrorLog> log_;
};

const std::regex kDateLine(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d (AM|PM) - Process\(\d+\) Program\(avxzxma0\)\n)");
const std::string kDashes(79, '-');

TEST_F(ErrorLogTest, PlainBlockHasDateLineMessageLineHeadingsAndClosingLine) {
  vx::qm::ErrorLogEntry e{"AVX5026", "The queue manager 'QM1' started.", "It started.", "None."};
  ASSERT_TRUE(log_->write(e));
  std::string text = file01();
  EXPECT_TRUE(std::regex_search(text, kDateLine)) << text;
  // The leading newline ties the message line to the start of a line, directly after the date line
  // checked above.
  EXPECT_NE(text.find("\nAVX5026: The queue manager 'QM1' started.\n\nEXPLANATION:\nIt started.\nACTION:\nNone.\n" +
                      kDashes + "\n"),
            std::string::npos)
      << text;
}

TEST_F(ErrorLogTest, LongTextGoesOnOverContinuationLines) {
  std::string text;
  // Ten words of 5 characters and thirty of 6, each with a space, make 270 characters, enough for
  // at least four lines.
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  ASSERT_TRUE(log_->write({"AVX1", text, "x", "y"}));
  std::istringstream lines(file01());
  std::string line, joined;
  std::getline(lines, line);  // date line
  while (std::getline(lines, line) && !line.empty()) {
    // The first line also carries "AVX1: ", six characters that the wrapping does not count.
    EXPECT_LE(line.size(), 75u + 6) << line;
    joined += (joined.empty() ? "" : " ") + line;
  }
  // Joining the lines with single spaces must give back the text without its trailing space, so no
  // word was lost or split.
  EXPECT_EQ(joined, "AVX1: " + text.substr(0, text.size() - 1));
}

TEST_F(ErrorLogTest, FileOnePassingItsLimitBecomesFileTwo) {
  // Large enough for one block, which the ASSERT_LT below confirms, so that rotation happens on a
  // later write.
  log_->setLimit(600);
  vx::qm::ErrorLogEntry e{"AVX1", "first", "x", "y"};
  ASSERT_TRUE(log_->write(e));
  std::string first = file01();
  ASSERT_LT(first.size(), 600u);
  e.text = "second";
  while (file02().empty()) ASSERT_TRUE(log_->write(e));
  // The first block still leads file 02, which shows that the whole file moved and not just the
  // block that reached the limit.
  EXPECT_EQ(file02().substr(0, first.size()), first);
  EXPECT_GE(file02().size(), 600u);
  // Needed beside the comparison with "", which a missing file would pass too.
  EXPECT_TRUE(std::filesystem::exists(log_->file01()));
  EXPECT_EQ(file01(), "");
  // The next rotation replaces file 02.
  e.text = "third";
  // One block stays under the limit of 600, so the rotation comes from the explicit call that
  // follows.
  ASSERT_TRUE(log_->write(e));
  ASSERT_TRUE(log_->rotate());
  EXPECT_NE(file02().find("AVX1: third"), std::string::npos);
  // The earlier contents must be gone: file 02 is replaced, not appended to.
  EXPECT_EQ(file02().find("AVX1: first"), std::string::npos);
  EXPECT_EQ(file01(), "");
}

TEST_F(ErrorLogTest, ScenarioVerbs) {
  // One scenario: its commands run in order on a fresh log, and only the reason of the last one is
  // compared. Nonempty expectations are searched for anywhere in the file, so the date line need
  // not be spelled out.
  struct Case {
    const char* name;
    std::vector<std::string> commands;
    VXLONG reason;
    std::string in01;   // expected in file 01 (empty: file 01 empty)
    std::string in02;   // expected in file 02 ("-": no file 02)
  };
  // Begins with the newline that ends the message line, so it can be appended directly to an
  // expected "ID: text".
  const std::string kEng = "\n\nEXPLANATION:\nThis entry was written by the scenario control of the queue manager.\n"
                           "ACTION:\nNone.\n" + kDashes + "\n";
  // The limit case uses 100 bytes because a single block is longer than that, so one write is
  // enough to move it to file 02. The refused id, AVX12345678, has 11 characters, one more than
  // allowed.
  const Case cases[] = {
      {"write", {"errlog write AVX7001 hello 'Q1' world"}, VXRC_NONE, "AVX7001: hello 'Q1' world" + kEng, "-"},
      {"locale fr", {"errlog locale fr_FR AVX7002 bonjour"}, VXRC_NONE,
       "AVX7002: bonjour\n\nEXPLICATION :\nThis entry was written by the scenario control of the queue manager.\n"
       "ACTION :\nNone.\n",
       "-"},
      {"locale de heading bytes", {"errlog locale de_DE AVX7003 hallo"}, VXRC_NONE, "\nERKL\xC4RUNG:\n", "-"},
      {"locale ja without country", {"errlog locale ja AVX7004 x"}, VXRC_NONE, "\n\xC0\xE2\xCC\xC0:\n", "-"},
      {"locale ja other country", {"errlog locale ja_US AVX7004 x"}, VXRC_NONE, "\nEXPLANATION:\n", "-"},
      {"partial", {"errlog partial AVX7005 half"}, VXRC_NONE,
       "AVX7005: half\n\nEXPLANATION:\nThis entry was written by the scenario control of the queue manager.\n", "-"},
      {"partial then finish", {"errlog partial AVX7005 half", "errlog finish"}, VXRC_NONE, "AVX7005: half" + kEng,
       "-"},
      {"finish without partial", {"errlog finish"}, VXRC_RESOURCE_PROBLEM, "", "-"},
      {"malformed", {"errlog malformed"}, VXRC_NONE, "\nAVX9999 this message line has no colon\n", "-"},
      {"rotate", {"errlog write AVX7006 old", "errlog rotate"}, VXRC_NONE, "", "AVX7006: old"},
      {"limit", {"errlog limit 100", "errlog write AVX7007 big"}, VXRC_NONE, "", "AVX7007: big"},
      {"limit zero", {"errlog limit 0"}, VXRC_OPTIONS_ERROR, "", "-"},
      {"limit not a number", {"errlog limit 12x"}, VXRC_OPTIONS_ERROR, "", "-"},
      {"id of 11 characters", {"errlog write AVX12345678 x"}, VXRC_OPTIONS_ERROR, "", "-"},
      {"write without text", {"errlog write AVX1"}, VXRC_OPTIONS_ERROR, "", "-"},
      {"unknown verb", {"errlog shout"}, VXRC_OPTIONS_ERROR, "", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    VXLONG reason = VXRC_NONE;
    for (const std::string& command : c.commands) reason = vx::qm::applyErrorLogControl(*log_, command);
    EXPECT_EQ(reason, c.reason);
    if (c.in01.empty()) EXPECT_EQ(file01(), "");
    else EXPECT_NE(file01().find(c.in01), std::string::npos) << file01();
    // "-" asks for no file at all, whereas an empty in01 accepts a missing file 01 as well as an
    // empty one.
    if (c.in02 == "-") EXPECT_FALSE(std::filesystem::exists(log_->file02()));
    else EXPECT_NE(file02().find(c.in02), std::string::npos) << file02();
  }
}

TEST_F(ErrorLogTest, LocaleDateLineIsTheLocalesShortDateAndMediumTime) {
  ASSERT_EQ(vx::qm::applyErrorLogControl(*log_, "errlog locale fr_FR AVX7002 bonjour"), VXRC_NONE);
  std::string first = file01().substr(0, file01().find('\n'));
  // regex_match covers the entire line, so nothing may follow the seconds; the optional comma
  // allows for either way of joining date and time.
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(\d\d/\d\d/\d{4},? \d\d:\d\d:\d\d)"))) << first;
}

TEST_F(ErrorLogTest, ChannelInstancesWriteStartAndEndEntries) {
  // A status change and the message it should log. An after of 0 is a removed instance, which
  // counts as ended if it was running.
  struct Case {
    VXLONG before, after;
    const char* expected;  // "" for no entry
  };
  const Case cases[] = {
      {VXCHS_INACTIVE, VXCHS_RUNNING, "AVX1009: Channel 'TO.QM2' is starting."},
      {VXCHS_STARTING, VXCHS_RUNNING, "AVX1009: Channel 'TO.QM2' is starting."},
      {VXCHS_RUNNING, VXCHS_STOPPED, "AVX1010: Channel 'TO.QM2' ended."},
      {VXCHS_RUNNING, 0, "AVX1010: Channel 'TO.QM2' ended."},
      {VXCHS_RUNNING, VXCHS_RUNNING, ""},
      {VXCHS_STOPPED, VXCHS_RETRYING, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
    reset();
    vx::qm::logChannelTransition(log_.get(), "TO.QM2", "", c.before, c.after);
    // With no entry the log must not even create its file; the reset above keeps an earlier case
    // from leaving one behind.
    if (*c.expected == '\0') EXPECT_FALSE(std::filesystem::exists(log_->file01()));
    else EXPECT_NE(file01().find(c.expected), std::string::npos) << file01();
  }
  vx::qm::logChannelTransition(nullptr, "TO.QM2", "", VXCHS_INACTIVE, VXCHS_RUNNING);  // no log: nothing
  // The cases above pass an empty connection; this one checks the phrase added for a named one.
  vx::qm::logChannelTransition(log_.get(), "SVRCONN", "10.0.0.1", VXCHS_INACTIVE, VXCHS_RUNNING);
  EXPECT_NE(file01().find("Channel 'SVRCONN' is starting for connection 10.0.0.1."), std::string::npos);
}

}  // namespace
