/*
 * Checks the text helpers, the host and origin names, and what registration collects. The setters
 * write one process-wide record that has no reset, so values set by one test are still there for
 * later tests in the same process. The tests that set environment variables unset them before they
 * end.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <ctime>

#include "agf/agf.h"
#include "agf/framework_internal.h"

namespace {

TEST(CopyUnpad, CopiesWithoutTrailingBlanks) {
  const struct {
    const char* name;
    const char* source;
    int maximum;
    const char* expected;
  } cases[] = {
      {"blank padded", "QM1     ", 8, "QM1"},
      {"cut at the maximum", "QUEUE.NAME", 5, "QUEUE"},
      {"stops at a NUL", "AB\0CD", 5, "AB"},
      {"inner blanks stay", "A B  ", 5, "A B"},
      {"all blanks", "    ", 4, ""},
      {"nothing", "ABC", 0, ""},
  };
  for (const auto& c : cases) {
    char destination[16];
    // Filled with 'x' so that a missing terminator shows as extra characters in the comparison.
    std::memset(destination, 'x', sizeof destination);
    AGF_CopyUnpad(destination, c.source, c.maximum);
    EXPECT_STREQ(destination, c.expected) << c.name;
  }
  // A null source must still replace the old text with an empty one.
  char destination[4] = "xyz";
  AGF_CopyUnpad(destination, nullptr, 3);
  EXPECT_STREQ(destination, "");
}

TEST(GenerateTimeStamp, WritesSixteenCharactersOfTheLocalTime) {
  char buffer[17];
  // The 17th byte is a sentinel: it must still be '#' after the call.
  std::memset(buffer, '#', sizeof buffer);
  const time_t before = time(nullptr);
  AGF_GenerateTimeStamp(buffer, 0);
  EXPECT_EQ(buffer[16], '#');  // unterminated
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(buffer[i] >= '0' && buffer[i] <= '9') << i;
  struct tm local{};
  localtime_r(&before, &local);
  char expected[32];
  // The leading 1 holds for the years 2000 to 2099. Only the date is compared, since the time of
  // day moves on between the two clock readings.
  std::snprintf(expected, sizeof expected, "1%02d%02d%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday);
  EXPECT_EQ(std::string(buffer, 7), std::string(expected, 7));  // the date (a test at midnight may see the next day)
}

TEST(Originnode, IsTheHostNameSetOrTheJoinedIdentity) {
  // The joined form has to be checked before AGF_SetHostname is called, because no call clears a
  // host name once it is set.
  AGF_SetSubsystemId("QM1");
  AGF_SetNodeType("VX");
  setenv("QNAGF_HOSTNAME", "box", 1);
  EXPECT_STREQ(AGF_GetOriginnode(), "QM1:box:VX");
  EXPECT_STREQ(AGF_GetHostname(), "box");
  AGF_SetHostname("QM1::VX");
  EXPECT_STREQ(AGF_GetOriginnode(), "QM1::VX");
  unsetenv("QNAGF_HOSTNAME");
  char host[33];
  DetermineLocalHost(host, sizeof host);
  EXPECT_GT(std::strlen(host), 0u);
  // Holds only when the test process is started without AGF_HUB_SERVER, or with it empty.
  EXPECT_EQ(AGF_GetCurrentHSV(), nullptr);
}

TEST(Registration, KeepsEveryAffinityAndTheCurrency) {
  AGF_SetAffinity("FIRST");
  AGF_SetAffinity("SECOND");
  EXPECT_STREQ(RemoteManagerProductAffinity(), "SECOND");
  AGF_SetCurrency(2, 100);
  const agf::wire::AgentInfo info = agf::registeredAgentInfo();
  ASSERT_GE(info.affinities.size(), 2u);
  // Counted from the end, since affinities set earlier in the process stay in front of these two.
  EXPECT_EQ(info.affinities[info.affinities.size() - 2], "FIRST");
  EXPECT_EQ(info.affinities.back(), "SECOND");
  EXPECT_TRUE(info.currencySet);
  EXPECT_EQ(info.currencyVersion, 2);
  EXPECT_EQ(info.currencyInterval, 100);
}

TEST(Registration, HubServerComesFromTheSetting) {
  unsetenv("AGF_HUB_SERVER");
  EXPECT_EQ(AGF_GetCurrentHSV(), nullptr);
  setenv("AGF_HUB_SERVER", "HUB1", 1);
  EXPECT_STREQ(AGF_GetCurrentHSV(), "HUB1");
  unsetenv("AGF_HUB_SERVER");
}

TEST(Registration, InternationalizedTextsUnlessTheSettingSaysNo) {
  const struct {
    const char* value;  // null: unset
    int expected;
  } cases[] = {{nullptr, 1}, {"0", 0}, {"1", 1}, {"", 1}, {"no", 1}, {"00", 1}};
  // Only the exact text "0" turns the setting off: "00", "no" and an empty value all leave it at
  // 1.
  for (const auto& c : cases) {
    if (c.value == nullptr) {
      unsetenv("AGF_I18N");
    } else {
      setenv("AGF_I18N", c.value, 1);
    }
    EXPECT_EQ(AGF_IsInternationalizedHSV(), c.expected) << (c.value ? c.value : "unset");
  }
  unsetenv("AGF_I18N");
}

}  // namespace
