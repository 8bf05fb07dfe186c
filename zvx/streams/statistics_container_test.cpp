// The statistics container: current, recent and history reads of the three
// record kinds, the detail tables by sample handle, the retention of records
// and the reader's turning of messages into records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "clock/clock.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/channel_statistics.h"
#include "zvx/streams/queue_statistics.h"
#include "zvx/streams/statistics_container.h"
#include "zvx/streams/statistics_processor.h"
#include "zvx/streams/vxi_statistics.h"

namespace zvx {
namespace {

using testing::CallDetailRows;
using testing::ChannelStatisticsRows;
using testing::MessageDetailRows;
using testing::PCFWriter;
using testing::QueueStatisticsRows;
using testing::Text;
using testing::VXIStatisticsRows;

// Gives every record here the same 60 seconds, so records differ only in what the calling helper
// adds to its own copy.
PCFWriter header() {
  PCFWriter p;
  p.string(2015, "QM1").interval("2026-12-14", "10.15.30", "2026-12-14", "10.16.30");
  return p;
}

// A VXI record told apart by its connection count.
AGFVXIStatistics* vxiRecord(int32_t connects) {
  PCFWriter p = header();
  p.integer(712, connects);
  // Returned as a raw pointer because the append call takes the record over; a caller that does
  // not append it has to delete it.
  auto* record = new AGFVXIStatistics();
  record->parsePCF(testing::NewMessage(164, p).get());
  return record;
}

AGFQueueStatistics* queueRecord(const std::vector<std::string>& queues, int32_t puts) {
  PCFWriter p = header();
  for (const std::string& q : queues) {
    PCFWriter g;
    // A row's put count is the sum of the two elements, so with 0 as the second it equals puts.
    g.string(2016, q).integers(735, {puts, 0});
    p.group(8011, g);
  }
  auto* record = new AGFQueueStatistics();
  record->parsePCF(testing::NewMessage(165, p).get());
  return record;
}

AGFChannelStatistics* channelRecord(const std::string& channel, int32_t messages) {
  PCFWriter p = header();
  PCFWriter g;
  g.string(3501, channel).integer(728, messages);
  p.group(8012, g);
  auto* record = new AGFChannelStatistics();
  record->parsePCF(testing::NewMessage(166, p).get());
  return record;
}

std::vector<int> connects(const VXIStatisticsRows& rows) {
  std::vector<int> out;
  for (const auto& r : rows.rows) out.push_back(r.conn_c);
  return out;
}

// Reads with a fresh zeroed row and returns the connection counts in the order the container gave
// the rows, which is newest first. Query type 0 is the current read, 1 the recent read and 2 the
// history read.
std::vector<int> vxiRead(AGFStatisticsContainer& container, int queryType) {
  VXIStatisticsRows rows;
  zvx_qmvxistat_data_t row{};
  container.GetVXIStatistics(rows, row, queryType);
  return connects(rows);
}

// The records are told apart by the counts 1 to 7. The order of the reads matters: recent and
// current come first and the history read still finds all seven, so neither of them marks a record
// as taken by history.
TEST(StatisticsContainer, CurrentRecentAndHistoryReadsOfSevenVXIRecords) {
  AGFStatisticsContainer container;
  for (int i = 1; i <= 7; ++i) container.appendVXIStatistics(vxiRecord(i));
  EXPECT_EQ(vxiRead(container, 1), (std::vector<int>{7, 6, 5, 4, 3}));
  EXPECT_EQ(vxiRead(container, 0), (std::vector<int>{7}));
  EXPECT_EQ(container.VXIRecords().entries(), 7u) << "reads delete nothing";
  EXPECT_EQ(vxiRead(container, 2), (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(vxiRead(container, 2), std::vector<int>{}) << "a second history read finds nothing new";
  EXPECT_EQ(vxiRead(container, 0), (std::vector<int>{7}));
}

// An unsupported type returns 0 and adds no row although each list holds a record; the type is
// still written into the caller's row.
TEST(StatisticsContainer, OtherQueryTypesGiveNothing) {
  AGFStatisticsContainer container;
  container.appendVXIStatistics(vxiRecord(1));
  container.appendQueueStatistics(queueRecord({"Q1"}, 1));
  container.appendChannelStatistics(channelRecord("CH1", 1));
  for (int queryType : {3, -1}) {
    VXIStatisticsRows vxiRows;
    zvx_qmvxistat_data_t vxiRow{};
    EXPECT_EQ(container.GetVXIStatistics(vxiRows, vxiRow, queryType), 0) << queryType;
    EXPECT_EQ(vxiRow.querytype, queryType);
    QueueStatisticsRows queueRows;
    zvx_qmq_stat_data_t queueRow{};
    EXPECT_EQ(container.GetQueueStatistics(queueRows, queueRow, queryType, nullptr), 0) << queryType;
    EXPECT_EQ(queueRow.querytype, queryType);
    ChannelStatisticsRows channelRows;
    zvx_qmch_stat_data_t channelRow{};
    EXPECT_EQ(container.GetChannelStatistics(channelRows, channelRow, queryType, nullptr), 0) << queryType;
    EXPECT_EQ(channelRow.querytype, queryType);
    EXPECT_TRUE(vxiRows.rows.empty() && queueRows.rows.empty() && channelRows.rows.empty()) << queryType;
  }
  // A null record is ignored, so the count stays at the one appended above.
  container.appendVXIStatistics(nullptr);
  EXPECT_EQ(container.VXIRecords().entries(), 1u);
}

// The records are numbered by their put count, 5 being the newest. A named current read goes back
// to the newest record that holds the queue: Q2 is missing from 5 and 4, so its row comes from 3.
TEST(StatisticsContainer, AQueueOnlyInTheThirdNewestRecord) {
  AGFStatisticsContainer container;
  container.appendQueueStatistics(queueRecord({"Q1", "Q9"}, 1));
  container.appendQueueStatistics(queueRecord({"Q1", "Q9"}, 2));
  container.appendQueueStatistics(queueRecord({"Q1", "Q2"}, 3));
  container.appendQueueStatistics(queueRecord({"Q1"}, 4));
  container.appendQueueStatistics(queueRecord({"Q1"}, 5));
  const struct {
    int queryType;
    const char* name;
    std::vector<int> puts;
  } cases[] = {
      {0, "Q2", {3}}, {1, "Q9", {2, 1}}, {0, "Q1", {5}}, {1, "Q1", {5, 4, 3, 2, 1}}, {0, nullptr, {5}}, {0, "Q7", {}},
  };
  for (const auto& c : cases) {
    QueueStatisticsRows rows;
    zvx_qmq_stat_data_t row{};
    EXPECT_EQ(container.GetQueueStatistics(rows, row, c.queryType, c.name), 1);
    std::vector<int> puts;
    for (const auto& r : rows.rows) puts.push_back(r.put_c);
    EXPECT_EQ(puts, c.puts) << c.queryType << " " << (c.name ? c.name : "null");
    for (const auto& r : rows.rows) EXPECT_EQ(r.querytype, c.queryType);
  }
  // The recent count applies to records that hold the queue. With a count of 1, records 5, 4 and 3
  // lack Q9 and do not use it up, so the row comes from 2 and the older 1 is left out.
  container.setRecentSample(1);
  QueueStatisticsRows rows;
  zvx_qmq_stat_data_t row{};
  container.GetQueueStatistics(rows, row, 1, "Q9");
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0].put_c, 2);
}

TEST(StatisticsContainer, DetailByHandleAndByHistory) {
  AGFStatisticsContainer container;
  container.appendVXIStatistics(vxiRecord(1));
  container.appendVXIStatistics(vxiRecord(2));
  container.appendQueueStatistics(queueRecord({"Q1", "Q2"}, 1));
  const auto& vxi = container.VXIRecords().records();
  // New records go to the back of the list, so the front is the first one appended.
  const int firstHandle = static_cast<AGFVXIStatistics*>(vxi.front())->SampleHandle();
  auto* queues = static_cast<AGFQueueStatistics*>(container.QueueRecords().records().front());
  const int secondGroup = queues->groups[1]->SampleHandle();

  MessageDetailRows details;
  zvx_qmvximdet_data_t detail{};
  EXPECT_EQ(container.GetVXIDetail(details, detail, firstHandle, 0), 1);
  ASSERT_EQ(details.rows.size(), 7u);
  EXPECT_EQ(details.rows[0].samphdl, firstHandle);
  details.rows.clear();
  EXPECT_EQ(container.GetQueueDetail(details, detail, secondGroup, 0), 1);
  ASSERT_EQ(details.rows.size(), 8u);
  for (const auto& d : details.rows) EXPECT_EQ(d.samphdl, secondGroup);
  details.rows.clear();
  EXPECT_EQ(container.GetQueueDetail(details, detail, -5, 0), 1) << "an unknown handle";
  EXPECT_EQ(container.GetVXIDetail(details, detail, -5, 0), 1);
  EXPECT_TRUE(details.rows.empty());

  CallDetailRows calls;
  zvx_qmvxicdet_data_t call{};
  // With the history argument set, the handle 0 does not select a record: both give 8 rows, and
  // the repeat adds none because the first read marked them.
  container.GetVXIDetail(calls, call, 0, 1);
  EXPECT_EQ(calls.rows.size(), 16u) << "eight rows of each VXI record";
  container.GetVXIDetail(calls, call, 0, 1);
  EXPECT_EQ(calls.rows.size(), 16u);
  // The message detail of the same VXI records is still unread, so its mark is separate from that
  // of the call detail. Two records give 7 rows each, and the one queue record gives 8 for each of
  // its two groups.
  container.GetVXIDetail(details, detail, 0, 1);
  container.GetQueueDetail(details, detail, 0, 1);
  EXPECT_EQ(details.rows.size(), 14u + 16u);
}

TEST(StatisticsContainer, RetentionWithoutAndWithHistoryReads) {
  // No history read was made on this container, so records beyond the recent five go at once,
  // however young they are.
  AGFStatisticsContainer plain;
  for (int i = 1; i <= 7; ++i) {
    plain.appendVXIStatistics(vxiRecord(i));
    plain.appendQueueStatistics(queueRecord({"Q1"}, i));
    plain.appendChannelStatistics(channelRecord("CH1", i));
  }
  plain.CheckOverdue();
  EXPECT_EQ(plain.VXIRecords().entries(), 5u);
  EXPECT_EQ(plain.QueueRecords().entries(), 5u);
  EXPECT_EQ(plain.ChannelRecords().entries(), 5u);

  AGFStatisticsContainer container;
  // One history read, even of an empty container, makes it hold older records back for a history
  // reader.
  vxiRead(container, 2);
  for (int i = 1; i <= 7; ++i) container.appendVXIStatistics(vxiRecord(i));
  container.CheckOverdue();
  EXPECT_EQ(container.VXIRecords().entries(), 7u) << "the two oldest wait for the history reader";
  const time_t oldest = container.VXIRecords().records().front()->created;
  const time_t newest = container.VXIRecords().records().back()->created;
  // The oldest record is exactly 1800 seconds old here and still stays; the limit has to be
  // exceeded.
  container.CheckOverdue(oldest + 1800);
  EXPECT_EQ(container.VXIRecords().entries(), 7u);
  // Counting from the newest record makes all seven older than 1800 seconds, yet only the two
  // beyond the recent five go.
  container.CheckOverdue(newest + 1801);
  EXPECT_EQ(container.VXIRecords().entries(), 5u) << "deleted 1800 seconds after their creation";
  EXPECT_EQ(vxiRead(container, 1), (std::vector<int>{7, 6, 5, 4, 3}));
}

TEST(StatisticsContainer, RecentSampleCounts) {
  // The count governs both the rows of a recent read and what CheckOverdue keeps; with 12 of 15
  // records, 15 down to 4 remain.
  for (unsigned recent : {5u, 12u}) {
    AGFStatisticsContainer container;
    container.setRecentSample(recent);
    for (int i = 1; i <= 15; ++i) container.appendChannelStatistics(channelRecord("CH1", i));
    ChannelStatisticsRows rows;
    zvx_qmch_stat_data_t row{};
    container.GetChannelStatistics(rows, row, 1, "CH1");
    EXPECT_EQ(rows.rows.size(), recent);
    EXPECT_EQ(rows.rows.front().msg_c, 15);
    container.CheckOverdue();
    EXPECT_EQ(container.ChannelRecords().entries(), recent);
  }
}

TEST(StatisticsProcessor, MessagesOfEachCommandBecomeRecords) {
  AGFStatisticsContainer container;
  AGFStatisticsProcessor reader(nullptr, kAccountingOpenBrowse, nullptr, &container);
  MAGFExceptionHandler::Get()->Remove();
  PCFWriter queue = header();
  queue.group(8011, PCFWriter().string(2016, "Q1"));
  PCFWriter channel = header();
  channel.group(8012, PCFWriter().string(3501, "CH1"));
  // The cases share one container, so each row holds the totals so far and not what its own
  // message adds: 165 leaves the VXI count at 1 and raises the queue count to 1. Commands 167, 168
  // and 1 change nothing.
  const struct {
    int command;
    PCFWriter parameters;
    size_t vxi, queues, channels;
  } cases[] = {
      {164, header(), 1, 0, 0}, {165, queue, 1, 1, 0}, {166, channel, 1, 1, 1},
      {167, header(), 1, 1, 1}, {168, queue, 1, 1, 1}, {1, header(), 1, 1, 1},
  };
  for (const auto& c : cases) {
    reader.Collect(testing::NewMessage(c.command, c.parameters).get());
    EXPECT_EQ(container.VXIRecords().entries(), c.vxi) << c.command;
    EXPECT_EQ(container.QueueRecords().entries(), c.queues) << c.command;
    EXPECT_EQ(container.ChannelRecords().entries(), c.channels) << c.command;
  }
  reader.Collect(nullptr);
  // Without a container the record is still parsed, and the reader then deletes it.
  AGFStatisticsProcessor alone(nullptr, kAccountingOpenBrowse, nullptr, nullptr);
  MAGFExceptionHandler::Get()->Remove();
  alone.Collect(testing::NewMessage(164, header()).get());
}

}  // namespace
}  // namespace zvx
