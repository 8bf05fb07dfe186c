/*
 * Checks the start-time search, the two conversions and the host facts. The parser cases pass in a
 * made-up listing and a fixed "now", so their results do not depend on the day or on running
 * processes. The logging test replaces the listing source instead, and one test runs the real ps.
 * Several tests set process-wide pointers or the error state and put them back at the end, which
 * the tests after them rely on.
 */
#include "zvx/runtime/system_facts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"

namespace zvx {
namespace {

// A fixed local moment: 2024-03-10 12:00:00.
time_t noonOfMarch10() {
  // tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024.
  struct tm at {};
  at.tm_year = 124;
  at.tm_mon = 2;
  at.tm_mday = 10;
  at.tm_hour = 12;
  at.tm_isdst = -1;
  return mktime(&at);
}

// Lays out the eight columns of ps -ef, with stime fifth and the command from the eighth on. The
// parser counts columns, so one added or dropped here would break every case.
std::string psLine(const char* stime, const char* command) {
  return std::string("vxm       4711     1  0 ") + stime + " ?        00:00:01 " + command + "\n";
}

TEST(StartTime, ColumnsOfTheProcessList) {
  // Holds quotes, semicolons and blanks, so it matches only when the name is compared as plain
  // text up to the end of the line.
  const std::string shellName = "QM'; touch /tmp/zvx_pwned; echo '";
  const struct {
    const char* name;
    std::string listing;
    const char* manager;
    int rc;
    const char* date;
    const char* time;
  } cases[] = {
      {"today", psLine("09:15:02", "/opt/vxm/bin/avxzxma0 -m QM1"), "QM1", 0, "20240310", "09150200"},
      {"later today means yesterday", psLine("13:05:00", "/opt/vxm/bin/avxzxma0 -m QM1"), "QM1", 0, "20240309",
       "13050000"},
      {"month and day", psLine("Feb27", "/opt/vxm/bin/avxzxma0 -m QM1"), "QM1", 0, "20240227", "00000000"},
      {"month after today is last year", psLine("Nov02", "/opt/vxm/bin/avxzxma0 -m QM1"), "QM1", 0, "20231102",
       "00000000"},
      {"not running", psLine("09:15:02", "/opt/vxm/bin/other -m QM1"), "QM1", 8, "", ""},
      {"other manager", psLine("09:15:02", "/opt/vxm/bin/avxzxma0 -m QM2"), "QM1", 8, "", ""},
      {"first matching line", psLine("08:00:00", "grep QM1") + psLine("07:00:00", "avxzxma0 -m QM1"), "QM1", 0,
       "20240310", "07000000"},
      {"shell characters stay text", psLine("10:00:00", ("avxzxma0 -m " + shellName).c_str()), shellName.c_str(),
       0, "20240310", "10000000"},
      {"empty listing", "", "QM1", 8, "", ""},
      {"hours and minutes today", psLine("09:15", "/opt/vxm/bin/avxzxma0 -m QM1"), "QM1", 0, "20240310",
       "09150000"},
      {"hours and minutes later is yesterday", psLine("23:59", "avxzxma0 -m QM1"), "QM1", 0, "20240309",
       "23590000"},
      {"year only", psLine("2022", "avxzxma0 -m QM1"), "QM1", 0, "20220101", "00000000"},
      {"bad time", psLine("09:15x", "avxzxma0 -m QM1"), "QM1", 8, "", ""},
      // The month name, then the day as a decimal number; times as "%d:%d:%d".
      {"text after the day", psLine("Feb27x", "avxzxma0 -m QM1"), "QM1", 0, "20240227", "00000000"},
      {"a day the month lacks moves on", psLine("Feb30", "avxzxma0 -m QM1"), "QM1", 0, "20240301", "00000000"},
      {"one-digit hour", psLine("9:15", "avxzxma0 -m QM1"), "QM1", 0, "20240310", "09150000"},
      {"hour 24", psLine("24:00", "avxzxma0 -m QM1"), "QM1", 8, "", ""},
      {"second 61", psLine("09:15:61", "avxzxma0 -m QM1"), "QM1", 8, "", ""},
      {"junk after the seconds", psLine("09:15:02x", "avxzxma0 -m QM1"), "QM1", 8, "", ""},
      {"name is part of another name", psLine("09:15", "avxzxma0 -m TQM1"), "QM1", 8, "", ""},
      {"name begins another name", psLine("09:15", "avxzxma0 -m QM10"), "QM1", 8, "", ""},
      {"name elsewhere on the line", psLine("09:15", "avxzxma0 -m QM2 QM1"), "QM1", 8, "", ""},
      {"other program with the name", psLine("09:15", "/bin/tail -m QM1 avxzxma0"), "QM1", 8, "", ""},
      {"further arguments", psLine("09:15", "avxzxma0 -m QM1 -x"), "QM1", 0, "20240310", "09150000"},
  };
  for (const auto& c : cases) {
    // Starting from "x" makes the failing cases prove that the parser empties both buffers instead
    // of leaving them alone.
    char date[9] = "x";
    char time[9] = "x";
    EXPECT_EQ(ParseVXMStartColumn(c.listing, c.manager, noonOfMarch10(), date, time), c.rc) << c.name;
    EXPECT_STREQ(date, c.date) << c.name;
    EXPECT_STREQ(time, c.time) << c.name;
  }
}

int gSearches = 0;
// Returns 0, a listing read without trouble, so that the failure comes from the parser finding no
// matching line: code 8, not 1 or 2.
int notRunningListing(std::string& listing) {
  ++gSearches;
  listing = psLine("09:00:00", "some other program");
  return 0;
}

// Depends on no earlier search having succeeded in this process, because a filled start-time cache
// would answer without calling the listing source. The table test above calls the parser directly
// and leaves the cache empty.
TEST(StartTime, NotRunningLogsMessage15AndSearchesAgainNextTime) {
  Log log;
  Logger = &log;
  SetProcessListingSource(notRunningListing);
  char name[49] = " ";
  char date[9];
  char time[9];
  ::testing::internal::CaptureStderr();
  GetVXMStartDateTime(name, date, time);
  // The second call must search again, which brings gSearches to 2: a failed search is not cached.
  // By now the name buffer already holds "Default".
  GetVXMStartDateTime(name, date, time);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::HasSubstr(
                       "ZVXMI115E Start time for QMgr Default not available, because the QMgr is not started. RC=0X8"));
  EXPECT_STREQ(name, "Default");
  EXPECT_STREQ(date, "");
  EXPECT_STREQ(time, "");
  EXPECT_EQ(gSearches, 2);
  // The globals go back before the test ends, since Logger points to a local object.
  SetProcessListingSource(nullptr);
  Logger = nullptr;
}

TEST(StartTime, RealProcessListingRuns) {
  std::string listing;
  EXPECT_EQ(ReadProcessListing(listing), 0);
  // PID is a column title in the heading of ps -ef, so it is there whatever processes run.
  EXPECT_THAT(listing, ::testing::HasSubstr("PID"));
}

TEST(Translate, IntegersFollowTheEncoding) {
  const struct {
    long encoding;
    // The low four bits decide: 546 leaves 2, this machine's order, and 0 is taken as native,
    // while 273 and 1 both leave 1 and reverse the bytes.
    int32_t expected;
  } cases[] = {{546, 0x01020304}, {0, 0x01020304}, {273, 0x04030201}, {1, 0x04030201}};
  for (const auto& c : cases) {
    int32_t value = 0x01020304;
    Translate(value, c.encoding);
    EXPECT_EQ(value, c.expected) << c.encoding;
  }
}

TEST(Translate, TextByCodePage) {
  MAGFExceptionHandler* handler = MAGFExceptionHandler::Get();
  handler->Remove();
  // The third byte, 0x40, has no entry of its own in the table and becomes 0x20 through the
  // default fill.
  const unsigned char input[] = {0xC1, 0x81, 0x40, 0xF1};
  char text[4];
  std::memcpy(text, input, 4);
  Translate(text, 4, 500);
  EXPECT_EQ(std::string(text, 4), std::string("\x41\x61\x20\x31", 4));
  std::memcpy(text, input, 4);
  Translate(text, 4, 819);
  EXPECT_EQ(std::memcmp(text, input, 4), 0);
  // 1208 is in neither code page list, so the bytes stay as they were and a translation error is
  // recorded.
  Translate(text, 4, 1208);
  EXPECT_EQ(std::memcmp(text, input, 4), 0);
  // An ASSERT, because the cast below is valid only when the current error is of this type.
  ASSERT_EQ(handler->GetExpType(), ExpTranslation);
  EXPECT_EQ(static_cast<MessageTranException*>(handler->GetCurExp())->ccsid(), 1208);
  handler->Remove();
}

TEST(SystemFacts, SystemNameFromHostOrAgent) {
  char host[65];
  GetHostName(host);
  char name[49];
  GetSystemName(name, sizeof name);
  // A buffer of 49 characters holds 48 and the terminator, so a longer host name is expected to be
  // cut.
  EXPECT_EQ(std::string(name), std::string(host).substr(0, 48));
  char tiny[4];
  GetSystemName(tiny, sizeof tiny);
  EXPECT_EQ(std::string(tiny), std::string(host).substr(0, 3));

  AGFBaseContainer config;
  config.SetManagers.push_back(new AGFCISetManager);
  config.SetManagers.front()->Remote = 1;
  std::strcpy(config.AgentName, "AGENT7");
  pAGFBaseContainer = &config;
  GetSystemName(name, sizeof name);
  EXPECT_STREQ(name, "AGENT7");
  // Cleared because config is local and the pointer would outlive it.
  pAGFBaseContainer = nullptr;

  long platform = 0;
  GetVXMPlatform(&platform);
  EXPECT_EQ(platform, 1004);
  EXPECT_EQ(GetVXMgrType(), 76);
}

}  // namespace
}  // namespace zvx
