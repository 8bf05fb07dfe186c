// The accounting container: current, recent and history reads of both record
// kinds, the detail tables by sample handle and the retention of records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "zvx/streams/accounting_container.h"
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

// Elements common to both record kinds: the queue manager, a one-minute interval and the
// application name that the filters compare.
PCFWriter header(const std::string& application) {
  PCFWriter p;
  p.string(2015, "QM1").interval("2009-01-08", "10.15.30", "2009-01-08", "10.16.30").string(3024, application);
  return p;
}

// The pid serves as the record's identity in the tests, since it comes back in app_pid of the row.
// The caller must hand the new record to a container, which then owns it.
AGFVXIAccounting* vxiRecord(const std::string& application, int32_t pid) {
  PCFWriter p = header(application);
  p.integer(1024, pid);
  auto* record = new AGFVXIAccounting();
  // The message is a temporary that is gone after this statement, so the record can rely only on
  // what it took over while parsing.
  record->parsePCF(testing::NewMessage(167, p).get());
  return record;
}

// Writes one group per queue in the order given, so groups[1] of the record belongs to the second
// name.
AGFQueueAccounting* queueRecord(const std::string& application, const std::vector<std::string>& queues) {
  PCFWriter p = header(application);
  for (const std::string& q : queues) {
    PCFWriter g;
    g.string(2016, q).integers(735, {1, 1});
    p.group(8010, g);
  }
  auto* record = new AGFQueueAccounting();
  record->parsePCF(testing::NewMessage(168, p).get());
  return record;
}

// Keeps the order of the rows, so a comparison checks newest-first delivery as well as the
// selection.
std::vector<int> pids(const VXIAccountingRows& rows) {
  std::vector<int> out;
  for (const auto& r : rows.rows) out.push_back(r.app_pid);
  return out;
}

TEST(AccountingContainer, CurrentAndRecentReadsWithAnApplicationFilter) {
  AGFAccountingContainer container;
  const char* applications[] = {"A", "B", "A", "B", "A"};
  // Pids 1 to 5 go in oldest first, with the odd ones for A and the even ones for B.
  for (int i = 0; i < 5; ++i) container.appendVXIAccounting(vxiRecord(applications[i], i + 1));
  const struct {
    const char* what;
    int kind;
    const char* filter;
    std::vector<int> pids;
  } cases[] = {
      {"recent A", 1, "A", {5, 3, 1}},
      {"recent B", 1, "B", {4, 2}},
      {"recent, no filter", 1, "", {5, 4, 3, 2, 1}},
      {"current B", 0, "B", {4}},
      {"current, no filter", 0, nullptr, {5}},
      {"current, unknown application", 0, "C", {}},
  };
  // All five records fit the default limit of 5, so the recent reads are cut only by the filter.
  // The current read for B has to step over pid 5 to reach pid 4, and for the unknown application
  // C it runs through the list and still returns 1.
  for (const auto& c : cases) {
    VXIAccountingRows rows;
    zvx_qmvxiacct_data_t row{};
    EXPECT_EQ(container.GetVXIAccounting(rows, row, c.kind, c.filter), 1) << c.what;
    EXPECT_EQ(pids(rows), c.pids) << c.what;
    for (const auto& r : rows.rows) EXPECT_EQ(r.querytype, c.kind) << c.what;
  }
  // With a limit of 2 the walk back stops after pids 5 and 4.
  container.setRecentSample(2);
  VXIAccountingRows rows;
  zvx_qmvxiacct_data_t row{};
  container.GetVXIAccounting(rows, row, 1, nullptr);
  EXPECT_EQ(pids(rows), (std::vector<int>{5, 4}));
}

TEST(AccountingContainer, QueueFilterMatchingOnlyTheSecondNewestRecord) {
  AGFAccountingContainer container;
  container.appendQueueAccounting(queueRecord("A", {"Q.OLD"}));
  container.appendQueueAccounting(queueRecord("A", {"Q.X", "Q.WANTED"}));
  container.appendQueueAccounting(queueRecord("A", {"Q.X", "Q.Y"}));
  QueueAccountingRows rows;
  zvx_qmq_acct_data_t row{};
  // The newest record passes the application filter but has no Q.WANTED, so it is not counted and
  // the search goes on. The second newest gives the one row and ends the read.
  EXPECT_EQ(container.GetQueueAccounting(rows, row, 0, "A", "Q.WANTED"), 1);
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(Text(rows.rows[0].qname), "Q.WANTED");
  EXPECT_EQ(rows.rows[0].querytype, 0);
  rows.rows.clear();
  container.GetQueueAccounting(rows, row, 1, "", "Q.X");
  // Q.X is in the two newest records and missing from the oldest, so a recent read gives one row
  // from each of the two.
  EXPECT_EQ(rows.rows.size(), 2u);
  rows.rows.clear();
  // Here the application filter alone excludes the records, as the empty queue name does not
  // narrow the read.
  container.GetQueueAccounting(rows, row, 0, "B", "");
  EXPECT_TRUE(rows.rows.empty());
}

