// The publish/subscribe statistics samples: intervals from the time stamps,
// rates against the previous sample or the same-named entry, and the
// columns of the four tables.
#include "zbn/broker/pubsub_statistics_samples.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zbn/runtime/testing/message_capture.h"
#include "zbn/broker/testing/pubsub_publication.h"
#include "zbn/broker/testing/statistics_publication.h"
#include "zbn/broker/pubsub_statistics.h"
#include "zbn_zbntpsmg_data.h"
#include "zbn_zbntpsms_data.h"
#include "zbn_zbntpsmt_data.h"
#include "zbn_zbntpsst_data.h"

namespace zbn {
namespace {

using testing::multicastBody;
using testing::ParsedPublication;
using testing::statisticsBody;

// The column is a fixed-width field with no end mark, so its width has to be passed. Trailing
// blanks are cut: a column of blanks makes find_last_not_of return npos, npos + 1 wraps to 0, and
// the result is the empty string.
std::string text(const char* column, size_t width) {
  std::string s(column, width);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Posts one publication into a new sample of the given kind, with no collector. The parsed
// document ends with this call, so what the tests read afterwards has to be held by the sample
// itself. Pass nullptr as previous for the first sample of a series.
template <typename Sample>
std::unique_ptr<Sample> read(const std::string& body, const Sample* previous) {
  ParsedPublication parsed(body);
  auto sample = std::make_unique<Sample>();
  sample->postSample(parsed.document(), nullptr, previous);
  return sample;
}

// The expected rate is (c - p) * 100000 / t, rounded to the nearest whole number: 1 over 60000 ms
// is 1.67 and gives 2, 1 over 70000 ms is 1.43 and gives 1. 100000 * 100000 needs more than 32
// bits before the division, yet its rate of 10000000 fits. 4000000000 over a second would be
// 400000000000, so the largest 32-bit value is returned instead.
TEST(PubSubRate, TheRulesOfTheRate) {
  struct Case {
    const char* what;
    uint32_t c, p, t, rate;
  } cases[] = {
      {"unchanged", 5, 5, 60000, 0},
      {"no interval", 9, 5, 0, 0},
      {"+120 over a minute", 120, 0, 60000, 200},
      {"+1 over a minute rounds up", 1, 0, 60000, 2},
      {"+1 over 70 seconds rounds down", 1, 0, 70000, 1},
      {"product beyond 32 bits", 4000000000u, 0, 1000, 0xFFFFFFFFu},
      {"product beyond 32 bits that fits", 100000, 0, 1000, 10000000},
      {"a fall after a restart", 3, 900, 60000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ZBN_PubSubRate(c.c, c.p, c.t), c.rate) << c.what;
}

class PubSubSamples : public ::testing::Test {
 protected:
  // Being a fixture member, the capture exists before a test body posts its first sample, and each
  // test starts with a new one.
  testing::MessageCapture capture_;
};

TEST_F(PubSubSamples, StatisticsRowsWithIntervalAndRates) {
  auto first = read<PubSubSample>(statisticsBody("A", "2026-12-14 10:00:00", 0), nullptr);
  zbn_zbntpsst_data_t row;
  // The same row is filled twice in this test, first from the first sample and then from the
  // second, so the later checks also show that old values are overwritten.
  std::memset(&row, 0, sizeof row);
  first->setDataInRow(&row);
  EXPECT_EQ(row.int_time, 0);
  EXPECT_EQ(row.cmsentr, 0);
  // The column is 126 for the year 2026, then month, day, hour, minute and second in two digits
  // each, then three zeros: 16 characters with no separators.
  EXPECT_EQ(text(row.timestamp, sizeof row.timestamp), "1261214100000000");
  const std::string neighbour = "bytesQueued=\"1\" msgsSent=\"2\" bytesSent=\"3\" bytesCutThru=\"4\" "
                                "msgsReceived=\"5\" bytesReceived=\"6\" msgsDropped=\"7\" bytesDropped=\"8\" "
                                "disconnectMsgsDropped=\"9\" disconnectBytesDropped=\"10\"";
  // The client count goes from 0 to 120 over 60000 ms, which is 200 hundredths, or 2 messages a
  // second. The neighbour counters are ten different values, so two columns written in the wrong
  // order cannot pass.
  auto second = read<PubSubSample>(statisticsBody("A", "2026-12-14 10:01:00.750", 120, neighbour), first.get());
  second->setDataInRow(&row);
  EXPECT_EQ(row.int_time, 60000) << "fractional seconds are cut";
  EXPECT_EQ(row.clientcnt, 2);
  EXPECT_EQ(row.neighcnt, 1);
  EXPECT_EQ(row.subsccnt, 7);
  EXPECT_EQ(row.cmsent, 120);
  EXPECT_EQ(row.cmsentr, 200);
  EXPECT_EQ(row.cbsentr, 0);
  // The columns are listed in the order of Block::counter, so a failing index names the counter.
  const int32_t neighbours[] = {row.nbqueued, row.nmsent, row.nbsent, row.nbthru,    row.nmrecvd,
                                row.nbrecvd,  row.nmdrop, row.nbdrop, row.nmdiscdrp, row.nbdiscdrp};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(neighbours[i], i + 1) << "neighbour counter " << i;
  // There are nine rates for ten counters because the queued bytes have none. Rate i therefore
  // belongs to counter i + 1, and the first one is for the messages sent.
  const int32_t rates[] = {row.nmsentr, row.nbsentr,  row.nbthrur,    row.nmrecvdr,  row.nbrecvdr,
                           row.nmdropr, row.nbdropr, row.nmdiscdrpr, row.nbdiscdrpr};
  // Counts 2 to 10 over 60 seconds, in hundredths per second, halves up:
  // 3.33, 5, 6.67, 8.33, 10, 11.67, 13.33, 15, 16.67.
  const int32_t expectedRates[] = {3, 5, 7, 8, 10, 12, 13, 15, 17};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(rates[i], expectedRates[i]) << "neighbour rate " << i;
  // The previous stamp lost its .750 when it was cut to 19 characters, so both stamps read
  // 10:01:00. The count rises from 120 to 500, but with interval 0 the rate stays 0.
  auto same = read<PubSubSample>(statisticsBody("A", "2026-12-14 10:01:00", 500), second.get());
  EXPECT_EQ(same->interval(), 0u) << "a stamp not later gives interval 0";
  EXPECT_EQ(same->clientRate[0], 0u);
}

TEST_F(PubSubSamples, SummaryRows) {
  const std::string topic = "<Topic msgsSent=\"%\" bytesSent=\"1000\" queueDepth=\"4\" bytesResent=\"0\"/>";
  // Fills the stamp and the sent count into a copy of the template, so two publications differ in
  // nothing else and the other rates must come out as 0.
  auto body = [&](const char* stamp, const char* sent) {
    std::string t = topic;
    t.replace(t.find('%'), 1, sent);
    return multicastBody("A", stamp, t);
  };
  auto first = read<SummarySample>(body("2026-12-14 10:00:00", "1"), nullptr);
  auto second = read<SummarySample>(body("2026-12-14 10:01:10", "2"), first.get());
  zbn_zbntpsms_data_t row;
  // The row is not cleared beforehand, so the columns checked below must be written by
  // setDataInRow itself. One more message over 70000 ms is 1.43 hundredths, stored as 1.
  second->setDataInRow(&row);
  EXPECT_EQ(text(row.timestamp, sizeof row.timestamp), "1261214100110000");
  EXPECT_EQ(row.msent, 2);
  EXPECT_EQ(row.bsent, 1000);
  EXPECT_EQ(row.bqueued, 4);
  EXPECT_EQ(row.bresent, 0);
  EXPECT_EQ(row.int_time, 70000);
  EXPECT_EQ(row.msentr, 1);
  EXPECT_EQ(row.bsentr, 0);
  EXPECT_EQ(row.bresentr, 0);
}

// Both stamps (the execution group's "timeStamp" and the multicast
// statistics' "timestamp") are kept in 19 characters and read by position:
// the date from character 1, the time from character 12, the characters
// between the fields not looked at. A stamp whose date or time does not give
// its numbers gives the all-zero time column and interval 0.
TEST_F(PubSubSamples, StampsAreReadByPosition) {
  // Some cases keep a pointer into this string, so it must outlive the table and stay unchanged.
  const std::string zeros(16, '0');
  struct Case {
    const char* stamp;
    const char* column;
    uint32_t interval;
  } cases[] = {
      {"2026-12-14 10:01:00", "1261214100100000", 60000},
      {"2026-12-14 10:01:00.5", "1261214100100000", 60000},
      {"2026-12-14 10:01:00.123456789", "1261214100100000", 60000},
      {"2026-12-14X10:01:00", "1261214100100000", 60000},
      {"2026-12-14T10:01:00", "1261214100100000", 60000},
      {"2026-12-14 10:01:00junk", "1261214100100000", 60000},
      {"2026-12-14 10:01:00.123456789012345678901234567890", "1261214100100000", 60000},
      {"2026-12-14 10:0x:00", zeros.c_str(), 0},
      {"2026-12-14 10:01", zeros.c_str(), 0},
      {"junk", zeros.c_str(), 0},
  };
  // Both previous samples carry 10:00:00, so a readable 10:01:00 gives 60000 ms. An interval of 0
  // in this test comes from the unreadable new stamp, not from a missing previous sample.
  auto first = read<PubSubSample>(statisticsBody("A", "2026-12-14 10:00:00", 0), nullptr);
  auto firstSummary = read<SummarySample>(multicastBody("A", "2026-12-14 10:00:00", ""), nullptr);
  for (const Case& c : cases) {
    auto sample = read<PubSubSample>(statisticsBody("A", c.stamp, 0), first.get());
    zbn_zbntpsst_data_t row;
    sample->setDataInRow(&row);
    EXPECT_EQ(text(row.timestamp, sizeof row.timestamp), c.column) << "timeStamp " << c.stamp;
    EXPECT_EQ(sample->interval(), c.interval) << "timeStamp " << c.stamp;
    // The same stamp is run through the other reader, for the multicast element. The body is empty
    // because nothing but the stamp matters here.
    auto summary = read<SummarySample>(multicastBody("A", c.stamp, ""), firstSummary.get());
    zbn_zbntpsms_data_t summaryRow;
    summary->setDataInRow(&summaryRow);
    EXPECT_EQ(text(summaryRow.timestamp, sizeof summaryRow.timestamp), c.column) << "timestamp " << c.stamp;
    EXPECT_EQ(summary->interval(), c.interval) << "timestamp " << c.stamp;
  }
}

TEST_F(PubSubSamples, EntriesAreMatchedByName) {
  auto first = read<GROUPSample>(
      multicastBody("A", "2026-12-14 10:00:00",
                    "<Group name=\"G1\" address=\"a1\" msgsSent=\"10\"/><Group name=\"G2\" address=\"a2\" "
                    "msgsSent=\"10\"/>"),
      nullptr);
  // G1 moves to second place and changes its address, so a match by position or address would
  // fail. Its count rises by 120 in a minute, giving 200. G3 has no earlier entry, so its 50
  // messages give rate 0 and not 83.
  auto second = read<GROUPSample>(
      multicastBody("A", "2026-12-14 10:01:00",
                    "<Group name=\"G3\" address=\"a3\" msgsSent=\"50\"/><Group name=\"G1\" address=\"other\" "
                    "msgsSent=\"130\" bytesSent=\"5\" queueDepth=\"2\" bytesResent=\"1\"/>"),
      first.get());
  ASSERT_EQ(second->entries().size(), 2u);
  EXPECT_EQ(second->entries()[0]->values.counters.msgsSentRate, 0u) << "a new group";
  EXPECT_EQ(second->entries()[1]->values.counters.msgsSentRate, 200u) << "matched by name, not address";
  zbn_zbntpsmg_data_t row;
  std::memset(&row, ' ', sizeof row);
  second->setDataInRow(&row);
  // The zeroed cursor starts at the first entry. The search for G1 passes over G3, and the next
  // call with the same cursor goes on behind G1 and returns 0 for the end.
  pubsubstatDataHandle cursor{};
  ASSERT_EQ(second->getPubSubStatData(&row, &cursor, "G1", nullptr), 1);
  EXPECT_EQ(text(row.mc_group, sizeof row.mc_group), "G1");
  EXPECT_EQ(text(row.mc_addr, sizeof row.mc_addr), "other");
  EXPECT_EQ(row.msent, 130);
  EXPECT_EQ(row.bsent, 5);
  EXPECT_EQ(row.bqueued, 2);
  EXPECT_EQ(row.bresent, 1);
  EXPECT_EQ(row.msentr, 200);
  EXPECT_EQ(row.bsentr, 8) << "5 bytes over a minute: 8.33 hundredths";
  EXPECT_EQ(row.int_time, 60000);
  EXPECT_EQ(second->getPubSubStatData(&row, &cursor, "G1", nullptr), 0);
  // Clearing the cursor makes the next search start at the first entry again instead of going on
  // from the last one.
  std::memset(&cursor, 0, sizeof cursor);
  EXPECT_EQ(second->getPubSubStatData(&row, &cursor, "G2", nullptr), 0) << "a group missing from this publication";
  std::memset(&cursor, 0, sizeof cursor);
  EXPECT_EQ(first->getPubSubStatData(&row, &cursor, "G2", nullptr), 1) << "the older sample still holds it";

  // Two entries share the name t and differ in their group address. The next publication holds the
  // one for a2, yet its rate is taken against the first t: 121 - 1 gives 200, where the entry with
  // the same address would give 121 - 9 = 112, rate 187.
  auto topics = read<TOPICSample>(
      multicastBody("A", "2026-12-14 10:00:00",
                    "<Topic name=\"t\" msgsSent=\"1\"><Group address=\"a1\"/></Topic>"
                    "<Topic name=\"t\" msgsSent=\"9\"><Group address=\"a2\"/></Topic>"),
      nullptr);
  auto next = read<TOPICSample>(
      multicastBody("A", "2026-12-14 10:01:00", "<Topic name=\"t\" msgsSent=\"121\"><Group address=\"a2\"/></Topic>"),
      topics.get());
  EXPECT_EQ(next->entries()[0]->values.counters.msgsSentRate, 200u) << "the first entry of that name";
  zbn_zbntpsmt_data_t topicRow;
  next->setDataInRow(&topicRow);
  std::memset(&cursor, 0, sizeof cursor);
  // Null for both filters lets every entry through. The group column of a topic row holds the
  // address of the nested Group element, not a group name.
  ASSERT_EQ(next->getPubSubStatData(&topicRow, &cursor, nullptr, nullptr), 1);
  EXPECT_EQ(text(topicRow.mc_topic, sizeof topicRow.mc_topic), "t");
  EXPECT_EQ(text(topicRow.mc_group, sizeof topicRow.mc_group), "a2");
  EXPECT_EQ(topicRow.msent, 121);
  EXPECT_EQ(topicRow.msentr, 200);
  EXPECT_EQ(topicRow.int_time, 60000);
}

TEST_F(PubSubSamples, MissingElementsAreLoggedAndLeaveZeros) {
  // A report without the statistics elements still yields a usable sample: the counts stay 0 and
  // the time stamp stays empty.
  auto sample = read<PubSubSample>(testing::reportBody("A", ""), nullptr);
  EXPECT_EQ(sample->counts.clientCount, 0u);
  EXPECT_STREQ(sample->timestamp(), "");
  // Messages are counted by key, so others logged on the way do not disturb the expected number.
  int logged = 0;
  for (const auto& m : capture_.messages()) logged += m.key == "zbnaxmlr.012" ? 1 : 0;
  EXPECT_EQ(logged, 3);
  // A multicast element with no groups in it is a valid publication and gives a sample with an
  // empty entry list.
  auto groups = read<GROUPSample>(multicastBody("A", "2026-12-14 10:00:00", ""), nullptr);
  EXPECT_TRUE(groups->entries().empty());
}

}  // namespace
}  // namespace zbn
