// The columns the statistics tables compute from statistics entries:
// projections, rates, fill level, pool identifiers, retry figures, the
// not-running and no-statistics values, and the reading of history requests.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "zvx/access/origin_node.h"
#include "zvx/collectors/statistics_columns.h"
#include "zvx/collectors/testing/collector_requests.h"
#include "zvx_qmch_lh_agent.h"
#include "zvx_qmch_sh_agent.h"
#include "zvx_qmchans_agent.h"
#include "zvx_qmq_lh_agent.h"
#include "zvx_qmq_sh_agent.h"
#include "zvx_qmqueues_agent.h"

namespace zvx {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

std::string Field(const char* column, size_t width) { return std::string(column, width); }
// Cuts or blank-pads the text to exactly the given width, the form in which the fixed-width
// columns are compared.
std::string Padded(const std::string& text, size_t width) {
  std::string field = text.substr(0, width);
  field.resize(width, ' ');
  return field;
}
// N comes from the array itself, so the whole field is written, blanks included, and no terminator
// is added.
template <size_t N>
void Set(char (&field)[N], const std::string& text) {
  std::memcpy(field, Padded(text, N).data(), N);
}

// The trace point that the CollectorTrace in the queue status test is built on.
RAS1_EPB point = RAS1_POINT(nullptr, "statistics_rows_test");

// The tests use platform 1 where the mainframe columns are expected and 1004 where they are not.
ZVX_Originnode_Data Origin(int platform) { return ZVX_Originnode_Data("QM1", "HOST1", platform, 1, 819); }

TEST(QueueProjections, EveryMarkerAndTheCap) {
  struct Case {
    const char* name;
    int32_t depth, maxDepth, interval, put, read;
    int32_t timeToEmpty, timeToFull;
  };
  // Draining takes 35 * 100 / (10 - 0) = 350, and filling takes (135 - 35) * 100 / (10 - 0) =
  // 1000. An empty or full queue gives 0 before the rates are compared, while its other time still
  // gets a marker. In the last two cases the product kMax * kMax is far beyond 32 bits and is held
  // at kMax.
  const Case cases[] = {
      {"no interval", 35, 100, 0, 5, 10, -4, -4},
      {"empty, more reads than puts", 0, 100, 100, 5, 10, 0, -3},
      {"full at the maximum", 10, 10, 100, 10, 5, -3, 0},
      {"draining", 35, 5000, 100, 0, 10, 350, -3},
      {"filling", 35, 135, 100, 10, 0, -3, 1000},
      {"no activity", 35, 100, 100, 0, 0, -2, -2},
      {"balanced", 35, 100, 100, 7, 7, -1, -1},
      {"beyond the column", kMax, kMax, kMax, 0, 1, kMax, 0},
      {"filling beyond the column", 0, kMax, kMax, 1, 0, 0, kMax},
  };
  for (const Case& c : cases) {
    const QueueProjections p = ProjectQueue(c.depth, c.maxDepth, c.interval, c.put, c.read);
    EXPECT_EQ(p.timeToEmpty, c.timeToEmpty) << c.name;
    EXPECT_EQ(p.timeToFull, c.timeToFull) << c.name;
  }
}

TEST(QueueProjections, PercentFullInTenths) {
  struct Case {
    int32_t depth, maxDepth, tenths;
  };
  // 1234 * 1000 / 5000 is 246.8 and is cut to 246, not rounded. A maximum of 0 must not be divided
  // by and gives 0, and kMax of 1 is held at kMax.
  const Case cases[] = {{50, 5000, 10}, {1234, 5000, 246}, {7, 0, 0}, {10, 10, 1000}, {kMax, 1, kMax}};
  for (const Case& c : cases) {
    EXPECT_EQ(PercentFull(c.depth, c.maxDepth), c.tenths) << c.depth << " of " << c.maxDepth;
  }
}

TEST(QueueProjections, PoolIdentifiers) {
  struct Case {
    int16_t id;
    const char* text;
  };
  const Case cases[] = {{7, "07  "}, {-1, "n/a "}, {0, "00  "}, {99, "99  "}};
  for (const Case& c : cases) {
    // Exactly the column's width with no room for a terminator, so the text is read back by width.
    char column[4];
    FillPoolId(column, c.id);
    EXPECT_EQ(Field(column, 4), c.text) << c.id;
  }
}

TEST(QueueProjections, IntervalTexts) {
  struct Case {
    int32_t hundredths;
    const char* text;
  };
  // The expected texts show rounding to whole seconds: 599950 hundredths are 5999.5 seconds and
  // give 100 minutes, and 59.99 seconds give one minute. 6000000 hundredths are 1000 minutes, too
  // many for three digits, and the text then holds minutes alone.
  const Case cases[] = {{599950, "100:00  "}, {5999, "001:00  "}, {6000000, "001000  "}};
  for (const Case& c : cases) {
    char column[8];
    FillIntervalText(column, c.hundredths);
    EXPECT_EQ(Field(column, 8), c.text) << c.hundredths;
  }
}

// The queue record shared by the queue row tests. The definition type is left at its default,
// which the status and history tests expect to come out differently.
ZVX_GetQueueStatistics_Data QueueRecord() {
  ZVX_GetQueueStatistics_Data record;
  Set(record.queueName, "APP.IN");
  Set(record.description, "orders");
  record.queueType = 1;
  record.definitionState = 1;
  record.maxDepth = 5000;
  record.depthHighLimit = 80;
  // A real identifier here and -1 for the buffer pool let one record cover both forms of the pool
  // columns.
  record.pageSetId = 7;
  record.bufferPoolId = -1;
  Set(record.storageClass, "SC1");
  Set(record.sharingGroupName, "QSG1");
  Set(record.structureName, "STRUCTURE001");
  record.sharingDisposition = 2;
  return record;
}

// One sample over 6000 hundredths, that is 60 seconds, with twice as many puts as reads, so the
// queue is filling.
ZVX_QueueStats QueueEntry() {
  ZVX_QueueStats entry;
  std::memcpy(entry.sampleTimestamp, "1261214024000000", 16);
  entry.intervalTime = 6000;
  entry.currentDepth = 50;
  entry.highDepth = 60;
  entry.msgsPut = 120;
  entry.msgsRead = 60;
  // Together with the single output open the sum is kMax + 1, which does not fit in 32 bits.
  entry.openInputCount = kMax;
  entry.openOutputCount = 1;
  std::memset(entry.lastPutTime, '1', 16);
  std::memset(entry.lastGetTime, '2', 16);
  return entry;
}

// Fills the same row first for platform 1 and then for 1004, so the second call has to clear what
// the first one wrote.
TEST(QueueStatusRow, QueueSharingAndPoolColumnsOnTheMainframeOnly) {
  const ZVX_GetQueueStatistics_Data record = QueueRecord();
  CollectorTrace trace(point, __LINE__);
  zvx_qmqueues_data_t row{};
  FillQueueStatusRow(row, record, Origin(1), trace);
  EXPECT_EQ(Field(row.pageset_id, 4), "07  ");
  EXPECT_EQ(Field(row.pool_id, 4), "n/a ");
  EXPECT_EQ(Field(row.stg_class, 8), Padded("SC1", 8));
  EXPECT_EQ(Field(row.qsgname, 4), "QSG1");
  EXPECT_EQ(Field(row.strname, 12), "STRUCTURE001");
  EXPECT_EQ(row.qsgdisp, 2);
  FillQueueStatusRow(row, record, Origin(1004), trace);
  EXPECT_EQ(Field(row.pageset_id, 4), "    ");
  EXPECT_EQ(Field(row.pool_id, 4), "    ");
  EXPECT_EQ(Field(row.stg_class, 8), Padded("", 8));
  EXPECT_EQ(Field(row.qsgname, 4), "    ");
  EXPECT_EQ(Field(row.strname, 12), Padded("", 12));
  // The record still says 2; off the mainframe the column gets -2 instead of the record's value.
  EXPECT_EQ(row.qsgdisp, -2);
  // The status table shows a definition type of 0 as -1, whereas the history tables keep the 0.
  EXPECT_EQ(row.qdeftype, -1) << "definition type 0";
  // The high limit of 80 percent in tenths: 80 * 10.
  EXPECT_EQ(row.qdepthrpct, 800);
  // The description is read up to its terminator, so this also checks that it is padded to 64
  // characters and terminated.
  EXPECT_EQ(std::string(row.uqdesc), Padded("orders", 64));
}

TEST(QueueStatusRow, EntryGivesRatesProjectionsAndCappedSums) {
  const ZVX_GetQueueStatistics_Data record = QueueRecord();
  const ZVX_QueueStats entry = QueueEntry();
  zvx_qmqueues_data_t row{};
  // The entry is passed by pointer because a queue may have none; the next test passes nullptr.
  FillQueueStatusInterval(row, record, &entry);
  EXPECT_EQ(row.qpctfull, 10) << "50 of 5000";
  EXPECT_EQ(row.qcurdep, 50);
  EXPECT_EQ(row.qputrate, 20) << "120 in 60 s, one decimal";
  EXPECT_EQ(row.qreadrate, 10);
  // Puts exceed reads, so the queue moves away from empty and gets the marker instead of a time.
  EXPECT_EQ(row.qtimezero, -3);
  // (5000 - 50) * 6000 / (120 - 60) = 495000.
  EXPECT_EQ(row.qtimefull, 495000) << "4950 messages at one per 100 hundredths";
  EXPECT_EQ(row.qtopens, kMax) << "the sum is held in the column";
  EXPECT_EQ(Field(row.qlastput, 16), std::string(16, '1'));
  EXPECT_EQ(Field(row.qlastread, 16), std::string(16, '2'));
  EXPECT_EQ(row.int_time, 6000);
}

TEST(QueueStatusRow, QueueWithoutStatistics) {
  const ZVX_GetQueueStatistics_Data record = QueueRecord();
  zvx_qmqueues_data_t row{};
  // Set to a different value beforehand, so that the -1 expected below must come from the call.
  row.qusage = 1;
  FillQueueStatusInterval(row, record, nullptr);
  const std::string none(16, '0');
  EXPECT_EQ(Field(row.qcrdat_tim, 16), none);
  EXPECT_EQ(Field(row.qlastput, 16), none);
  EXPECT_EQ(Field(row.qlastread, 16), none);
  // Settings that cannot be known without an entry show -1, while counts, depths and rates in the
  // second group show 0.
  for (int32_t value : {row.qusage, row.qretintex, row.qput_inh, row.qget_inh, row.qtrigg, row.qttype}) {
    EXPECT_EQ(value, -1);
  }
  // The same marker that ProjectQueue gives for an interval of 0.
  EXPECT_EQ(row.qtimezero, -4);
  EXPECT_EQ(row.qtimefull, -4);
  for (int32_t value : {row.qopopens, row.qipopens, row.qtopens, row.qcurdep, row.qhighdep, row.qpctfull,
                        row.qtdepth, row.qtmsgpri, row.int_time, row.msgsput, row.msgsread, row.qputrate,
                        row.qreadrate}) {
    EXPECT_EQ(value, 0);
  }
}

TEST(QueueHistoryRow, RecordValuesUnchangedWithPoolsAndIntervalText) {
  const ZVX_GetQueueStatistics_Data record = QueueRecord();
  ZVX_QueueStats entry = QueueEntry();
  // 1234 of the record's 5000 gives a fraction, 246.8 tenths, so truncation shows in the history
  // row too.
  entry.currentDepth = 1234;
  zvx_qmq_lh_data_t row{};
  // The record fills the columns that describe the queue and the entry fills those of the
  // interval; a full history row needs both calls.
  FillQueueHistoryColumns(row, record);
  FillQueueHistoryInterval(row, record, entry);
  EXPECT_EQ(row.qpctfull, 246);
  EXPECT_EQ(row.qdeftype, 0) << "unchanged in the history tables";
  EXPECT_EQ(row.qsgdisp, 2);
  EXPECT_EQ(Field(row.qsgname, 4), "QSG1");
  EXPECT_EQ(Field(row.pageset_id, 4), "07  ");
  EXPECT_EQ(Field(row.pool_id, 4), "n/a ");
  EXPECT_EQ(Field(row.sdate_time, 16), "1261214024000000");
  // 6000 hundredths are exactly one minute.
  EXPECT_EQ(Field(row.int_timec, 8), "001:00  ");
  // The short-term row is a separate type, so this also compiles and runs the shared template for
  // it.
  zvx_qmq_sh_data_t shortTerm{};
  FillQueueHistoryInterval(shortTerm, record, entry);
  EXPECT_EQ(shortTerm.qpctfull, 246);
}

// The channel record shared by the channel tests. Its transmission queue name and depth are the
// values a row shows when no running entry supplies its own.
ZVX_GetChannelStatistics_Data ChannelRecord() {
  ZVX_GetChannelStatistics_Data record;
  Set(record.channelName, "TO.HUB");
  Set(record.connectionName, "hub(1414)");
  Set(record.xmitQueueName, "HUB");
  record.channelType = 1;
  record.transportType = 2;
  record.xmitQueueDepth = 42;
  record.shortRetryCount = 10;
  record.longRetryCount = 999999999;
  record.shortTimer = 60;
  record.longTimer = 1200;
  record.instanceState = 1;
  return record;
}

TEST(ChannelStatusRow, RetryFigures) {
  struct Case {
    const char* name;
    int32_t transport, shortCount, shortLeft, longCount, longLeft, shortTimer, longTimer;
    int32_t shortRetries, longRetries, time;
  };
  // Used retries are the count less those left: 10 - 7 = 3, and 3 * 60 = 180. With 12 left of 10
  // the difference is negative and counts as 0. Five long retries at 1200 take 6000, and 999999999
  // * 3600 exceeds the column and is held at kMax. Transport type 100 gives zeros although its
  // counts show retries used.
  const Case cases[] = {
      {"some short retries used", 2, 10, 7, 999999999, 999999999, 60, 1200, 3, 0, 180},
      {"a short interval of 0 counts as 1", 2, 10, 7, 999999999, 999999999, 0, 1200, 3, 0, 3},
      {"more left than counted", 2, 10, 12, 5, 6, 60, 1200, 0, 0, 0},
      {"long retries", 2, 10, 10, 20, 15, 60, 1200, 0, 5, 6000},
      {"held in the column", 2, 0, 0, 999999999, 0, 60, 3600, 0, 999999999, kMax},
      {"transport type 100", 100, 10, 7, 999999999, 0, 60, 1200, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ZVX_GetChannelStatistics_Data record = ChannelRecord();
    record.transportType = c.transport;
    record.shortRetryCount = c.shortCount;
    record.longRetryCount = c.longCount;
    record.shortTimer = c.shortTimer;
    record.longTimer = c.longTimer;
    ZVX_ChanStats entry;
    entry.shortRetriesLeft = c.shortLeft;
    entry.longRetriesLeft = c.longLeft;
    zvx_qmchans_data_t row{};
    // The figures are checked through the whole status row, not by calling ChannelRetries
    // directly, so their way into the columns is covered as well.
    FillChannelStatusRow(row, record, &entry, Origin(1004));
    EXPECT_EQ(row.shtretry, c.shortRetries) << c.name;
    EXPECT_EQ(row.lngretry, c.longRetries) << c.name;
    EXPECT_EQ(row.timretry, c.time) << c.name;
  }
}

// An entry with status 3 and 5 messages is offered in the second case, and neither value may reach
// the row while the instance state is 0.
TEST(ChannelStatusRow, NotRunningValues) {
  ZVX_ChanStats entry;
  entry.channelStatus = 3;
  entry.msgs = 5;
  struct Case {
    const char* name;
    int32_t instanceState;
    const ZVX_ChanStats* entry;
  };
  // Two ways to count as not running: there is no entry, or there is one but the record's instance
  // state is 0. Both must give the same row.
  const Case cases[] = {{"no statistics", 1, nullptr}, {"no running instance sampled", 0, &entry}};
  for (const Case& c : cases) {
    ZVX_GetChannelStatistics_Data record = ChannelRecord();
    record.instanceState = c.instanceState;
    zvx_qmchans_data_t row{};
    FillChannelStatusRow(row, record, c.entry, Origin(1004));
    EXPECT_EQ(row.chstatus, 101) << c.name;
    EXPECT_EQ(row.chindoubt, 255) << c.name;
    // Taken from the record, as are the queue name and the connection name below, so these columns
    // stay filled for a stopped channel.
    EXPECT_EQ(row.chxmitqd, 42) << c.name;
    EXPECT_EQ(row.chmsgs, 0) << c.name;
    // -1 marks a value that is not known, unlike the message count, which is a plain 0.
    EXPECT_EQ(row.stopreq, -1) << c.name;
    EXPECT_EQ(row.sslrkeys, -1) << c.name;
    EXPECT_EQ(Field(row.chsdat_tim, 16), std::string(16, '0')) << c.name;
    EXPECT_EQ(Field(row.mcajobnm, 28), Padded("", 28)) << c.name;
    EXPECT_EQ(Field(row.chxmitqn, 48), Padded("HUB", 48)) << c.name;
    EXPECT_EQ(Field(row.chconnam, 264), Padded("hub(1414)", 264)) << c.name;
    EXPECT_EQ(row.qsgdisp, 0) << c.name;
  }
}

// The record and the entry disagree on the transmission queue, HUB with depth 42 against
// OTHER.XMITQ with depth 7, and for a running instance the entry's values must win.
TEST(ChannelStatusRow, RunningValuesFromTheEntry) {
  const ZVX_GetChannelStatistics_Data record = ChannelRecord();
  ZVX_ChanStats entry;
  entry.channelStatus = 3;
  entry.msgs = 5;
  entry.intervalTime = 6000;
  entry.bytesSent = 102400;
  entry.bytesReceived = 0;
  Set(entry.xmitQueueName, "OTHER.XMITQ");
  Set(entry.mcaJobName, "job-1");
  entry.xmitQueueDepth = 7;
  zvx_qmchans_data_t row{};
  FillChannelStatusRow(row, record, &entry, Origin(1004));
  EXPECT_EQ(row.chstatus, 3);
  EXPECT_EQ(row.chmsgs, 5);
  EXPECT_EQ(row.chxmitqd, 7);
  // ZVX_SetChRate takes the bytes received before the bytes sent; the expected value uses the
  // order in which FillChannelInterval passes them.
  EXPECT_EQ(row.chrate, ZVX_SetChRate(6000, 0, 102400));
  EXPECT_EQ(Field(row.chxmitqn, 48), Padded("OTHER.XMITQ", 48));
  EXPECT_EQ(Field(row.mcajobnm, 28), Padded("job-1", 28));
  zvx_qmch_sh_data_t history{};
  FillChannelHistoryColumns(history, record);
  FillChannelHistoryInterval(history, entry);
  // Status and history rows must agree on the rate for the same entry.
  EXPECT_EQ(history.chrate, row.chrate);
  EXPECT_EQ(Field(history.chname, 20), Padded("TO.HUB", 20));
}

using testing::SampledRequest;
using testing::Term;
using testing::TextTerm;

// Registers the tables before each test of the fixture, ahead of the requests that name them.
class HistoryRequests : public ::testing::Test {
 protected:
  void SetUp() override { testing::RegisterTables(); }
};

// The cast is not checked at run time, so Agent must be the class that belongs to the table name
// the request was made with.
template <class Agent>
Agent& collector(SampledRequest& request) {
  return *static_cast<Agent*>(request.request());
}

TEST_F(HistoryRequests, KeysGivenTwiceAreCleared) {
  struct Case {
    const char* name;
    std::vector<Term> terms;
    std::string queueName;
  };
  // A key given once is used without its trailing blanks, and 60 characters are cut to the 48 of a
  // queue name. Given twice, the key ends up empty: neither the first nor the last value wins.
  const Case cases[] = {
      {"none", {}, ""},
      {"one", {TextTerm("QNAME", "APP.IN  ")}, "APP.IN"},
      {"twice", {TextTerm("QNAME", "APP.IN"), TextTerm("QNAME", "APP.OUT")}, ""},
      {"longer than a name", {TextTerm("QNAME", std::string(60, 'Q'))}, std::string(48, 'Q')},
  };
  for (const Case& c : cases) {
    // Both history tables are opened with the same terms, since the short-term and long-term
    // agents must read the key alike.
    SampledRequest shortTerm("QMQ_SH", 0, c.terms);
    EXPECT_EQ(std::string(collector<zvx_qmq_sh_agent>(shortTerm).queueName), c.queueName) << c.name;
    SampledRequest longTerm("QMQ_LH", 0, c.terms);
    EXPECT_EQ(std::string(collector<zvx_qmq_lh_agent>(longTerm).queueName), c.queueName) << c.name;
  }
  // Two different keys in one request do not clear each other; the rule above is about one column
  // given twice.
  SampledRequest channels("QMCH_SH", 0, {TextTerm("CHNAME", "TO.HUB"), TextTerm("CHCONNAM", "hub(1414)")});
  EXPECT_STREQ(collector<zvx_qmch_sh_agent>(channels).channelName, "TO.HUB");
  EXPECT_STREQ(collector<zvx_qmch_sh_agent>(channels).connectionName, "hub(1414)");
}

TEST_F(HistoryRequests, TimeRangeOfALongTermRequest) {
  const std::string zeros(16, '0');
  struct Case {
    const char* name;
    std::vector<Term> terms;
    std::string earliest;
    std::string latest;  // empty: the time the request was opened
  };
  // INTF_GE sets the earliest time and INTF_LE the latest. A lone INTF_GT changes neither, so the
  // range keeps its defaults: zeros up to the opening time. With three terms even the valid pair
  // is dropped and both ends return to their defaults.
  const Case cases[] = {
      {"none", {}, zeros, ""},
      {"both",
       {TextTerm("SDATE_TIME", "1261201000000000", INTF_GE), TextTerm("SDATE_TIME", "1261231000000000", INTF_LE)},
       "1261201000000000",
       "1261231000000000"},
      {"other operators are not used", {TextTerm("SDATE_TIME", "1261201000000000", INTF_GT)}, zeros, ""},
      {"three clear both",
       {TextTerm("SDATE_TIME", "1261201000000000", INTF_GE), TextTerm("SDATE_TIME", "1261231000000000", INTF_LE),
        TextTerm("SDATE_TIME", "1261215000000000", INTF_EQ)},
       zeros,
       ""},
  };
  for (const Case& c : cases) {
    SampledRequest queues("QMQ_LH", 0, c.terms);
    const auto& agent = collector<zvx_qmq_lh_agent>(queues);
    // The long-term agent carries the flag in each case, including the one without time terms.
    EXPECT_EQ(agent.historyFlag, 1) << c.name;
    EXPECT_EQ(std::string(agent.range.earliest), c.earliest) << c.name;
    const std::string latest = agent.range.latest;
    // ASSERT ends the test at once, because the checks below presume a full 16-character time
    // stamp.
    ASSERT_EQ(latest.size(), 16u) << c.name;
    if (!c.latest.empty()) {
      EXPECT_EQ(latest, c.latest) << c.name;
    } else {
      // The opening time changes from run to run, so its leading digit and its not being zeros are
      // checked instead of an exact value.
      EXPECT_EQ(latest[0], '1') << c.name << ": a time of this century, " << latest;
      EXPECT_NE(latest, zeros) << c.name;
    }
    // The channel table must read the same terms to the same start of the range as the queue
    // table.
    SampledRequest channels("QMCH_LH", 0, c.terms);
    EXPECT_EQ(std::string(collector<zvx_qmch_lh_agent>(channels).range.earliest), c.earliest) << c.name;
  }
}

}  // namespace
}  // namespace zvx
