// VXI and queue accounting records made from messages, and the rows they give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "zvx/streams/queue_accounting.h"
#include "zvx/streams/vxi_accounting.h"

namespace zvx {
namespace {

using testing::CallDetailRows;
using testing::MessageDetailRows;
using testing::PCFWriter;
using testing::QueueAccountingRows;
using testing::Text;
using testing::VXIAccountingRows;

// An interval of 50 seconds.
PCFWriter vxiMessage(const std::string& application = "APP.A") {
  PCFWriter p;
  p.string(2015, "QM1").integer(31, 600).interval("2009-01-08", "10.15.30", "2009-01-08", "10.16.20");
  p.bytes(7006, std::vector<uint8_t>(24, 0xAB)).string(3024, application).integer(1024, 4711);
  return p;
}

// The connection id of vxiMessage as the records keep it.
std::string hexAB() {
  std::string hex;
  for (int i = 0; i < 24; ++i) hex += "AB";
  return hex;
}

// Thirteen object types with only elements 0 and 4 set. BaseGetCallDetail takes element 0 to the q
// columns and element 4 to the qmgr columns, and refuses lists of fewer than nine elements.
std::vector<int32_t> opensAtQueueAndManager() {
  std::vector<int32_t> opens(13, 0);
  opens[0] = 1;
  opens[4] = 1;
  return opens;
}

// Follows one message from parsePCF to the summary row and the call detail rows. The summary adds
// up the whole opens list, while the detail shows its elements in separate columns.
TEST(VXIAccounting, OpensOfTwoObjectTypesOverFiftySeconds) {
  PCFWriter p = vxiMessage();
  p.integers(733, opensAtQueueAndManager());
  AGFVXIAccounting record;
  record.parsePCF(testing::NewMessage(167, p).get());
  EXPECT_EQ(record.secElapsed, 50);
  EXPECT_STREQ(record.qmgrName, "QM1");
  EXPECT_EQ(record.commandLevel, 600);
  EXPECT_EQ(std::string(record.connectionId), hexAB());

  VXIAccountingRows rows;
  zvx_qmvxiacct_data_t row;
  // Blanks make it visible which columns GetData fills: the name set here must survive, and the
  // connection time must stay blank because the message has none.
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.qmname, "QM1", 3);
  row.querytype = 0;
  EXPECT_EQ(record.GetData(rows, row, 0), 1);
  ASSERT_EQ(rows.rows.size(), 1u);
  const zvx_qmvxiacct_data_t& r = rows.rows[0];
  EXPECT_EQ(r.opn_c, 2);
  // Rates are in hundredths per second: 2 opens x 100 / 50 seconds = 4.
  EXPECT_EQ(r.opn_r, 4);
  EXPECT_EQ(r.samphdl, record.SampleHandle());
  EXPECT_EQ(Text(r.qmname), "QM1") << "the request's columns stay";
  EXPECT_EQ(Text(r.app_name), "APP.A");
  EXPECT_EQ(r.app_pid, 4711);
  EXPECT_EQ(r.app_tid, -1);
  EXPECT_EQ(r.intrvl_tm, 50);
  // The stamp is a leading 1, then 09 01 08 for the date, 10 15 30 for the time and three zeros.
  EXPECT_EQ(std::string(r.intst_dttm, 16), "1090108101530000");
  EXPECT_EQ(std::string(r.conn_dttm, 16), std::string(16, ' ')) << "no connection time";
  EXPECT_EQ(r.put_c, 0);
  EXPECT_EQ(Text(r.put_b_cs), "0");

