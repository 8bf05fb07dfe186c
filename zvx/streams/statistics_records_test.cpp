// VXI, queue and channel statistics records made from messages, and the rows they give.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "zvx/streams/channel_statistics.h"
#include "zvx/streams/queue_statistics.h"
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

// The common header over an interval of 60 seconds.
PCFWriter minute() {
  PCFWriter p;
  p.string(2015, "QM1").integer(31, 600).interval("2026-12-14", "10.15.30", "2026-12-14", "10.16.30");
  return p;
}

// Blanks every byte, so a column the record leaves alone can be told from one it writes. The query
// type is set afterwards because the blank bytes would otherwise read as some large number.
zvx_qmvxistat_data_t vxiTemplate() {
  zvx_qmvxistat_data_t row;
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.qmname, "QM1", 3);
  row.querytype = 0;
  return row;
}

zvx_qmvximdet_data_t detailTemplate() {
  zvx_qmvximdet_data_t row;
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.originnode, "QM1:ZQ", 6);
  row.samptype = 4;
  return row;
}

zvx_qmvxicdet_data_t callTemplate() {
  zvx_qmvxicdet_data_t row;
  std::memset(&row, ' ', sizeof row);
  row.samptype = 4;
  return row;
}

AGFVXIStatistics parsedVXI(const PCFWriter& p) {
  AGFVXIStatistics record;
  record.parsePCF(testing::NewMessage(164, p).get());
  return record;
}

zvx_qmvxistat_data_t vxiRow(AGFVXIStatistics& record) {
  VXIStatisticsRows rows;
  zvx_qmvxistat_data_t row = vxiTemplate();
  EXPECT_EQ(record.GetData(rows, row, 0), 1);
  EXPECT_EQ(rows.rows.size(), 1u);
  // The size check above does not stop the test, so an empty result returns the template instead
  // of reading past the end.
  return rows.rows.empty() ? row : rows.rows[0];
}

// Rates are hundredths per second, cut to whole numbers: 10 connections in 60 seconds give 10 x
// 100 / 60 = 16, and 2 failed ones give 3.
TEST(VXIStatistics, ConnectionsOverAMinute) {
  PCFWriter p = minute();
  p.integer(712, 10).integer(749, 2).integer(713, 4).integers(714, {1, 2, 3});
  AGFVXIStatistics record = parsedVXI(p);
  EXPECT_EQ(record.secElapsed, 60);
  const zvx_qmvxistat_data_t r = vxiRow(record);
  EXPECT_EQ(r.conn_c, 10);
  EXPECT_EQ(r.conn_r, 16);
  EXPECT_EQ(r.conn_fl_c, 2);
  EXPECT_EQ(r.conn_fl_r, 3);
  EXPECT_EQ(r.conn_max, 4);
  EXPECT_EQ(r.dsc_nrm_c, 1);
  EXPECT_EQ(r.dsc_imp_c, 2);
  EXPECT_EQ(r.dsc_qmgr_c, 3);
  EXPECT_EQ(r.cmd_level, 600);
  EXPECT_EQ(r.intrvl_tm, 60);
  EXPECT_EQ(r.samphdl, record.SampleHandle());
  EXPECT_EQ(Text(r.qmname), "QM1") << "the request's columns stay";
  // The start 2026-12-14 10.15.30 becomes a leading 1, then 261214, 101530 and three zeros, 16
  // characters in all.
  EXPECT_EQ(std::string(r.intst_dttm, 16), "1261214101530000");
  EXPECT_EQ(r.msg_exp_c, 0);
}

// Without an interval the elapsed time is 1, which keeps the rate division defined. A missing
// connection counter is -1 and goes through the same formula, so -1 x 100 / 1 gives -100.
TEST(VXIStatistics, MissingConnectionCountersAndTimes) {
  PCFWriter p;
  p.string(2015, "QM1");
  AGFVXIStatistics record = parsedVXI(p);
  EXPECT_EQ(record.secElapsed, 1);
  const zvx_qmvxistat_data_t r = vxiRow(record);
  EXPECT_EQ(r.conn_c, -1);
  EXPECT_EQ(r.conn_r, -100);
  EXPECT_EQ(r.conn_max, -1);
  // The put list starts from zeros, so its sum is 0 and not -1 when the message lacks it.
  EXPECT_EQ(r.put_c, 0);
  EXPECT_EQ(std::string(r.intst_dttm, 16), std::string(16, ' '));
}

