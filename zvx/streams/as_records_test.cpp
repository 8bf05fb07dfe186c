// The shared operations of accounting and statistics records: date and time
// conversion, rates and counts, array formatting, call-detail distribution,
// row initialisers, the sample handles and the retention check.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "clock/clock.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/streams/as_records.h"
#include "zvx_qmvxiacct_data.h"
#include "zvx_qmvxicdet_data.h"
#include "zvx_qmvximdet_data.h"

namespace zvx {
namespace {

using testing::PCFWriter;

// Compares handles with the counter's value read beforehand, so it does not matter how many were
// taken earlier, provided the counter is still within an hour of the clock. The test ends with the
// process-wide counter wrapped to near zero, so later tests cannot expect a handle based on the
// clock.
TEST(AccountingRecordBase, FirstSampleHandleIsTheStartUpTime) {
  const uint32_t start = AGFASInfoBase::uiBaseSampleHandle;
  const auto now = static_cast<int64_t>(agf::nowSeconds());
  EXPECT_LE(static_cast<int64_t>(start), now);
  EXPECT_GT(static_cast<int64_t>(start), now - 3600);
  EXPECT_EQ(AGFASInfoBase::getNextSampleHandle(), static_cast<int32_t>(start));
  EXPECT_EQ(AGFASInfoBase::getNextSampleHandle(), static_cast<int32_t>(start + 1));
  // The largest unsigned value has all 32 bits set, which reads as -1 when signed; the next step
  // wraps to 0.
  AGFASInfoBase::uiBaseSampleHandle = UINT32_MAX;
  EXPECT_EQ(AGFASInfoBase::getNextSampleHandle(), -1);
  EXPECT_EQ(AGFASInfoBase::getNextSampleHandle(), 0) << "the counter wraps";
}

TEST(AccountingRecordBase, ConvertDateTime) {
  time_t expected = 0;
  // The function under test supplies the reference value itself, so the fields below are checked
  // one by one through localtime_r before the table relies on it.
  ASSERT_EQ(AGFASInfoBase::ConvertDateTime(expected, "2009-01-08", "10.15.30"), 1);
  struct tm local {};
  localtime_r(&expected, &local);
  EXPECT_EQ(local.tm_year, 109);
  EXPECT_EQ(local.tm_mon, 0);
  EXPECT_EQ(local.tm_mday, 8);
  EXPECT_EQ(local.tm_hour, 10);
  EXPECT_EQ(local.tm_min, 15);
  EXPECT_EQ(local.tm_sec, 30);
  // The local time of calendar fields as the calendar carries them.
  const auto localSeconds = [](int year, int month, int day, int hour, int minute, int second) {
    struct tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // A negative value lets mktime work out whether daylight saving applies, so the expectations
    // hold in whatever time zone the test runs.
    fields.tm_isdst = -1;
    return mktime(&fields);
  };
  const struct {
    const char* what;
    const char* date;
    const char* time;
    int result;
    time_t converted;
  } cases[] = {
      {"full stops", "2009-01-08", "10.15.30", 1, expected},
      {"colons", "2009-01-08", "10:15:30", 1, expected},
      // Separators are set at their positions; only the first 10 and 8 characters count.
      {"other separators", "2009/01/08", "10-15-30", 1, expected},
      {"text after the date", "2009-01-08x", "10.15.30", 1, expected},
      {"text after the time", "2009-01-08", "10.15.30x", 1, expected},
      // Numbers read as "%d"; the calendar carries what is out of range.
      {"a short time", "2009-01-08", "10.15", 1, localSeconds(2009, 1, 8, 10, 15, 0)},
      {"a sign", "2009-01-08", "+0.15.30", 1, localSeconds(2009, 1, 8, 0, 15, 30)},
      {"month 13", "2009-13-08", "10.15.30", 1, localSeconds(2010, 1, 8, 10, 15, 30)},
      {"day 0", "2009-01-00", "10.15.30", 1, localSeconds(2008, 12, 31, 10, 15, 30)},
      {"second 60", "2009-01-08", "10.15.60", 1, localSeconds(2009, 1, 8, 10, 16, 0)},
      {"empty date", "", "10.15.30", 0, 42},
      {"empty time", "2009-01-08", "", 0, 42},
      {"no date", nullptr, "10.15.30", 0, 42},
  };
  for (const auto& c : cases) {
    // 42 is a marker: the failing cases expect to find it again, which proves that a refused
    // conversion leaves the result alone.
    time_t converted = 42;
    EXPECT_EQ(AGFASInfoBase::ConvertDateTime(converted, c.date, c.time), c.result) << c.what;
    EXPECT_EQ(converted, c.converted) << c.what;
  }
}

TEST(AccountingRecordBase, IntervalIsAtLeastOneSecond) {
  const struct {
    const char* what;
    const char* endTime;
    int seconds;
  } cases[] = {{"end after start", "10.16.30", 60}, {"end at start", "10.15.30", 1}, {"end before", "10.14.00", 1}};
  // The start is fixed at 10.15.30, so the ends give differences of 60, 0 and -90 seconds; the
  // last two are raised to 1.
  for (const auto& c : cases) {
    AGFAccountStatisticsBase record;
    std::strcpy(record.startDate, "2009-01-08");
    std::strcpy(record.startTime, "10.15.30");
    std::strcpy(record.endDate, "2009-01-08");
    std::strcpy(record.endTime, c.endTime);
    EXPECT_EQ(record.MakeSecElapsed(), 1) << c.what;
    EXPECT_EQ(record.secElapsed, c.seconds) << c.what;
  }
  // With only a start date set, the start time is empty and the conversion fails; secElapsed then
  // keeps the 1 it was created with.
  AGFAccountStatisticsBase missing;
  std::strcpy(missing.startDate, "2009-01-08");
  EXPECT_EQ(missing.MakeSecElapsed(), 0);
  EXPECT_EQ(missing.secElapsed, 1);
}

TEST(AccountingRecordBase, RatesAndCounts) {
  int32_t rate = 0, count = 0;
  const int32_t threeFour[] = {3, 4};
  AGFASInfoBase::MakeIntArrayRate(rate, count, threeFour, sizeof threeFour, 60);
  EXPECT_EQ(count, 7);
  // 7 x 100 / 60 is 11.67, cut to 11 and not rounded up.
  EXPECT_EQ(rate, 11);
  const int32_t minusOne[] = {-1};
  // A value of -1 is summed like any other number here, not skipped as a column without a value:
  // -1 x 100 / 1 is -100.
  AGFASInfoBase::MakeIntArrayRate(rate, count, minusOne, sizeof minusOne, 1);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(rate, -100);

  const struct {
    const char* what;
    std::vector<int64_t> values;
    // The first case adds up to 2147483648, one more than 32 bits can hold signed, so the count
    // becomes -1; the second sits exactly on the limit and is kept.
    int32_t count;
  } counts[] = {{"above 2147483647", {2147483647, 1}, -1}, {"2147483647", {2147483647}, 2147483647}};
  for (const auto& c : counts) {
    AGFASInfoBase::MakeInt64ArrayRate(rate, count, c.values.data(), static_cast<int>(c.values.size() * 8), 100);
    EXPECT_EQ(count, c.count) << c.what;
  }
  int64_t total = 0;
  const int64_t big[] = {3000000000, 1000000000};
  // An interval of 100 cancels the factor 100, so the rate equals the total. The 64-bit total
  // stays whole, while the rate keeps the low 32 bits of 4000000000, which read as -294967296.
  AGFASInfoBase::MakeInt64ArrayRate(rate, total, big, sizeof big, 100);
  EXPECT_EQ(total, 4000000000);
  EXPECT_EQ(rate, static_cast<int32_t>(static_cast<uint32_t>(4000000000u)));

  // value x 100 is formed in 64 bits; the quotient keeps its low 32 bits.
  AGFASInfoBase::GetIntRateCount(rate, count, 30000000, 1);
  EXPECT_EQ(count, 30000000);
  // 30000000 x 100 / 1 is 3000000000, beyond the signed range, so the stored rate is -1294967296.
  // Dividing by 100 in the next call brings the quotient back into range, which shows that the
  // product itself was not cut.
  EXPECT_EQ(rate, static_cast<int32_t>(static_cast<uint32_t>(3000000000u)));
  AGFASInfoBase::GetIntRateCount(rate, count, 30000000, 100);
  EXPECT_EQ(rate, 30000000);
  // The product is -214748364800 and the quotient -30678337828, truncated towards zero; its low 32
  // bits read as -613566756.
  AGFASInfoBase::GetIntRateCount(rate, count, INT32_MIN, 7);
  EXPECT_EQ(rate, static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(INT32_MIN * 100LL / 7))));
}

