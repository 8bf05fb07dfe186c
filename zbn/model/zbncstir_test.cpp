/*
 * Checks the statistics record through its public calls and through the raw bytes it stores.
 * Several tests write a record into a 168-byte buffer, change or inspect bytes at fixed offsets,
 * and read it back, which reaches states that updates alone would take too long to build. The
 * offsets 40, 64, 96 and 128 are the decimal fields for count, size, elapsed and queued sums, so a
 * change of layout must be carried into these tests. Time checks compare collection times with
 * each other or with a lower bound, because the clock is real.
 */
#include "zbn/model/zbncstir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zbn/model/zbncbyte.h"

namespace zbn {
namespace {

TEST(Statistics, EmptyRecordBytes) {
  ZBN_STIR record(1);
  EXPECT_TRUE(record.isEmpty());
  EXPECT_EQ(record.size(), 168);
  // The 0xEE filling proves that put writes every byte: the 128 bytes after the 40-byte header
  // must all turn to zero.
  std::vector<unsigned char> place(168, 0xEE);
  EXPECT_EQ(record.put(place.data()), place.data() + 168);
  EXPECT_EQ(std::memcmp(place.data(), "RCRD", 4), 0);
  EXPECT_EQ(std::vector<unsigned char>(place.begin() + 40, place.end()), std::vector<unsigned char>(128, 0));
}

TEST(Statistics, UpdateSequence) {
  ZBN_STIR record(1);
  // The queued time comes first, the elapsed time second; 1 second and 250 milliseconds make 1250.
  EXPECT_EQ(record.updateStatistics({0, 0}, {1, 250}, 1000).getCode(), 0);
  EXPECT_EQ(record.getMessageCount(), 1);
  EXPECT_EQ(record.getSumSize(), 1000);
  EXPECT_EQ(record.getSumElapsedTime(), 1250);
  EXPECT_EQ(record.getSumQueuedTime(), 0);
  EXPECT_EQ(record.getMaxSize(), 1000);
  EXPECT_EQ(record.getMinSize(), 1000);
  EXPECT_EQ(record.getMaxElapsedTime(), 1250);
  EXPECT_EQ(record.getMinElapsedTime(), 1250);
  // Equality holds because an update reads the clock once and uses that value for both times.
  EXPECT_EQ(record.getfirstCollection(), record.getlastCollection());
  // The bound is 1970 counted from 1901: 69 years with 17 leap days are 25202 days of 86400
  // seconds. A clock counting from 1970 would still lie below it today.
  EXPECT_GT(record.getfirstCollection(), 2177452800u) << "seconds since 1901";
  uint32_t first = record.getfirstCollection();
  record.updateStatistics({0, 0}, {0, 5}, 10);
  EXPECT_EQ(record.getMaxSize(), 1000);
  EXPECT_EQ(record.getMinSize(), 10);
  EXPECT_EQ(record.getMinElapsedTime(), 5);
  EXPECT_EQ(record.getSumSize(), 1010);
  EXPECT_EQ(record.getSumElapsedTime(), 1255);
  EXPECT_EQ(record.getfirstCollection(), first);
}

TEST(Statistics, LongDurationsSaturate) {
  struct Case {
    const char* name;
    _TimeStamp elapsed;
  };
  // 30 days are 2592000000 ms, beyond a signed 32-bit value. 50 days are 4320000000 ms, beyond an
  // unsigned one too, where a wrap would leave the plausible value 25032704.
  const Case cases[] = {{"30 days", {2592000, 0}}, {"50 days", {4320000, 0}}};
  for (const Case& c : cases) {
    ZBN_STIR record(0);
    record.updateStatistics({0, 0}, c.elapsed, 1);
    EXPECT_EQ(record.getMaxElapsedTime(), 2147483647) << c.name;
  }
}

TEST(Statistics, CountStopsAtItsMaximum) {
  // The count reaches the maximum through a stored record.
  ZBN_STIR record(0);
  std::vector<unsigned char> place(168);
  record.put(place.data());
  // The empty record left zero bytes in the count field, so the ten digits are already terminated.
  // One more message reaches the maximum and the next is refused.
  std::memcpy(place.data() + 40, "2147483646", 10);
  record.get(place.data());
  EXPECT_EQ(record.getMessageCount(), 2147483646);
  EXPECT_EQ(record.updateStatistics({0, 0}, {0, 1}, 1).getCode(), 0);
  EXPECT_EQ(record.getMessageCount(), 2147483647);
  // The sum is kept to show that the refused message adds nothing, not even its size.
  int64_t sum = record.getSumSize();
  EXPECT_TRUE(record.updateStatistics({0, 0}, {0, 1}, 1) == ZBN_RC_COUNTER_MAX);
  EXPECT_EQ(record.getMessageCount(), 2147483647);
  EXPECT_EQ(record.getSumSize(), sum);
}

// Sums read from a segment may hold anything: a sum at the limit stays there
// instead of overflowing, in an update and in an addition.
TEST(Statistics, SumsFromTheSegmentSaturate) {
  struct Case {
    const char* name;
    const char* text;  // the stored sum of sizes (24 bytes at offset 64)
    int size;
    int64_t expected;
  };
  const int64_t kMax = INT64_MAX;
  const int64_t kMin = INT64_MIN;
  const Case cases[] = {
      {"largest sum", "9223372036854775807", 10, kMax},
      {"digits beyond 64 bits", "999999999999999999999999", 10, kMax},
      {"bytes below '0'", "\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01", -10,
       kMin},
  };
  for (const Case& c : cases) {
    ZBN_STIR record(0);
    std::vector<unsigned char> place(168);
    // This update gives the record a first collection time. Without it the additions below would
    // skip the record as empty and the total would stay 0.
    record.updateStatistics({0, 0}, {0, 1}, 1);
    record.put(place.data());
    std::memset(place.data() + 64, 0, 24);
    // The 24-digit text fills the field and leaves no zero byte, which covers reading up to the
    // field's end.
    std::memcpy(place.data() + 64, c.text, std::min<size_t>(24, std::strlen(c.text)));
    record.get(place.data());
    EXPECT_EQ(record.updateStatistics({0, 0}, {0, 1}, c.size).getCode(), 0) << c.name;
    EXPECT_EQ(record.getSumSize(), c.expected) << c.name;
    ZBN_STIR total(0);
    total += record;
    // The first addition brings the total to the limit and this one would overflow: the sum must
    // stay where it is.
    total += record;
    EXPECT_EQ(total.getSumSize(), c.expected) << c.name;
  }
}

TEST(Statistics, DecimalFields) {
  char field[24] = {};
  ZBN_STIR::convertLLongToString(1234, field);
  char expected[24] = {'1', '2', '3', '4'};
  // Comparing all 24 bytes also shows that nothing is written after the four digits.
  EXPECT_EQ(std::memcmp(field, expected, 24), 0);
  char none[24] = {};
  ZBN_STIR::convertLLongToString(-5, none);
  EXPECT_EQ(std::memcmp(none, std::vector<char>(24, 0).data(), 24), 0);
  // Starting from -1 makes sure that the conversion really stores its result.
  long long value = -1;
  const char plus[] = "+17";
  ZBN_STIR::convertStringToLLong(plus, plus + 3, value);
  EXPECT_EQ(value, 17);
  // Equal pointers make an empty range, which reads as 0.
  ZBN_STIR::convertStringToLLong(none, none, value);
  EXPECT_EQ(value, 0);
}

TEST(Statistics, RoundTripWithOffsets) {
  ZBN_STIR record(1);
  // The two messages differ in every value, so swapped fields would show: queued 2000 + 3 = 2003,
  // elapsed 1250 + 5 = 1255, sizes 1000 + 10 = 1010.
  record.updateStatistics({2, 0}, {1, 250}, 1000);
  record.updateStatistics({0, 3}, {0, 5}, 10);
  std::vector<unsigned char> place(168);
  record.put(place.data());
  // Building the string from a pointer relies on the zero bytes that follow the digits in the
  // field.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(place.data() + 40)), "2");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(place.data() + 64)), "1010");
  EXPECT_EQ(getI32(place.data() + 88), 1000);
  EXPECT_EQ(getI32(place.data() + 92), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(place.data() + 96)), "1255");
  EXPECT_EQ(getI32(place.data() + 120), 1250);
  EXPECT_EQ(getI32(place.data() + 124), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(place.data() + 128)), "2003");
  EXPECT_EQ(getI32(place.data() + 152), 2000);
  EXPECT_EQ(getI32(place.data() + 156), 3);
  EXPECT_EQ(getU32(place.data() + 160), record.getfirstCollection());
  EXPECT_EQ(getU32(place.data() + 164), record.getlastCollection());
  ZBN_STIR back(0);
  EXPECT_EQ(back.get(place.data(), place.data() + 168), place.data() + 168);
  EXPECT_EQ(back.getSumQueuedTime(), 2003);
  EXPECT_EQ(back.getMinQueuedTime(), 3);
  // One byte less than the record needs must be refused as a whole.
  EXPECT_EQ(back.get(place.data(), place.data() + 167), nullptr);
}

