#include "agf/universal_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

TEST(UniversalLog, AppendsOneReadableLinePerMessage) {
  std::string pattern = (std::filesystem::temp_directory_path() / "unilogXXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path log = std::filesystem::path(pattern) / "universal.log";
  unsetenv("AGF_UNIVERSAL_LOG");
  QNAGF_insert_log("ZBNA020I", "dropped: no log set", "");
  setenv("AGF_UNIVERSAL_LOG", log.c_str(), 1);
  QNAGF_insert_log("ZBNA020I", "Collection of BRK1 started.", "");
  QNAGF_insert_log("ZBNA024I", "two\nlines", nullptr);
  unsetenv("AGF_UNIVERSAL_LOG");
  std::ifstream in(log);
  std::string first, second, third;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_FALSE(std::getline(in, third));
  ASSERT_GE(first.size(), 20u);
  EXPECT_EQ(first.substr(20), "ZBNA020I Collection of BRK1 started.");
  EXPECT_EQ(second.substr(20), "ZBNA024I two lines");
  EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::remove_all(pattern);
}

}  // namespace