TEST(AccountingContainer, DetailOfAQueueGroupHandle) {
  AGFAccountingContainer container;
  // The pointer stays usable after the append because the container keeps the record, and no
  // retention check runs in this test.
  AGFVXIAccounting* vxi = vxiRecord("A", 1);
  container.appendVXIAccounting(vxi);
  AGFQueueAccounting* queue = queueRecord("A", {"Q.1", "Q.2"});
  container.appendQueueAccounting(queue);
  // Handles are given per queue group, so this one selects Q.2 and not the whole record.
  const int handle = queue->groups[1]->SampleHandle();
  MessageDetailRows rows;
  zvx_qmvximdet_data_t row{};
  EXPECT_EQ(container.GetVXIDetail(rows, row, handle, 0), 1);
  // A queue group's handle must not match a record of the other list, and finding nothing is still
  // reported as 1.
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(container.GetQueueDetail(rows, row, handle, 0), 1);
  ASSERT_EQ(rows.rows.size(), 16u);
  EXPECT_EQ(rows.rows[0].samphdl, handle);
  rows.rows.clear();
  // A handle that no group has gives no rows.
  EXPECT_EQ(container.GetQueueDetail(rows, row, handle + 1000, 0), 1);
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(container.GetVXIDetail(rows, row, vxi->SampleHandle(), 0), 1);
  EXPECT_EQ(rows.rows.size(), 7u);
  CallDetailRows calls;
  zvx_qmvxicdet_data_t call{};
  container.GetVXIDetail(calls, call, vxi->SampleHandle(), 0);
  ASSERT_EQ(calls.rows.size(), 8u) << "counters the message did not carry are 0";
  // The call number starts at 0, so the eighth row carries 7.
  EXPECT_EQ(calls.rows[7].call_metr, 7);
  EXPECT_EQ(calls.rows[7].q_c, 0);
}

TEST(AccountingContainer, HistoryReadsGiveEachRecordOnce) {
  AGFAccountingContainer container;
  container.appendVXIAccounting(vxiRecord("A", 1));
  container.appendVXIAccounting(vxiRecord("B", 2));
  VXIAccountingRows rows;
  zvx_qmvxiacct_data_t row{};
  container.GetVXIAccounting(rows, row, 2, "A");
  EXPECT_EQ(pids(rows), (std::vector<int>{2, 1})) << "no application filter for history";
  rows.rows.clear();
  container.GetVXIAccounting(rows, row, 2, nullptr);
  // The first history read marked both records as delivered, so a second one finds nothing new.
  EXPECT_TRUE(rows.rows.empty());
  container.appendVXIAccounting(vxiRecord("A", 3));
  container.GetVXIAccounting(rows, row, 2, nullptr);
  // Only the record appended since then is still unmarked.
  EXPECT_EQ(pids(rows), (std::vector<int>{3}));
  EXPECT_EQ(rows.rows[0].querytype, 2);
}

TEST(AccountingContainer, OtherReadKindsGiveNoRows) {
  AGFAccountingContainer container;
  container.appendVXIAccounting(vxiRecord("A", 1));
  container.appendQueueAccounting(queueRecord("A", {"Q.1"}));
  // One value just above the valid range 0 to 2 and one below it.
  for (int kind : {3, -1}) {
    VXIAccountingRows rows;
    zvx_qmvxiacct_data_t row{};
    EXPECT_EQ(container.GetVXIAccounting(rows, row, kind, nullptr), 0) << kind;
    // The kind is stored in the row before it is checked, so it is there even though the read is
    // refused.
    EXPECT_EQ(row.querytype, kind);
    EXPECT_TRUE(rows.rows.empty());
    QueueAccountingRows queueRows;
    zvx_qmq_acct_data_t queueRow{};
    EXPECT_EQ(container.GetQueueAccounting(queueRows, queueRow, kind, nullptr, nullptr), 0) << kind;
    EXPECT_EQ(queueRow.querytype, kind);
    EXPECT_TRUE(queueRows.rows.empty());
  }
  // A null record is ignored, so the count stays at the one record appended above.
  container.appendVXIAccounting(nullptr);
  EXPECT_EQ(container.VXIRecords().entries(), 1u);
}

TEST(AccountingContainer, SevenNewRecordsAfterOneHistoryRead) {
  AGFAccountingContainer container;
  VXIAccountingRows rows;
  zvx_qmvxiacct_data_t row{};
  // This read finds no records, but it tells the container that history is being read. Without it
  // the check below would drop the two oldest records at once.
  container.GetVXIAccounting(rows, row, 2, nullptr);
  for (int pid = 1; pid <= 7; ++pid) container.appendVXIAccounting(vxiRecord("A", pid));
  container.CheckOverdue();
  EXPECT_EQ(container.VXIRecords().entries(), 7u) << "the two oldest wait for the history read";
  // A repeated check must not drop them either, since waiting depends on the history read and not
  // on the number of checks.
  container.CheckOverdue();
  EXPECT_EQ(container.VXIRecords().entries(), 7u);
  container.GetVXIAccounting(rows, row, 2, nullptr);
  // The rows start out empty because the first history read had nothing to deliver, so all seven
  // come from this read.
  EXPECT_EQ(rows.rows.size(), 7u);
  container.CheckOverdue();
  // Pids 1 and 2 are now delivered and lie outside the newest 5, so 7 records become 5.
  EXPECT_EQ(container.VXIRecords().entries(), 5u);
  rows.rows.clear();
  container.GetVXIAccounting(rows, row, 1, nullptr);
  EXPECT_EQ(pids(rows), (std::vector<int>{7, 6, 5, 4, 3}));

  // The same seven records in a container that never had a history read: nothing holds back the
  // two oldest, and a single check removes them.
  AGFAccountingContainer plain;
  for (int pid = 1; pid <= 7; ++pid) plain.appendVXIAccounting(vxiRecord("A", pid));
  plain.CheckOverdue();
  EXPECT_EQ(plain.VXIRecords().entries(), 5u) << "without history reads only the newest stay";
}

}  // namespace
}  // namespace zvx
