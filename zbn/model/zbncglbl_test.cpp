/*
 * Checks the text, dump, timer and number helpers against fixed expectations, mostly from tables
 * of cases. dumpLines captures the trace so that a memory dump can be compared line by line, and
 * addressText supplies the one part of a line that changes from run to run.
 */
#include "zbn/model/zbncglbl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "agf/ras1.h"

namespace zbn {
namespace {

TEST(FormatMessage, NullFormatFormatsAndCuts) {
  // A null format must yield a usable string of size 0, not a failed one.
  ZBN_String empty = ZBN_Format_Message(nullptr);
  EXPECT_TRUE(empty.OK());
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_TRUE(ZBN_Format_Message("%s-%d", "a", 5) == "a-5");
  std::string long5000(5000, 'x');
  ZBN_String cut = ZBN_Format_Message("%s", long5000.c_str());
  EXPECT_EQ(cut.size(), 1023u) << "the 1024-byte work buffer with its terminator";
}

TEST(GetLastError, NumberAndSystemText) {
  ZBN_String text = ZBN_GetLastError(2);
  // The system's wording is taken from strerror, so the test does not depend on it.
  EXPECT_EQ(std::string(text.getcValue()), std::string("Error 2. ") + std::strerror(2));
  errno = 13;
  ZBN_String current = ZBN_GetLastError(0);
  // rfind from position 0 tests only how the text begins.
  EXPECT_EQ(std::string(current.getcValue()).rfind("Error 13. ", 0), 0u);
}

std::vector<std::string> dumpLines(const void* address, int length, const char* title) {
  // The capture has to exist before the dump is made, since the lines are read back from it.
  agf::TraceCapture capture;
  ZBN_DumpMemory(address, length, title);
  std::vector<std::string> lines;
  for (const auto& record : capture.records()) lines.push_back(record.text);
  return lines;
}

// Must use the same format as ZBN_DumpMemory; a change there has to be made here too.
std::string addressText(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%#llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

TEST(DumpMemory, EightBytesALine) {
  const unsigned char abc[] = {0x41, 0x42, 0x43};
  auto lines = dumpLines(abc, 3, "Title");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Title");
  // Five bytes are missing from the line, so 5 * 3 = 15 blanks pad the hex column and 5 the
  // character column.
  EXPECT_EQ(lines[1], "| " + addressText(abc) + " | 41 42 43 " + std::string(15, ' ') + " | ABC" + std::string(5, ' ') + " |");
  const unsigned char nine[] = {0x52, 0x43, 0x52, 0x44, 0, 0, 0, 1, 0x7F};
  lines = dumpLines(nine, 9, nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "| " + addressText(nine) + " | 52 43 52 44 00 00 00 01  | RCRD.... |");
  // 0x7F is not printable and shows as a dot; seven missing bytes leave 7 * 3 = 21 blanks.
  EXPECT_EQ(lines[1], "| " + addressText(nine + 8) + " | 7F " + std::string(21, ' ') + " | ." + std::string(7, ' ') + " |");
  // A length of 0 still writes the title, while a null address writes nothing at all.
  EXPECT_EQ(dumpLines(abc, 0, "T").size(), 1u);
  EXPECT_TRUE(dumpLines(nullptr, 8, "T").empty());
}

TEST(Timer, ElapsedTimeBorrowsAndNeverGoesNegative) {
  struct Case {
    _TimeStamp from, to, expected;
  };
  // The cases cover a borrow, a step back within one second, a step back over seconds, a plain
  // difference and a borrow that uses up the only second: 6 - 5 - 1 = 0 s and 0 + 1000 - 999 = 1
  // ms.
  const Case cases[] = {{{10, 900}, {12, 100}, {1, 200}},
                        {{10, 100}, {10, 50}, {0, 0}},
                        {{12, 0}, {10, 500}, {0, 0}},
                        {{10, 100}, {10, 350}, {0, 250}},
                        {{5, 999}, {6, 0}, {0, 1}}};
  for (const Case& c : cases) {
    _TimeStamp d = ZBN_Timer::elapsedTime(c.from, c.to);
    EXPECT_EQ(d.seconds, c.expected.seconds) << c.from.seconds << "." << c.from.milliseconds;
    EXPECT_EQ(d.milliseconds, c.expected.milliseconds) << c.from.seconds << "." << c.from.milliseconds;
  }
  ZBN_Timer timer;
  timer.start();
  timer.stop();
  // A loose bound, so that a slow machine passes too.
  EXPECT_LT(timer.elapsedTime().seconds, 5u);
  _TimeStamp now = ZBN_Timer::nowTime();
  EXPECT_LT(now.milliseconds, 1000u);
}

TEST(Durations, MillisecondsSaturate) {
  struct Case {
    _TimeStamp duration;
    int32_t expected;
  };
  // 2147483 s and 647 ms is exactly the largest result; the case one millisecond longer must give
  // the same.
  const Case cases[] = {{{1, 250}, 1250},
                        {{2592000, 0}, 2147483647},   // 30 days
                        {{4320000, 0}, 2147483647},   // 50 days no longer wraps
                        {{2147483, 647}, 2147483647},
                        {{2147483, 648}, 2147483647},
                        {{0, 0}, 0}};
  for (const Case& c : cases) EXPECT_EQ(ZBN_DurationMilliseconds(c.duration), c.expected) << c.duration.seconds;
}

TEST(Decimal, ReadsSaturating) {
  struct Case {
    const char* text;
    int64_t expected;
  };
  // The empty text has begin equal to end and reads as 0; the long row of nines exceeds 64 bits
  // and stops at the maximum.
  const Case cases[] = {{"1234", 1234}, {"+17", 17}, {"", 0}, {"99999999999999999999999", INT64_MAX}, {"0", 0}};
  for (const Case& c : cases) EXPECT_EQ(ZBN_ReadDecimal(c.text, c.text + std::strlen(c.text)), c.expected) << c.text;
}

}  // namespace
}  // namespace zbn
