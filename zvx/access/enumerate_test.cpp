/*
 * Checks the field text and the enumeration name that ZVX_Enumerate produces, through a helper
 * that fills both buffers with '#' before the call. One test runs a table of cases over the eight
 * kinds, another looks up sample entries in the six tables, and the last passes a selector and a
 * kind just past their ranges and reads the log from standard output. The helper also checks the
 * byte after the field, so an overrun by one character fails in whichever case causes it.
 */
#include "zvx/access/enumerate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace zvx {
namespace {

struct Formatted {
  std::string out;
  std::string name;
};

// outLen must stay below 300, since the byte at out[outLen] is read after the call.
Formatted enumerate(int outLen, const void* value, int valueLen, int kind, int selector, long index) {
  char out[300];
  std::memset(out, '#', sizeof out);
  char name[kEnumNameSize + 8];
  // Without a NUL written by the call, the name would not end where expected, so an empty name
  // proves that the function cleared it.
  std::memset(name, '#', sizeof name);
  ZVX_Enumerate(out, outLen, value, valueLen, kind, selector, index, name);
  EXPECT_EQ(out[outLen], '#') << "nothing written past the field";
  // The explicit length keeps any NUL inside the field in the string, so a stray terminator fails
  // the comparison. The name is read up to its NUL instead.
  return {std::string(out, outLen), name};
}

// width must be at least the text's length, or the unsigned subtraction wraps to a huge count.
std::string padded(const std::string& text, size_t width) { return text + std::string(width - text.size(), ' '); }

TEST(ZVX_Enumerate, FormatsEveryKind) {
  // 125 tells the two number formats apart: it stays "125" when the index is in the table and
  // becomes "12.5" when it is not.
  const int32_t one = 1, minusOne = -1, tenths = 125;
  const int16_t small = -2;
  const std::string name48 = padded("SYSTEM.DEAD.LETTER.QUEUE", 48);
  // The embedded NUL shows that the dotted kind goes by length, giving "a.b.", whereas the text
  // kind would stop after the "a".
  const char bytes[] = {'a', '\0', 'b', '\x01'};
  const unsigned char id[] = {0x00, 0xAB, 0x10};
  const char stamp[] = "1090108101530250";
  // The name in each row labels a failure. Rows that differ in little more than the index, such as
  // 3 and 2 in the queue table, show a hit beside a miss.
  struct Case {
    const char* name;
    int outLen;
    const void* value;
    int valueLen, kind, selector;
    long index;
    std::string out, enumName;
  } cases[] = {
      {"text into a wider field", 64, name48.data(), 48, 0, 0, 2016, padded(name48, 64), ""},
      {"text stops at its NUL", 8, "AB\0CD", 5, 0, 0, 1, padded("AB", 8), ""},
      {"text cut at the field", 4, "ABCDEF", 6, 0, 0, 1, "ABCD", ""},
      {"coded, in the table", 64, &one, 4, 1, 0, 3, padded("1", 64), "QMQ_DEF.QTYPE"},
      {"coded, not in the table", 64, &one, 4, 1, 0, 2, padded("1", 64), ""},
      {"integer", 20, &minusOne, 4, 2, 0, 3, padded("-1", 20), ""},
      {"16-bit integer", 20, &small, 2, 2, 0, 3, padded("-2", 20), ""},
      {"hex integer prints 32 bits", 12, &minusOne, 4, 3, 0, 0, padded("FFFFFFFF", 12), ""},
      {"tenths, in the table", 20, &tenths, 4, 4, 2, 15, padded("125", 20), "QMAN_DEF.PLATFORM"},
      {"tenths, not in the table", 20, &tenths, 4, 4, 2, 1, padded("12.5", 20), ""},
      {"dotted bytes", 6, bytes, 4, 5, 0, 0, padded("a.b.", 6), ""},
      {"time of day", 20, stamp, 16, 6, 0, 0, padded("10:15:30.250", 20), ""},
      {"hex bytes", 8, id, 3, 7, 0, 0, "00AB1000", ""},
      {"channel table", 30, &one, 4, 1, 1, 66, padded("1", 30), "QMCH_DEF.STATCHL"},
      {"event parameter 1010", 30, &one, 4, 1, 3, 1010, padded("1", 30), "QMEV_DET.APPLTYPE"},
      {"event parameter 1", 30, &one, 4, 1, 3, 1, padded("1", 30), "QMEV_DET.APPLTYPE"},
      {"event switch 53", 30, &one, 4, 1, 3, 53, padded("1", 30), "QMEV_DET.EVENTRPT"},
      {"longest keyword", 30, &one, 4, 1, 3, 1020, padded("1", 30), "QMEV_DET.REASONQUAL"},
      {"message detail", 30, &one, 4, 1, 4, 73, padded("1", 30), "QMMSG_DET.PARM_73"},
      {"trace detail", 30, &one, 4, 1, 5, 4119, padded("1", 30), "QM_DETD.PUTAPPL"},
      {"number cut at a short field", 5, &minusOne, 4, 2, 0, 0, "-1   ", ""},
  };
  for (const Case& c : cases) {
    const Formatted result = enumerate(c.outLen, c.value, c.valueLen, c.kind, c.selector, c.index);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.name, c.enumName) << c.name;
  }
}