TEST(VXIStatistics, PutsAndPutBytesByPersistence) {
  PCFWriter p = minute();
  p.integers(735, {3, 5}).integers64(748, {4000000000LL, 1});
  AGFVXIStatistics record = parsedVXI(p);
  const zvx_qmvxistat_data_t r = vxiRow(record);
  EXPECT_EQ(r.put_c, 8);
  // The sum 4000000000 + 1 is beyond a 32-bit integer; the text column carries it whole.
  EXPECT_EQ(Text(r.put_b_cs), "4000000001");

  MessageDetailRows rows;
  const zvx_qmvximdet_data_t row = detailTemplate();
  EXPECT_EQ(record.GetMessageData(rows, const_cast<zvx_qmvximdet_data_t&>(row), 0), 1);
  ASSERT_EQ(rows.rows.size(), 7u) << "seven message metrics";
  for (int metric = 0; metric < 7; ++metric) {
    EXPECT_EQ(rows.rows[metric].msg_metr, metric);
    EXPECT_EQ(rows.rows[metric].samphdl, record.SampleHandle());
    EXPECT_EQ(rows.rows[metric].samptype, 4) << "the request's sample type stays";
    EXPECT_EQ(rows.rows[metric].intrvl_tm, 60);
  }
  EXPECT_EQ(rows.rows[0].npm_c, 3);
  EXPECT_EQ(rows.rows[0].pm_c, 5);
  // Metric 4 holds the put bytes. 4000000000 is above 2147483647, so this column gives -1, while
  // the 1 beside it fits.
  EXPECT_EQ(rows.rows[4].npm_c, -1) << "too large for the count";
  EXPECT_EQ(rows.rows[4].pm_c, 1);
}

TEST(VXIStatistics, AShortOpensListAndAnUnknownParameter) {
  PCFWriter p = minute();
  p.integers(733, {1, 2, 3, 4, 5, 6, 7, 8}).integer(2709, 99);
  AGFVXIStatistics record = parsedVXI(p);
  // The message brings 8 of the 13 elements and the rest keep 0, so the sum of the opens is 1 + 2
  // + ... + 8 = 36.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(record.opens[i], i < 8 ? i + 1 : 0) << "element " << i;
  EXPECT_EQ(vxiRow(record).opn_c, 36);

  CallDetailRows calls;
  zvx_qmvxicdet_data_t row = callTemplate();
  EXPECT_EQ(record.GetCallData(calls, row, 0), 1);
  ASSERT_EQ(calls.rows.size(), 8u) << "eight call metrics";
  for (int metric = 0; metric < 8; ++metric) EXPECT_EQ(calls.rows[metric].call_metr, metric);
  EXPECT_EQ(calls.rows[0].serv_c, 0);
  EXPECT_EQ(calls.rows[0].q_c, 1);

  PCFWriter unknown = minute();
  unknown.integer(2709, 99);
  AGFVXIStatistics withUnknown = parsedVXI(unknown);
  AGFVXIStatistics plain = parsedVXI(minute());
  zvx_qmvxistat_data_t a = vxiRow(withUnknown);
  zvx_qmvxistat_data_t b = vxiRow(plain);
  // Each record has its own handle, the one expected difference. With it made equal the rows can
  // be compared byte by byte, since both began as the same template.
  a.samphdl = b.samphdl;
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the unknown id changes nothing";
}

// The last argument tells a history read from a current one. A history read marks the record and
// later ones skip it; a current read ignores the mark.
TEST(VXIStatistics, HistoryReadsTakeARecordOnce) {
  AGFVXIStatistics record = parsedVXI(minute());
  VXIStatisticsRows rows;
  zvx_qmvxistat_data_t row = vxiTemplate();
  record.GetData(rows, row, 1);
  record.GetData(rows, row, 1);
  EXPECT_EQ(rows.rows.size(), 1u);
  record.GetData(rows, row, 0);
  EXPECT_EQ(rows.rows.size(), 2u) << "a current read still gives the row";
}