// The separator is written before the next number is tried, so a cut text can end in a comma. With
// 12 and 34, size 5 has room for "12," and its terminator but not for 34, while size 6 holds
// "12,34" and the terminator exactly.
TEST(AccountingRecordBase, FormatInt64ArrayStopsAtTheFirstNumberThatDoesNotFit) {
  const struct {
    const char* what;
    int size;
    std::vector<int64_t> values;
    const char* text;
  } cases[] = {
      {"one value", 20, {1234}, "1234"},
      {"second does not fit", 5, {12, 34}, "12,"},
      {"both fit", 6, {12, 34}, "12,34"},
      {"negative", 20, {-5, 3000000000}, "-5,3000000000"},
      {"nothing fits", 3, {1234}, ""},
  };
  for (const auto& c : cases) {
    char out[32];
    // The buffer is longer than the largest size in the table and filled with a marker, so the
    // byte just after the permitted size shows whether the formatter wrote too far.
    std::memset(out, 'x', sizeof out);
    AGFASInfoBase::FormatInt64Array(out, c.size, c.values.data(), static_cast<int>(c.values.size() * 8));
    EXPECT_STREQ(out, c.text) << c.what;
    EXPECT_EQ(out[c.size], 'x') << c.what << ": nothing written past the size";
  }
  char small[8];
  const int32_t values[] = {-1, 2, 3};
  // The elements are printed as unsigned, so -1 takes ten digits and a terminator, 11 bytes in
  // all. Since the first number already fails, the smaller ones after it are not written either.
  AGFASInfoBase::FormatIntArray(small, sizeof small, values, sizeof values);
  EXPECT_STREQ(small, "") << "4294967295, does not fit 8 bytes";
  char out[40];
  AGFASInfoBase::FormatIntArray(out, sizeof out, values, sizeof values);
  EXPECT_STREQ(out, "4294967295,2,3");
}

