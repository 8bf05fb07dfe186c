/*
 * Exercises the logs through their environment variables, with files in a fresh temporary
 * directory, and judges them by what the files and standard error then hold. The variables belong
 * to the whole process, so each test unsets them when it has logged its lines. They also change
 * between calls, so a setting must take effect on the next line.
 */
#include "agf/universal_log.h"

#include "agf/zqlms.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(UniversalLog, AppendsOneReadableLinePerMessage) {
  std::string pattern = (std::filesystem::temp_directory_path() / "unilogXXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path log = std::filesystem::path(pattern) / "universal.log";
  unsetenv("AGF_UNIVERSAL_LOG");
  // Logged while the variable is unset; the first line read below must therefore be the next
  // message.
  QNAGF_insert_log("ZBNA020I", "dropped: no log set", "");
  setenv("AGF_UNIVERSAL_LOG", log.c_str(), 1);
  QNAGF_insert_log("ZBNA020I", "Collection of BRK1 started.", "");
  QNAGF_insert_log("ZBNA024I", "two\nlines", nullptr);
  unsetenv("AGF_UNIVERSAL_LOG");
  std::ifstream in(log);
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  // A third line would mean that the newline inside "two\nlines" had split its message.
  EXPECT_FALSE(std::getline(in, third));
  // The stamp takes 19 characters and a blank, so the identifier starts at index 20.
  ASSERT_GE(first.size(), 20u);
  EXPECT_EQ(first.substr(20), "ZBNA020I Collection of BRK1 started.");
  EXPECT_EQ(second.substr(20), "ZBNA024I two lines");
  EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::remove_all(pattern);
}

// Each way another user may put something else in place of a log file: the
// lines are refused at once; the refusal is told once on standard error, not
// once a line; the message log's lines go there instead, the universal log's
// are lost; once a regular file is back, that is told once and it takes the lines.
TEST(UniversalLog, ARefusedLogFileIsToldOnceAndItsReturnToo) {
  struct Case {
    const char* name;
    void (*plant)(const std::filesystem::path&);
  };
  // The FIFO has no reader and the link's target is never made. ASSERT_EQ returns only from its
  // lambda, not from the test.
  const Case cases[] = {
      {"fifo", [](const std::filesystem::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
      {"directory", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
      {"link", [](const std::filesystem::path& at) { std::filesystem::create_symlink(at.string() + ".elsewhere", at); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pattern = (std::filesystem::temp_directory_path() / "unilogXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path messages = std::filesystem::path(pattern) / "messages.log";
    const std::filesystem::path universal = std::filesystem::path(pattern) / "universal.log";
    c.plant(messages);
    c.plant(universal);
    setenv("AGF_MESSAGE_LOG", messages.c_str(), 1);
    setenv("AGF_UNIVERSAL_LOG", universal.c_str(), 1);
    testing::internal::CaptureStderr();
    // Three rounds, so that a notice given for each line would be counted three times instead of
    // once.
    for (int line = 0; line < 3; ++line) {
      zqlmswm("ZBNA999E", 0);
      QNAGF_insert_log("ZBNA020I", "refused", "");
    }
    // Removes the planted object itself, for the link not its target, so the next line finds the
    // path free and can create a regular file.
    std::filesystem::remove(messages);
    std::filesystem::remove(universal);
    zqlmswm("ZBNA999E", 0);
    QNAGF_insert_log("ZBNA020I", "taken", "");
    const std::string told = testing::internal::GetCapturedStderr();
    unsetenv("AGF_MESSAGE_LOG");
    unsetenv("AGF_UNIVERSAL_LOG");
    const auto count = [&](const std::string& fragment) {
      size_t found = 0;
      // Moves on by one character after each hit, so overlapping matches would count too.
      for (size_t at = told.find(fragment); at != std::string::npos; at = told.find(fragment, at + 1)) ++found;
      return found;
    };
    EXPECT_EQ(count("AGF_MESSAGE_LOG " + messages.string() + " refuses lines"), 1u) << told;
    EXPECT_EQ(count("AGF_UNIVERSAL_LOG " + universal.string() + " refuses lines"), 1u) << told;
    EXPECT_EQ(count("they go to standard error"), 1u) << told;
    EXPECT_EQ(count("they are lost"), 1u) << told;
    // The three refused message lines appear on standard error; the fourth went to the file, so a
    // count of 4 would mean it was written twice.
    EXPECT_EQ(count("ZBNA999E"), 3u) << told;
    EXPECT_EQ(count(" takes lines again"), 2u) << told;
    // "refused" is the text of the lost universal lines. The notices say "refuses", which does not
    // match it.
    EXPECT_EQ(count("refused"), 0u) << told;
    std::ifstream in(universal);
    std::string line;
    // The first line must already be "taken": refused lines are not kept back and written later.
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_NE(line.find("ZBNA020I taken"), std::string::npos) << line;
    EXPECT_TRUE(std::filesystem::exists(messages));
    std::filesystem::remove_all(pattern);
  }
}

}  // namespace