  CallDetailRows calls;
  zvx_qmvxicdet_data_t callRow;
  std::memset(&callRow, ' ', sizeof callRow);
  callRow.samptype = 0;
  record.GetCallData(calls, callRow, 0);
  ASSERT_EQ(calls.rows.size(), 8u) << "eight call kinds";
  const zvx_qmvxicdet_data_t& opens = calls.rows[0];
  EXPECT_EQ(opens.call_metr, 0);
  // One open of the single object type gives 1 x 100 / 50 = 2 as its rate, half of the summary's
  // 4.
  EXPECT_EQ(opens.q_c, 1);
  EXPECT_EQ(opens.q_r, 2);
  EXPECT_EQ(opens.qmgr_c, 1);
  EXPECT_EQ(opens.qmgr_r, 2);
  for (int32_t other : {opens.nl_c, opens.prcs_c, opens.ch_c, opens.auth_c, opens.list_c, opens.serv_c})
    EXPECT_EQ(other, 0);
  EXPECT_EQ(opens.samphdl, record.SampleHandle());
  EXPECT_EQ(opens.samptype, 0);
}

// 3000000000 is more than a 32-bit count can hold (2147483647). The summary row therefore gives
// the total as text, and the detail row, whose columns are 32-bit, shows -1 for it.
TEST(VXIAccounting, PutBytesAboveTheCountRange) {
  PCFWriter p = vxiMessage();
  p.integers64(748, {3000000000, 0}).integers(735, {3, 4});
  AGFVXIAccounting record;
  record.parsePCF(testing::NewMessage(167, p).get());
  VXIAccountingRows rows;
  zvx_qmvxiacct_data_t row{};
  record.GetData(rows, row, 0);
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_STREQ(rows.rows[0].put_b_cs, "3000000000");
  // The put count adds both elements of its list, 3 + 4; the detail rows below keep them apart as
  // npm and pm.
  EXPECT_EQ(rows.rows[0].put_c, 7);
  MessageDetailRows details;
  zvx_qmvximdet_data_t detail{};
  record.GetMessageData(details, detail, 0);
  ASSERT_EQ(details.rows.size(), 7u);
  EXPECT_EQ(details.rows[4].msg_metr, 4);
  EXPECT_EQ(details.rows[4].npm_c, -1);
  EXPECT_EQ(details.rows[4].pm_c, 0);
  EXPECT_EQ(details.rows[0].npm_c, 3);
  EXPECT_EQ(details.rows[0].pm_c, 4);
  // 4 puts x 100 / 50 seconds = 8.
  EXPECT_EQ(details.rows[0].pm_r, 8);
}

// The last argument marks a history read. The first one gives the row and sets the record's
// history mark, so the second adds nothing; a read with 0 ignores the mark and gives the row
// again.
TEST(VXIAccounting, HistoryReadsGiveTheRowOnce) {
  AGFVXIAccounting record;
  record.parsePCF(testing::NewMessage(167, vxiMessage()).get());
  VXIAccountingRows rows;
  zvx_qmvxiacct_data_t row{};
  record.GetData(rows, row, 1);
  record.GetData(rows, row, 1);
  EXPECT_EQ(rows.rows.size(), 1u);
  record.GetData(rows, row, 0);
  EXPECT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(record.isHisAccess(), 1);
}

// A null or empty filter matches every record. Any other must equal the name in full: a different
// case, a leading part or a trailing blank is enough to fail.
TEST(VXIAccounting, ApplicationNameFilterIsExact) {
  AGFVXIAccounting record;
  record.parsePCF(testing::NewMessage(167, vxiMessage("App.A")).get());
  const struct {
    const char* filter;
    int match;
  } cases[] = {{nullptr, 1}, {"", 1}, {"App.A", 1}, {"APP.A", 0}, {"App", 0}, {"App.A ", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(record.matchApplName(c.filter), c.match) << (c.filter ? c.filter : "(none)");
}

// The id is kept as 48 hex digits, two for each of 24 bytes. Bytes past the 24th are dropped, and
// a shorter id is filled up with zeros, so the text has the same length in all three cases.
TEST(VXIAccounting, ConnectionIdTakesAtMostTwentyFourBytes) {
  const struct {
    const char* what;
    size_t length;
    std::string hex;
  } cases[] = {
      {"24 bytes", 24, std::string(48, 'F')},
      {"longer", 40, std::string(48, 'F')},
      {"shorter", 2, "FFFF" + std::string(44, '0')},
  };
  for (const auto& c : cases) {
    PCFWriter p;
    p.interval("2009-01-08", "10.15.30", "2009-01-08", "10.16.20").bytes(7006, std::vector<uint8_t>(c.length, 0xFF));
    AGFVXIAccounting record;
    record.parsePCF(testing::NewMessage(167, p).get());
    EXPECT_EQ(std::string(record.connectionId), c.hex) << c.what;
  }
}

// A parameter the record does not know is passed over without stopping the parse. The third value
// of the put list has no element to go to and must not run into the next field, and the user id is
// cut to 12 characters.
TEST(VXIAccounting, UnknownParametersAndLongListsAreCut) {
  PCFWriter p = vxiMessage();
  p.integer(9999, 5).integers(735, {1, 2, 3}).string(3025, "AVERYLONGUSERNAME");
  AGFVXIAccounting record;
  record.parsePCF(testing::NewMessage(167, p).get());
  EXPECT_EQ(record.putCount[0], 1);
  EXPECT_EQ(record.putCount[1], 2);
  EXPECT_STREQ(record.userId, "AVERYLONGUSE");
}

// One queue's counters, chosen so that each derived column can be told apart: lowest of {0, 512},
// highest of {100, 4096}, average of {10, 30}, and a byte total of 100 + 4608.
PCFWriter queueGroup(const std::string& name) {
  PCFWriter g;
  g.string(2016, name).integer(20, 1).integer(7, 1).integer(733, 2).integers(735, {1, 2});
  g.integers(737, {0, 512}).integers(736, {100, 4096}).integers(741, {10, 30}).integers64(748, {100, 4608});
  return g;
}

// Parses a command 168 message with one group for each name, in the given order, after the fields
// that the groups share. The tests reach a queue by its index in that order.
std::unique_ptr<AGFQueueAccounting> queueRecord(const std::vector<std::string>& queues,
                                                const std::string& application = "APP.A") {
  PCFWriter p = vxiMessage(application);
  p.integer(732, static_cast<int32_t>(queues.size()));
  for (const std::string& q : queues) p.group(8010, queueGroup(q));
  auto record = std::make_unique<AGFQueueAccounting>();
  record->parsePCF(testing::NewMessage(168, p).get());
  return record;
}

// The handles must follow one another because a detail request names its group by handle alone.
// The shared fields, such as the connection id and interval, must show up in each group's row.
TEST(QueueAccounting, ThreeGroupsWithConsecutiveHandlesAndANameFilter) {
  auto record = queueRecord({"Q.ONE", "Q.TWO", "Q.THREE"});
  ASSERT_EQ(record->groups.size(), 3u);
  EXPECT_EQ(record->groups[1]->SampleHandle(), record->groups[0]->SampleHandle() + 1);
  EXPECT_EQ(record->groups[2]->SampleHandle(), record->groups[0]->SampleHandle() + 2);
  EXPECT_EQ(record->isCallHis(), 1) << "no call detail for queue accounting";
  QueueAccountingRows rows;
  zvx_qmq_acct_data_t row{};
  const struct {
    const char* filter;
    std::vector<std::string> queues;
  } cases[] = {{"Q.TWO", {"Q.TWO"}}, {"q.two", {}}, {"Q.TW", {}}, {"", {"Q.ONE", "Q.TWO", "Q.THREE"}}};
  // GetData returns 1 only when some group gave a row. An empty filter takes all the groups;
  // otherwise the whole name and its case must match.
  for (const auto& c : cases) {
    rows.rows.clear();
    EXPECT_EQ(record->GetData(rows, row, c.filter, 0), c.queues.empty() ? 0 : 1) << c.filter;
    std::vector<std::string> got;
    for (const auto& r : rows.rows) got.push_back(Text(r.qname));
    EXPECT_EQ(got, c.queues) << c.filter;
  }
  rows.rows.clear();
  record->GetData(rows, row, "Q.TWO", 0);
  ASSERT_EQ(rows.rows.size(), 1u);
  const zvx_qmq_acct_data_t& r = rows.rows[0];
  EXPECT_EQ(r.samphdl, record->groups[1]->SampleHandle());
  EXPECT_EQ(r.obj_count, 3);
  EXPECT_EQ(Text(r.connid), hexAB());
  // The lowest and highest are taken over both elements: 0 from {0, 512} and 4096 from {100,
  // 4096}.
  EXPECT_EQ(r.put_min_b, 0);
  EXPECT_EQ(r.put_max_b, 4096);
  // (10 + 30) / 2 = 20.
  EXPECT_EQ(r.qtim_avg, 20);
  EXPECT_EQ(r.qtim_min, 0);
  EXPECT_EQ(r.open_c, 2);
  EXPECT_EQ(r.open_r, 4);
  EXPECT_EQ(r.put_c, 3);
  // 100 + 4608 = 4708, given as text like the byte totals of the VXI row.
  EXPECT_STREQ(r.put_b_cs, "4708");
  EXPECT_EQ(r.intrvl_tm, 50);
  EXPECT_EQ(r.close_c, -1) << "a counter missing from the message";
  EXPECT_EQ(r.close_r, -2) << "-100 over 50 seconds";
  EXPECT_EQ(r.gen_msg_c, -1);
}

// Each group gives 16 detail rows, numbered by msg_metr from 0. A handle picks one group, and
// handle 0 picks them all.
TEST(QueueAccounting, MessageDetailOfOneGroup) {
  auto record = queueRecord({"Q.ONE", "Q.TWO"});
  MessageDetailRows rows;
  zvx_qmvximdet_data_t row{};
  row.samptype = 2;
  EXPECT_EQ(record->GetMessageData(rows, row, record->groups[1]->SampleHandle(), 0), 1);
  ASSERT_EQ(rows.rows.size(), 16u);
  const zvx_qmvximdet_data_t& putMinimum = rows.rows[7];
  EXPECT_EQ(putMinimum.msg_metr, 7);
  EXPECT_EQ(putMinimum.npm_c, 0);
  EXPECT_EQ(putMinimum.pm_c, 512);
  // A minimum is no count, so a rate has no meaning for it and both rate columns hold -1.
  EXPECT_EQ(putMinimum.npm_r, -1);
  EXPECT_EQ(putMinimum.pm_r, -1);
  EXPECT_EQ(putMinimum.samptype, 2);
  EXPECT_EQ(putMinimum.samphdl, record->groups[1]->SampleHandle());
  EXPECT_EQ(rows.rows[13].npm_c, 10) << "average time on the queue";
  EXPECT_EQ(rows.rows[0].pm_c, 2);
  EXPECT_EQ(rows.rows[0].pm_r, 4);
  EXPECT_EQ(rows.rows[4].pm_c, 4608);
  rows.rows.clear();
  // A handle that belongs to no group returns 0 and adds no row.
  EXPECT_EQ(record->GetMessageData(rows, row, record->groups[1]->SampleHandle() + 100, 0), 0);
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(record->GetMessageData(rows, row, 0, 1), 1);
  // Two groups of 16 rows each. This is the first history read, so both groups are still to be
  // given.
  EXPECT_EQ(rows.rows.size(), 32u);
  // The repeated history read still returns 1 although it adds no rows, so the result alone does
  // not tell whether rows were added.
  EXPECT_EQ(record->GetMessageData(rows, row, 0, 1), 1);
  EXPECT_EQ(rows.rows.size(), 32u) << "a history read gives the groups once";
}

// Overwrites the member count inside a finished message, since the writer itself would only
// produce a matching one. The parse must not take the user id that follows as a further member of
// the group.
TEST(QueueAccounting, AGroupCountCannotLeaveItsGroup) {
  PCFWriter inner;
  inner.string(2016, "Q.INNER").integer(733, 5);
  PCFWriter p = vxiMessage();
  p.group(8010, inner);
  p.string(3025, "USER1");
  std::vector<uint8_t> bytes = testing::MessageBytes(168, p);
  // The group claims 50 members; only two follow it before the user id.
  const size_t groupAt = bytes.size() - 28 - 16 - 28 - 16;
  // Counted back from the end, the user id takes 28 bytes, the inner integer 16, the inner name 28
  // and the group's own header 16. The member count is the fourth 32-bit word of that header,
  // hence the offset of 12.
  int32_t claimed = 50;
  std::memcpy(bytes.data() + groupAt + 12, &claimed, 4);
  AGFQueueAccounting record;
  record.parsePCF(testing::NewMessage(bytes).get());
  EXPECT_TRUE(record.groups.empty()) << "a group whose members do not fit is no group";
  // Parsing ends at the bad group, so the user id behind it is not read either.
  EXPECT_STREQ(record.userId, "");
}

}  // namespace
}  // namespace zvx