TEST(AccountingRecordBase, MinimumMaximumAverage) {
  const int32_t sevenThree[] = {7, 3};
  EXPECT_EQ(AGFASInfoBase::GetMinValue(sevenThree, sizeof sevenThree), 3);
  EXPECT_EQ(AGFASInfoBase::GetMaxValue(sevenThree, sizeof sevenThree), 7);
  EXPECT_EQ(AGFASInfoBase::GetAvgValue(sevenThree, sizeof sevenThree), 5);
  const int32_t minusOneTwo[] = {-1, 2};
  // The sum 1 divided by 2 elements is truncated to 0.
  EXPECT_EQ(AGFASInfoBase::GetAvgValue(minusOneTwo, sizeof minusOneTwo), 0);
  // A null array gives 0 whatever size is claimed, whereas an existing array of no elements gives
  // -1 for minimum and maximum but 0 for the average. Callers can tell the first two apart, but
  // not an empty average from a real 0.
  EXPECT_EQ(AGFASInfoBase::GetMinValue(nullptr, 8), 0);
  EXPECT_EQ(AGFASInfoBase::GetMinValue(sevenThree, 0), -1);
  EXPECT_EQ(AGFASInfoBase::GetMaxValue(sevenThree, 0), -1);
  EXPECT_EQ(AGFASInfoBase::GetAvgValue(sevenThree, 0), 0);
}