// Takes two or three entries from each of the six tables and compares just the names. The value is
// 0 throughout, as the name depends on selector and index, not on the value.
TEST(ZVX_Enumerate, EveryTableEntryNamesItsKeyword) {
  const int32_t zero = 0;
  struct Table {
    int selector;
    const char* prefix;
    std::initializer_list<std::pair<long, const char*>> entries;
  } tables[] = {
      {0, "QMQ_DEF.", {{4, "USAGE"}, {29, "HARDENBO"}, {55, "CLWLUSEQ"}}},
      {1, "QMCH_DEF.", {{2, "CHLTYPE"}, {48, "NPMSPEED"}}},
      {2, "QMAN_DEF.", {{2, "AUTHOREV"}, {88, "TSTAMP"}, {145, "TRAXSTR"}}},
      {3, "QMEV_DET.", {{0, "EVENT"}, {71, "CFRECOVER"}, {1073, "BRIDGETYPE"}}},
      {4, "QMMSG_DET.", {{1, "PARM_1"}, {59, "PARM_59"}}},
      {5, "QM_DETD.", {{4001, "CALL"}, {4006, "REASNCODE"}, {4007, "PSBLCAUSE"}}},
  };
  for (const Table& table : tables)
    for (const auto& [index, keyword] : table.entries)
      EXPECT_EQ(enumerate(11, &zero, 4, 1, table.selector, index).name, std::string(table.prefix) + keyword)
          << table.selector << " " << index;
}

// Selector 6 and kind 8 are each one past the last valid number, so an off-by-one in either range
// check would show here.
TEST(ZVX_Enumerate, UnknownSelectorOrKindLogsMessage62) {
  const int32_t tenths = 125;
  ::testing::internal::CaptureStdout();
  // Kind 4 with a bad selector must not fall back to tenths, so 125 is expected and not 12.5.
  const Formatted badSelector = enumerate(12, &tenths, 4, 4, 6, 3);
  // Index 3 is in the queue table, yet no name may appear, because the kind is refused before any
  // lookup.
  const Formatted badKind = enumerate(12, &tenths, 4, 8, 0, 3);
  // Capture ends before the checks, so their own failure output still reaches the console.
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(badSelector.out, padded("125", 12)) << "stays a number";
  EXPECT_EQ(badSelector.name, "");
  EXPECT_EQ(badKind.out, std::string(12, ' '));
  EXPECT_NE(log.find("ZVXMI162E ZVX_Enumerate encountered unexpected value=6"), std::string::npos) << log;
  EXPECT_NE(log.find("ZVXMI162E ZVX_Enumerate encountered unexpected value=8"), std::string::npos) << log;
}

}  // namespace
}  // namespace zvx
