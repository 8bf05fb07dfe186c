/*
 * Checks the base services against what the C library itself reports, so the expected host facts
 * are read at run time and hold on any machine. Each test calls one service and compares the
 * returned text, number or time. The lock test is the only one that starts threads.
 */
#include "agf/bss1.h"
#include "agf/host1.h"
#include "agf/zqlreltm.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(Bss1, GetEnvGivesTheValueOrTheDefault) {
  setenv("BSS1_TEST_VARIABLE", "value", 1);
  EXPECT_STREQ(BSS1_GetEnv("BSS1_TEST_VARIABLE", "fallback"), "value");
  unsetenv("BSS1_TEST_VARIABLE");
  EXPECT_STREQ(BSS1_GetEnv("BSS1_TEST_VARIABLE", "fallback"), "fallback");
  EXPECT_EQ(BSS1_GetEnv("BSS1_TEST_VARIABLE", nullptr), nullptr);
}

TEST(Bss1, InfoGivesTheHostFacts) {
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  struct utsname names {};
  uname(&names);
  struct Case {
    int item;
    std::string expected;
  };
  // A 33-byte buffer holds 32 characters and the terminator, so a longer host name or release is
  // expected cut to 32.
  const Case cases[] = {
      {BSS1_INFO_SYSTEM_NAME, std::string(host).substr(0, 32)},
      {BSS1_INFO_OS_TYPE, names.sysname},
      {BSS1_INFO_OS_VERSION, std::string(names.release).substr(0, 32)},
  };
  for (const Case& c : cases) {
    char buffer[33];
    // Filling with 'x' makes a missing terminator show as extra characters in the comparison
    // below.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(BSS1_Info(c.item, buffer, 33), 1) << c.item;
    EXPECT_EQ(std::string(buffer), c.expected) << c.item;
  }
  char user[37] = {};
  EXPECT_EQ(BSS1_Info(BSS1_INFO_USER, user, sizeof user), 1);
  EXPECT_GT(strlen(user), 0u);

  char small[4];
  EXPECT_EQ(BSS1_Info(BSS1_INFO_OS_TYPE, small, sizeof small), 1);
  EXPECT_EQ(strlen(small), 3u) << "cut and terminated";

  char unknown[8] = "junk";
  // 3 is none of the declared items, so the call must also replace "junk" with an empty string.
  EXPECT_EQ(BSS1_Info(3, unknown, sizeof unknown), 0);
  EXPECT_STREQ(unknown, "");
  EXPECT_EQ(BSS1_Info(0, nullptr, 33), 0);
}

TEST(Bss1, ToUpperChangesLettersInPlaceUpToLengthOrNul) {
  char text[] = "abc-xyz 09";
  // The hyphen counts towards the length: five bytes are "abc-x", so "yz" stays lower case.
  BSS1_ToUpper(text, 5);
  EXPECT_STREQ(text, "ABC-Xyz 09");
  BSS1_ToUpper(text, 100);
  EXPECT_STREQ(text, "ABC-XYZ 09");
}

TEST(Bss1, LockSerialisesThreads) {
  BSS1_LOCK lock;
  ASSERT_EQ(BSS1_InitializeLock(&lock), 0);
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        BSS1_GetLock(&lock);
        // Reading and writing in separate steps lets a failing lock lose increments, leaving the
        // total below 4 * 20000.
        long seen = counter;
        counter = seen + 1;
        BSS1_ReleaseLock(&lock);
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_EQ(BSS1_DestroyLock(&lock), 0);
}

TEST(Host1, FactsAreStableTexts) {
  struct utsname names {};
  uname(&names);
  EXPECT_EQ(std::string(HOST1_GetInfo()), std::string(names.sysname) + "~" + names.release);
  EXPECT_EQ(HOST1_GetInfo(), HOST1_GetInfo());
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_STREQ(HOST1_GetLocation(), host);
  EXPECT_EQ(std::string(HOST1_GetAddress()).rfind("ip:#", 0), 0u);
}

TEST(Zqlreltm, GivesLocalBrokenDownTime) {
  time_t when = 1234567890;
  struct tm expected {};
  localtime_r(&when, &expected);
  struct tm* got = zqlreltm(when);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->tm_year, expected.tm_year);
  EXPECT_EQ(got->tm_yday, expected.tm_yday);
  EXPECT_EQ(got->tm_hour, expected.tm_hour);
  // 1234567890 leaves 30 when divided by 60.
  EXPECT_EQ(got->tm_sec, 30);
}

}  // namespace