// Each name becomes a group with the same counters, so the expected values do not depend on the
// name. With withPutFailures false, parameter 754 is left out to show how a missing counter comes
// out.
std::unique_ptr<AGFQueueStatistics> parsedQueues(const std::vector<std::string>& names,
                                                 bool withPutFailures = true) {
  PCFWriter p = minute();
  p.integer(732, static_cast<int32_t>(names.size()));
  for (const std::string& name : names) {
    PCFWriter g;
    g.string(2016, name).integer(20, 1).integers(703, {10, 21}).integers(735, {2, 4}).integer(740, 0);
    if (withPutFailures) g.integer(754, 1);
    p.group(8011, g);
  }
  auto record = std::make_unique<AGFQueueStatistics>();
  record->parsePCF(testing::NewMessage(165, p).get());
  return record;
}

std::vector<std::string> queueNames(const QueueStatisticsRows& rows) {
  std::vector<std::string> names;
  for (const auto& r : rows.rows) names.push_back(Text(r.qname));
  return names;
}

TEST(QueueStatistics, GroupsHandlesAndExactNameFilters) {
  auto parsed = parsedQueues({"Q1", "Q2", "Q3"});
  AGFQueueStatistics& record = *parsed;
  ASSERT_EQ(record.groups.size(), 3u);
  // Groups get consecutive handles in the order of the message, so the expected ones all follow
  // from the first.
  const int h = record.groups[0]->SampleHandle();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(record.groups[i]->index, i);
    EXPECT_EQ(record.groups[i]->SampleHandle(), h + i);
  }
  // Names match exactly: neither another case nor a trailing blank is accepted. The result is 1
  // only when a row was given, unlike the container's read, which returns 1 without rows too.
  const struct {
    const char* filter;
    std::vector<std::string> names;
  } cases[] = {{nullptr, {"Q1", "Q2", "Q3"}}, {"", {"Q1", "Q2", "Q3"}}, {"Q2", {"Q2"}}, {"q2", {}}, {"Q2 ", {}}};
  for (const auto& c : cases) {
    QueueStatisticsRows rows;
    zvx_qmq_stat_data_t row{};
    EXPECT_EQ(record.GetData(rows, row, 0, c.filter), c.names.empty() ? 0 : 1) << (c.filter ? c.filter : "null");
    EXPECT_EQ(queueNames(rows), c.names) << (c.filter ? c.filter : "null");
  }
}

TEST(QueueStatistics, AverageTimeCountsAndMissingCounters) {
  auto parsed = parsedQueues({"Q1"}, false);
  AGFQueueStatistics& record = *parsed;
  QueueStatisticsRows rows;
  zvx_qmq_stat_data_t row{};
  record.GetData(rows, row, 0, nullptr);
  ASSERT_EQ(rows.rows.size(), 1u);
  const zvx_qmq_stat_data_t& r = rows.rows[0];
  // The plain mean of 10 and 21, 15.5 cut to 15; weighting by the puts 2 and 4 would give 17.
  EXPECT_EQ(r.avg_qtm, 15);
  EXPECT_EQ(r.put_c, 6);
  EXPECT_EQ(r.put_r, 10);
  EXPECT_EQ(r.put_fail_c, -1) << "754 missing";
  // A missing counter has no rate either: here the -1 is passed on as it is, not multiplied as in
  // the connection rate of a VXI record.
  EXPECT_EQ(r.put_fail_r, -1);
  EXPECT_EQ(r.qtype, 1);
  EXPECT_EQ(r.qmin_dep, 0);
  EXPECT_EQ(r.qmax_dep, -1);
  EXPECT_EQ(r.obj_count, 1);
  EXPECT_EQ(r.samphdl, record.groups[0]->SampleHandle());

  MessageDetailRows details;
  zvx_qmvximdet_data_t detail = detailTemplate();
  EXPECT_EQ(record.GetMessageData(details, detail, record.groups[0]->SampleHandle(), 0), 1);
  ASSERT_EQ(details.rows.size(), 8u);
  // The average queue time follows the seven common metrics as number 13, with its two times in
  // the count columns and -1 as the rates.
  const int metrics[] = {0, 1, 2, 3, 4, 5, 6, 13};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(details.rows[i].msg_metr, metrics[i]);
  const zvx_qmvximdet_data_t& average = details.rows[7];
  EXPECT_EQ(average.npm_c, 10);
  EXPECT_EQ(average.pm_c, 21);
  EXPECT_EQ(average.npm_r, -1);
  EXPECT_EQ(average.pm_r, -1);
  EXPECT_EQ(details.rows[0].npm_c, 2);
  EXPECT_EQ(details.rows[0].pm_r, 6);
}

