// The statistics tables' collectors over statistics histories built in the
// test process: the rows of the short-term history per AGGRHIST, the alias
// rule, QMQUEUES and QMCHANS walks, and the framework's history collection of
// the long-term tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zvx/access/field_format.h"
#include "zvx/access/origin_node.h"
#include "zvx/collectors/testing/collector_requests.h"
#include "zvx/streams/queue_stats.h"
#include "zvx/streams/testing/stat_test_bed.h"
#include "zvx_qmch_lh.h"
#include "zvx_qmch_sh.h"
#include "zvx_qmchans.h"
#include "zvx_qmq_lh.h"
#include "zvx_qmq_sh.h"
#include "zvx_qmqueues.h"

namespace zvx {
namespace {

using testing::Field;
using testing::SampledRequest;
using testing::StatTestBed;
using testing::TextTerm;

constexpr long kSender = 1;
constexpr char kHistoryCollection[] = "UADVISOR_TABLE";
const std::string kNoTime(16, '0');

// Each row's size is checked against the table's structure before its bytes are copied into a
// typed object.
template <class Row>
std::vector<Row> RowsOf(const std::vector<std::string>& bytes) {
  std::vector<Row> rows(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_EQ(bytes[i].size(), sizeof(Row));
    std::memcpy(&rows[i], bytes[i].data(), sizeof(Row));
  }
  return rows;
}

std::string Trimmed(const char* field, size_t width) {
  std::string text = Field(field, width);
  // For an all-blank field find_last_not_of returns npos, npos + 1 wraps to 0, and the result is
  // empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

class HistoryCollectors : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::RegisterTables();
    // The origin node is process-wide state: each test sets its own and TearDown releases it, so
    // nothing carries over to the next test.
    ZVX_SetOriginNode(new ZVX_Originnode_Data("QMT", "HOST1", 1004, 1, 819));
  }
  void TearDown() override { ZVX_ReleaseOriginNode(); }