TEST(Statistics, AdditionAndAssignment) {
  ZBN_STIR a(0), b(0), empty(0);
  a.updateStatistics({0, 0}, {0, 10}, 100);
  b.updateStatistics({0, 0}, {0, 20}, 5);
  ZBN_STIR before = a;
  a += empty;
  EXPECT_EQ(a.getSumSize(), before.getSumSize());
  ZBN_STIR sum(0);
  // Adding to an empty sum takes over a's values, including its minimum of 100; b then lowers the
  // minimum to 5 and raises the elapsed maximum to 20.
  sum += a;
  EXPECT_EQ(sum.getSumSize(), 100);
  EXPECT_EQ(sum.getfirstCollection(), a.getfirstCollection());
  sum += b;
  EXPECT_EQ(sum.getMessageCount(), 2);
  EXPECT_EQ(sum.getMinSize(), 5);
  EXPECT_EQ(sum.getMaxElapsedTime(), 20);
  EXPECT_EQ(sum.getlastCollection(), std::max(a.getlastCollection(), b.getlastCollection()));
  ZBN_STIR stamped(1);
  // An empty source still replaces everything: the old totals go and the header is copied.
  sum = stamped;
  EXPECT_TRUE(sum.isEmpty());
  EXPECT_EQ(sum.getMessageCount(), 0);
  EXPECT_EQ(std::memcmp(sum.getRecordId(), stamped.getRecordId(), 16), 0) << "the source's header";
}

TEST(Statistics, PrintOfAnEmptyRecord) {
  ZBN_STIR record(0);
  agf::TraceCapture trace;
  record.print();
  std::string text = trace.text();
  EXPECT_NE(text.find("First Collection    : n/a"), std::string::npos);
  EXPECT_NE(text.find("Last Collection     : n/a"), std::string::npos);
  EXPECT_NE(text.find("Message Count       : 0"), std::string::npos);
  // The value is right-aligned in 12 places, so eleven blanks precede the 0, after the one behind
  // the colon.
  EXPECT_NE(text.find("Min queued time     :            0"), std::string::npos);
}

}  // namespace
}  // namespace zbn