TEST(QueueStatistics, DetailOfTheSecondGroupAndLargeCounts) {
  PCFWriter p = minute();
  for (int32_t puts : {1, 30000000}) {
    PCFWriter g;
    g.string(2016, "Q" + std::to_string(puts)).integers(735, {puts, 0});
    p.group(8011, g);
  }
  AGFQueueStatistics record;
  record.parsePCF(testing::NewMessage(165, p).get());
  ASSERT_EQ(record.groups.size(), 2u);
  MessageDetailRows details;
  zvx_qmvximdet_data_t row = detailTemplate();
  EXPECT_EQ(record.GetMessageData(details, row, record.groups[1]->SampleHandle(), 0), 1);
  ASSERT_EQ(details.rows.size(), 8u);
  for (const auto& d : details.rows) EXPECT_EQ(d.samphdl, record.groups[1]->SampleHandle());
  EXPECT_EQ(details.rows[0].npm_c, 30000000);
  // 30000000 x 100 is 3000000000, beyond a signed 32-bit integer, before the division by 60 brings
  // it down to 50000000.
  EXPECT_EQ(details.rows[0].npm_r, 50000000) << "the rate is formed in 64 bits";
  // One past the last group's handle belongs to no group of this record, so the result is 0.
  EXPECT_EQ(record.GetMessageData(details, row, record.groups[1]->SampleHandle() + 1, 0), 0);
}

TEST(QueueStatistics, AMessageWithoutGroups) {
  auto parsed = parsedQueues({});
  AGFQueueStatistics& record = *parsed;
  QueueStatisticsRows rows;
  zvx_qmq_stat_data_t row{};
  EXPECT_EQ(record.GetData(rows, row, 0, nullptr), 0);
  // This read returns 0 because no row came out, yet it marks the record all the same. The next
  // history read then returns 1, since a record already taken is skipped without being searched
  // for rows.
  EXPECT_EQ(record.GetData(rows, row, 1, nullptr), 0);
  EXPECT_EQ(record.isHisAccess(), 1) << "a history read marks it";
  EXPECT_EQ(record.GetData(rows, row, 1, nullptr), 1) << "and the next one skips it";
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(record.isCallHis(), 1);
}

PCFWriter channelGroup(const std::string& name, const std::string& connection) {
  PCFWriter g;
  g.string(3501, name).integer(1511, 3).string(2017, "QM2").string(3506, connection);
  return g;
}