  // Cycles until APP.IN (1234 of 5000 messages, one put more in each cycle)
  // keeps the given number of samples, each a minute after the one before;
  // APP.ALIAS resolves to it.
  void Cycles(StatTestBed& bed, size_t samples) {
    // The loop counts samples, not cycles, so a second call with a larger number adds just the
    // missing ones. The limit of 20 cycles ends it when no samples are kept, and the assertion
    // after it reports that.
    for (int cycle = 0; cycle < 20 && kept(bed) < samples; ++cycle) {
      bed.StartCycle();
      QueueResource* queue = bed.ReplyQueue("APP.IN", 1, {{{3, 1234}, {15, 5000}}, {}, {}}, 1);
      // The puts grow by one per cycle, which lets a test tell the samples apart and check their
      // order.
      bed.QueueActivity(queue, 10 + cycle, 4, 1234);
      bed.ReplyQueue("APP.ALIAS", 3, {{}, {}, {{2002, testing::Padded("APP.IN", 48)}}});
      ChannelResource* channel = bed.ReplyChannel("TO.HUB", kSender, {{}, {}, {{3505, "HUB"}}});
      testing::ReplyValues status;
      status.integers = {{1527, 3}, {1534, 100L * (cycle + 1)}};
      status.strings = {{3529, "2026-12-01"}, {3528, "10.00.00"}};
      bed.ReplyStatus(channel, "hub(1414)", status);
      bed.ReplyChannel("FROM.HUB", 3);
      // Moving the last sample time back before EndCycle makes the interval a minute long without
      // waiting. Channels get the same below.
      if (AGFStats* history = bed.queues().find("APP.IN")) history->lastSampleTime -= 60;
      for (size_t i = 0; i < bed.channels().entries(); ++i) bed.channels().at(i)->lastSampleTime -= 60;
      bed.EndCycle();
    }
    ASSERT_EQ(kept(bed), samples);
  }
  static size_t kept(StatTestBed& bed) {
    // Before the first cycle there is no history for the queue, which counts as 0 samples.
    AGFStats* history = bed.queues().find("APP.IN");
    return history != nullptr ? history->samples.size() : 0;
  }
};

TEST_F(HistoryCollectors, ShortTermRowsFollowAggrHist) {
  struct Case {
    int aggrHist;
    size_t rows;
  };
  // There is one summary row and then one row per sample, at most AGGRHIST of them: four samples
  // give 1 + 4 rows with 15 and 1 + 2 with 2.
  for (const Case c : {Case{15, 5}, Case{2, 3}}) {
    StatTestBed bed(1, c.aggrHist);
    Cycles(bed, 4);
    SampledRequest request("QMQ_SH", 0, {TextTerm("QNAME", "APP.IN")});
    const auto rows = RowsOf<zvx_qmq_sh_data_t>(request.Sample());
    ASSERT_EQ(rows.size(), c.rows) << "AGGRHIST " << c.aggrHist;
    EXPECT_EQ(Field(rows[0].sdate_time, 16), kNoTime) << "the summary first";
    // Starts at 2 so that the first comparison is between rows 1 and 2; row 0 is the summary and
    // does not belong to the order.
    for (size_t i = 2; i < rows.size(); ++i) {
      EXPECT_GT(rows[i - 1].msgsput, rows[i].msgsput) << "newest first: more puts in each cycle";
    }
    for (const auto& row : rows) {
      EXPECT_EQ(Trimmed(row.qname, 48), "APP.IN");
      // In tenths of a percent, cut and not rounded: 1234 * 1000 / 5000 is 246.8, shown as 246.
      EXPECT_EQ(row.qpctfull, 246);
    }
  }
}

TEST_F(HistoryCollectors, ShortTermNeedsExactlyOneQueueName) {
  StatTestBed bed(1);
  Cycles(bed, 2);
  SampledRequest none("QMQ_SH", 0, {});
  EXPECT_TRUE(none.Sample().empty());
  // Both terms name the same queue and still no rows come: the number of terms decides, not
  // whether their values agree.
  SampledRequest twice("QMQ_SH", 0, {TextTerm("QNAME", "APP.IN"), TextTerm("QNAME", "APP.IN")});
  EXPECT_TRUE(twice.Sample().empty());
}

TEST_F(HistoryCollectors, AliasShowsItsBaseQueueUnderItsOwnNameInEverySample) {
  StatTestBed bed(1);
  Cycles(bed, 2);
  SampledRequest request("QMQ_SH", 0, {TextTerm("QNAME", "APP.ALIAS")});
  // The one request is sampled twice because resolving the alias must not replace the requested
  // name; the second sample has to start from APP.ALIAS again. Three rows are the summary and two
  // samples.
  for (int sample = 0; sample < 2; ++sample) {
    const auto rows = RowsOf<zvx_qmq_sh_data_t>(request.Sample());
    ASSERT_EQ(rows.size(), 3u) << "sample " << sample;
    for (const auto& row : rows) {
      EXPECT_EQ(Trimmed(row.qname, 48), "APP.ALIAS") << "sample " << sample;
      EXPECT_EQ(row.qcurdep, 1234) << "sample " << sample;
    }
  }
}

TEST_F(HistoryCollectors, CurrentIntervalPerQueueAndChannelInstance) {
  StatTestBed bed(1);
  Cycles(bed, 2);
  SampledRequest queues("QMQUEUES", 0);
  const auto queueRows = RowsOf<zvx_qmqueues_data_t>(queues.Sample());
  ASSERT_EQ(queueRows.size(), 2u);
  // Rows come in name order, the alias before its base queue, and the alias shows the depth of
  // that queue, 1234.
  EXPECT_EQ(Trimmed(queueRows[0].qname, 48), "APP.ALIAS");
  EXPECT_EQ(queueRows[0].qcurdep, 1234);
  EXPECT_EQ(Trimmed(queueRows[1].qname, 48), "APP.IN");
  EXPECT_EQ(queueRows[1].qpctfull, 246);
  // The newest interval: a minute and the real time a cycle took (a second
  // boundary may fall between two cycles).
  const AGFStats* history = bed.queues().find("APP.IN");
  const long newest = static_cast<const AGFSTHQueueSample*>(history->samples.back())->stats.intervalTime;
  // Interval times are in hundredths of a second, so the minute set back in Cycles is 6000.
  EXPECT_GE(newest, 6000);
  EXPECT_EQ(queueRows[1].int_time, newest);

  SampledRequest channels("QMCHANS", 0);
  const auto channelRows = RowsOf<zvx_qmchans_data_t>(channels.Sample());
  ASSERT_EQ(channelRows.size(), 2u);
  EXPECT_EQ(Trimmed(channelRows[0].chname, 20), "FROM.HUB");
  // FROM.HUB was given no status reply and still has a row, with 101 and 255 in its status
  // columns; TO.HUB shows the 3 of its reply.
  EXPECT_EQ(channelRows[0].chstatus, 101);
  EXPECT_EQ(channelRows[0].chindoubt, 255);
  EXPECT_EQ(Trimmed(channelRows[1].chname, 20), "TO.HUB");
  EXPECT_EQ(channelRows[1].chstatus, 3);

  SampledRequest last("QMQUEUES", 3, {TextTerm("PARMA", "LAST;ROWS;1")});
  const auto lastRows = RowsOf<zvx_qmqueues_data_t>(last.Sample());
  // LAST keeps the end of the name order, so the one row is APP.IN and not APP.ALIAS.
  ASSERT_EQ(lastRows.size(), 1u);
  EXPECT_EQ(Trimmed(lastRows[0].qname, 48), "APP.IN");
}

// The row count is the number right after the key: 0, a negative or no
// number asks for 200 rows (here: every row), digits before other text count.
TEST_F(HistoryCollectors, ARowCountIsReadAsTheNumberAfterItsKey) {
  StatTestBed bed(1);
  Cycles(bed, 2);
  const size_t all = SampledRequest("QMQUEUES", 0).Sample().size();
  // With fewer than two rows in all, a count of 1 could not be told from "every row".
  ASSERT_GE(all, 2u);
  // "1abc" reads as 1, while "0x10" stops at the x and reads as 0, which asks for the default. A
  // number too large for 32 bits also has to give every row and not a wrapped count.
  const struct {
    const char* parma;
    size_t rows;
  } cases[] = {
      {"FIRST;ROWS;1", 1},    {"LAST;ROWS;1", 1},       {"FIRST;ROWS;1abc", 1}, {"LAST;ROWS;0", all},
      {"FIRST;ROWS;-5", all}, {"FIRST;ROWS;0x10", all}, {"LAST;ROWS;", all},    {"FIRST;ROWS;99999999999", all},
  };
  for (const auto& c : cases) {
    SampledRequest queues("QMQUEUES", 3, {TextTerm("PARMA", c.parma)});
    EXPECT_EQ(queues.Sample().size(), c.rows) << "QMQUEUES " << c.parma;
  }
  const size_t channels = SampledRequest("QMCHANS", 0).Sample().size();
  ASSERT_GE(channels, 2u);
  EXPECT_EQ(SampledRequest("QMCHANS", 3, {TextTerm("PARMA", "FIRST;ROWS;1x")}).Sample().size(), 1u);
  EXPECT_EQ(SampledRequest("QMCHANS", 3, {TextTerm("PARMA", "FIRST;ROWS;0")}).Sample().size(), channels);
}

TEST_F(HistoryCollectors, HistoryCollectionTakesEveryIntervalOnce) {
  StatTestBed bed(1);
  Cycles(bed, 3);
  SampledRequest queues("QMQ_LH", 0, {}, 0, kHistoryCollection);
  const auto first = RowsOf<zvx_qmq_lh_data_t>(queues.Sample());
  // Three samples make two intervals, and these are added up into a single row per queue.
  ASSERT_EQ(first.size(), 1u) << "APP.IN; an alias has no samples of its own";
  EXPECT_EQ(Trimmed(first[0].qname, 48), "APP.IN");
  EXPECT_NE(Field(first[0].sdate_time, 16), kNoTime);
  // The two intervals after the first sample, each a minute and the real
  // time a cycle took (a second boundary may fall between two cycles).
  const AGFStats* history = bed.queues().find("APP.IN");
  long hundredths = 0;
  // Starts at 1 because the first sample is only the starting point of the first interval; two
  // intervals of a minute make at least 12000 hundredths.
  for (size_t i = 1; i < history->samples.size(); ++i)
    hundredths += static_cast<const AGFSTHQueueSample*>(history->samples[i])->stats.intervalTime;
  EXPECT_GE(hundredths, 12000);
  // Eight characters and a terminator; the initializer supplies the zero byte that the string
  // built from it needs.
  char both[9] = {};
  ZVX_IntervalTime(both, hundredths);
  std::string expected(both);
  expected.erase(expected.find_last_not_of(' ') + 1);
  EXPECT_EQ(Trimmed(first[0].int_timec, 8), expected) << "the two intervals after the first sample";
  // The same request is sampled again: it has to remember what it already took, or the history
  // would receive the two intervals twice.
  EXPECT_TRUE(queues.Sample().empty()) << "no new interval";

  SampledRequest channels("QMCH_LH", 0, {}, 0, kHistoryCollection);
  const auto channelRows = RowsOf<zvx_qmch_lh_data_t>(channels.Sample());
  ASSERT_FALSE(channelRows.empty());
  EXPECT_TRUE(channels.Sample().empty()) << "no new interval";

  // Three samples exist, so this adds one, and the next collection returns a row for that interval
  // alone.
  Cycles(bed, 4);
  EXPECT_EQ(RowsOf<zvx_qmq_lh_data_t>(queues.Sample()).size(), 1u) << "the new interval";
}

TEST_F(HistoryCollectors, NoHistoryCollectionWithHistoryNo) {
  StatTestBed bed(0);
  // Cycles asserts that three samples are kept even here, so the empty results come from the bed's
  // setting 0 and not from a lack of data.
  Cycles(bed, 3);
  SampledRequest queues("QMQ_LH", 0, {}, 0, kHistoryCollection);
  EXPECT_TRUE(queues.Sample().empty());
  SampledRequest channels("QMCH_LH", 0, {}, 0, kHistoryCollection);
  EXPECT_TRUE(channels.Sample().empty());
}

}  // namespace
}  // namespace zvx