TEST(AccountingRecordBase, CallDetailSpreadsObjectTypesOverTheirColumns) {
  zvx_qmvxicdet_data_t row;
  // The fill pattern and the copy taken from it let the test see that a refused call changes
  // nothing in the row.
  std::memset(&row, 0x5A, sizeof row);
  const zvx_qmvxicdet_data_t before = row;
  int32_t eight[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  // Eight elements are too few to reach the last column, which needs index 8, so the call is
  // refused as a whole instead of filling part of the row.
  EXPECT_EQ(AGFASInfoBase::BaseGetCallDetail(row, eight, sizeof eight, 50), 0);
  EXPECT_EQ(std::memcmp(&row, &before, sizeof row), 0);
  int32_t thirteen[13];
  // The value encodes the index, so a count of 104 in a column proves that it came from element 4.
  for (int i = 0; i < 13; ++i) thirteen[i] = 100 + i;
  // A negative interval is refused although the array is long enough; an interval of 0 is accepted
  // below.
  EXPECT_EQ(AGFASInfoBase::BaseGetCallDetail(row, thirteen, sizeof thirteen, -1), 0);
  ASSERT_EQ(AGFASInfoBase::BaseGetCallDetail(row, thirteen, sizeof thirteen, 0), 1);
  const int32_t counts[] = {row.q_c, row.nl_c, row.prcs_c, row.qmgr_c, row.ch_c, row.auth_c, row.list_c, row.serv_c};
  // The sequence skips 103: element 3 feeds none of these columns, and qmgr_c takes element 4.
  const int32_t expected[] = {100, 101, 102, 104, 105, 106, 107, 108};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(counts[i], expected[i]) << i;
  EXPECT_EQ(row.q_r, 10000) << "an interval of 0 counts as 1";
  EXPECT_EQ(row.qmgr_r, 10400);
  // The metric name column is outside the work of BaseGetCallDetail, so it must still hold the
  // fill pattern.
  EXPECT_EQ(row.call_metr, before.call_metr);
}

TEST(AccountingRecordBase, RowInitialisersKeepTheRequestColumns) {
  zvx_qmvxiacct_data_t row;
  // Filling the row with one letter makes the two groups visible: a column that was kept still
  // shows it, a reset one shows blanks or -1.
  std::memset(&row, 'q', sizeof row);
  row.querytype = 7;
  AGFASInfoBase::initVXIAccountingData(row);
  EXPECT_EQ(row.originnode[0], 'q');
  EXPECT_EQ(row.qmname[47], 'q');
  EXPECT_EQ(row.host_name[0], 'q');
  EXPECT_EQ(row.querytype, 7);
  EXPECT_EQ(row.samphdl, -1);
  EXPECT_EQ(row.intrvl_tm, -1);
  EXPECT_EQ(testing::Text(row.conn_name), "");
  EXPECT_EQ(row.conn_name[263], ' ');
  zvx_qmvximdet_data_t detail;
  std::memset(&detail, 'q', sizeof detail);
  detail.samptype = 2;
  AGFASInfoBase::initMessageDetailData(detail);
  EXPECT_EQ(detail.samptype, 2);
  EXPECT_EQ(detail.originnode[0], 'q');
  EXPECT_EQ(detail.samphdl, -1);
  EXPECT_EQ(detail.intst_dttm[15], ' ');
  zvx_qmvxicdet_data_t call;
  std::memset(&call, 'q', sizeof call);
  // The call-detail initialiser keeps samphdl, while the two above reset it to -1, so here the
  // handle may be set before the initialiser runs.
  call.samphdl = 9;
  AGFASInfoBase::initCallDetailData(call);
  EXPECT_EQ(call.samphdl, 9);
  EXPECT_EQ(call.serv_c, -1);
  EXPECT_EQ(call.inted_dttm[0], ' ');
}

// At each of the first two parameters a copy of the wrong type is tried as well and must leave its
// destination alone. The destinations are smaller than the data, so the integer list 1, 2, 3 fills
// only two elements, and the string of 8 letters is cut to 4 plus the terminator.
TEST(AccountingRecordBase, TypedCopiesTakeOnlyTheirTypesWithinTheirSizes) {
  PCFWriter parameters;
  parameters.integers(1, {1, 2, 3}).integers64(2, {5, 6, 7}).string(3, "ABCDEFGH   ").integer(4, 9);
  auto message = testing::NewMessage(167, parameters);
  PCFMessageIterator p(message.get());
  int32_t ints[2] = {0, 0};
  int64_t longs[2] = {0, 0};
  char text[5] = {};
  AGFASInfoBase::PCFInt64Array(p, longs, sizeof longs);
  AGFASInfoBase::PCFCopyString(text, sizeof text, p);
  AGFASInfoBase::PCFIntArray(p, ints, sizeof ints);
  EXPECT_EQ(ints[1], 2);
  EXPECT_EQ(longs[0], 0) << "an integer list is no 64-bit list";
  ++p;
  AGFASInfoBase::PCFInt64Array(p, longs, sizeof longs);
  EXPECT_EQ(longs[1], 6);
  ++p;
  AGFASInfoBase::PCFCopyString(text, sizeof text, p);
  EXPECT_STREQ(text, "ABCD");
  char wide[20] = {};
  AGFASInfoBase::PCFCopyString(wide, sizeof wide, p);
  EXPECT_STREQ(wide, "ABCDEFGH") << "padding dropped";
}

// Records with a settable creation time for the retention check.
struct Aged : AGFAccountStatisticsBase {
  // The base constructor has already stamped created with the clock, so the wanted time is
  // assigned in the body, after it.
  explicit Aged(int id, time_t made) : id(id) { created = made; }
  int id;
};

std::vector<int> ids(const AGFASBaseList& list) {
  std::vector<int> out;
  // The downcast is valid only for lists filled with Aged records, as the tests here do.
  for (AGFAccountStatisticsBase* r : list.records()) out.push_back(static_cast<Aged*>(r)->id);
  return out;
}

TEST(AccountingRecordBase, CheckKeepsTheNewestAndWhatHistoryStillNeeds) {
  const time_t now = 1000000;
  const struct {
    const char* what;
    int tableHistory;
    int readFirstTwo;
    time_t ageOfFirstTwo;
    std::vector<int> kept;
  } cases[] = {
      {"no history read", 0, 0, 0, {3, 4, 5, 6, 7}},
      {"table history, unread", 1, 0, 0, {1, 2, 3, 4, 5, 6, 7}},
      {"table history, read", 1, 1, 0, {3, 4, 5, 6, 7}},
      {"table history, 1800 seconds old", 1, 0, 1800, {1, 2, 3, 4, 5, 6, 7}},
      {"table history, older than 1800 seconds", 1, 0, 1801, {3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    AGFASBaseList list;
    for (int id = 1; id <= 7; ++id) {
      // With seven records and five to keep, only 1 and 2 are open to deletion, so just these get
      // the age and the read flag under test. The list takes ownership and frees what is left when
      // it goes out of scope.
      auto* record = new Aged(id, id <= 2 ? now - c.ageOfFirstTwo : now);
      if (id <= 2) record->hisAccess = c.readFirstTwo;
      list.append(record);
    }
    // Passing the time in makes the limit exact: at an age of 1800 seconds a record still waits
    // for its history read, and at 1801 it is dropped unread.
    list.check(5, c.tableHistory, 0, 0, now);
    EXPECT_EQ(ids(list), c.kept) << c.what;
  }
  AGFASBaseList fewer;
  for (int id = 1; id <= 3; ++id) fewer.append(new Aged(id, now));
  fewer.check(5, 0, 0, 0, now);
  EXPECT_EQ(ids(fewer), (std::vector<int>{1, 2, 3}));
  // Keeping 0 leaves no record protected by being new, and with no history read active none has a
  // reason to stay.
  fewer.check(0, 0, 0, 0, now);
  EXPECT_TRUE(ids(fewer).empty());
}

TEST(AccountingRecordBase, CanDeleteWaitsForEveryActiveHistoryRead) {
  AGFAccountStatisticsBase record;
  EXPECT_EQ(record.canDelete(0, 0, 0), 1);
  EXPECT_EQ(record.canDelete(0, 1, 0), 0);
  record.messageHis = 1;
  EXPECT_EQ(record.canDelete(0, 1, 0), 1);
  // One unmet read is enough to hold the record: the message history is done, but the call history
  // is now active and has not seen it.
  EXPECT_EQ(record.canDelete(0, 1, 1), 0);
  record.callHis = 1;
  EXPECT_EQ(record.canDelete(1, 1, 1), 0);
  record.hisAccess = 1;
  EXPECT_EQ(record.canDelete(1, 1, 1), 1);
  EXPECT_EQ(record.isOverdue(record.created + 1800), 0);
  EXPECT_EQ(record.isOverdue(record.created + 1801), 1);
}

}  // namespace
}  // namespace zvx