TEST(ChannelStatistics, RatesAndTextsOfOneGroup) {
  PCFWriter p = minute();
  PCFWriter g = channelGroup("CH1", "host(1414)");
  g.integer(728, 600).integer64(746, 1048576).integer(720, 5).integer(726, 1).integer(702, 7);
  p.integer(732, 1).group(8012, g);
  AGFChannelStatistics record;
  record.parsePCF(testing::NewMessage(166, p).get());
  // Both detail marks are set by parsing alone, before any read, so a channel record does not wait
  // for a detail read.
  EXPECT_EQ(record.isMessageHis(), 1);
  EXPECT_EQ(record.isCallHis(), 1);
  ChannelStatisticsRows rows;
  zvx_qmch_stat_data_t row{};
  EXPECT_EQ(record.GetData(rows, row, 0, nullptr), 1);
  ASSERT_EQ(rows.rows.size(), 1u);
  const zvx_qmch_stat_data_t& r = rows.rows[0];
  EXPECT_EQ(r.msg_c, 600);
  EXPECT_EQ(r.msg_r, 1000);
  EXPECT_EQ(Text(r.byte_s), "1048576");
  // 1048576 x 100 / 60 is 1747626.67, cut and not rounded; likewise 5 full batches give 8 and 1
  // incomplete batch gives 1.
  EXPECT_EQ(r.byte_r, 1747626);
  EXPECT_EQ(r.full_bat_c, 5);
  EXPECT_EQ(r.full_bat_r, 8);
  EXPECT_EQ(r.incm_bat_c, 1);
  EXPECT_EQ(r.incm_bat_r, 1);
  EXPECT_EQ(r.avg_bs, 7);
  EXPECT_EQ(r.nettm_min, -1) << "times missing";
  EXPECT_EQ(r.exittm_max, -1);
  EXPECT_EQ(r.put_rtr_c, -1);
  EXPECT_EQ(r.chtype, 3);
  // The channel name is padded with blanks to 20 characters, while the remote queue manager name
  // keeps the zeros of the empty row behind its text.
  EXPECT_EQ(std::string(r.chname, sizeof r.chname), "CH1" + std::string(17, ' '));
  EXPECT_EQ(std::string(r.rmt_qmgr, sizeof r.rmt_qmgr), "QM2" + std::string(45, '\0'));
  EXPECT_EQ(std::string(r.conn_name, 10), "host(1414)");
  EXPECT_EQ(r.conn_name[10], '\0');
  EXPECT_EQ(r.samphdl, record.groups[0]->SampleHandle());
}

TEST(ChannelStatistics, BytesOfAnotherTypeAndAMissingTotal) {
  PCFWriter p = minute();
  PCFWriter list = channelGroup("CH1", "a");
  list.integers64(746, {5});
  PCFWriter missing = channelGroup("CH2", "b");
  p.group(8012, list).group(8012, missing);
  AGFChannelStatistics record;
  record.parsePCF(testing::NewMessage(166, p).get());
  ASSERT_EQ(record.groups.size(), 2u);
  EXPECT_EQ(record.groups[0]->bytes, 0) << "a 64-bit list is not a single 64-bit integer";
  ChannelStatisticsRows rows;
  zvx_qmch_stat_data_t row{};
  record.GetData(rows, row, 0, "CH2");
  ASSERT_EQ(rows.rows.size(), 1u);
  // A total of another type leaves 0 in its group, but a group without 746 gives -1, and its rate
  // stays -1.
  EXPECT_EQ(Text(rows.rows[0].byte_s), "-1");
  EXPECT_EQ(rows.rows[0].byte_r, -1);
}

TEST(ChannelStatistics, InstancesOfOneChannelAndNameFilters) {
  PCFWriter p = minute();
  p.group(8012, channelGroup("CH1", "a")).group(8012, channelGroup("CH1", "b")).group(8012, channelGroup("CH2", "c"));
  AGFChannelStatistics record;
  record.parsePCF(testing::NewMessage(166, p).get());
  // Two groups share the name CH1, as two instances of one channel. The filter gives both, so a
  // channel name does not identify a single row.
  const struct {
    const char* filter;
    size_t rows;
  } cases[] = {{nullptr, 3}, {"CH1", 2}, {"ch1", 0}, {"CH2", 1}};
  for (const auto& c : cases) {
    ChannelStatisticsRows rows;
    zvx_qmch_stat_data_t row{};
    EXPECT_EQ(record.GetData(rows, row, 0, c.filter), c.rows > 0 ? 1 : 0) << (c.filter ? c.filter : "null");
    EXPECT_EQ(rows.rows.size(), c.rows) << (c.filter ? c.filter : "null");
  }
  ChannelStatisticsRows history;
  zvx_qmch_stat_data_t row{};
  record.GetData(history, row, 1, nullptr);
  record.GetData(history, row, 1, nullptr);
  EXPECT_EQ(history.rows.size(), 3u) << "a history read takes the record once";
}

}  // namespace
}  // namespace zvx
