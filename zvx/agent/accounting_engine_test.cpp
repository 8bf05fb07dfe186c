// Accounting end to end: the collection thread in the test process reads the
// accounting queue of a stand-in queue manager (ACCOUNTINGINFO REMOVE) while
// the middleware's own programs put and get; code in the collectors' place
// reads the rows of QMVXIACCT, QMQ_ACCT and the detail tables under the
// accounting lock and finds the counts the programs caused.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/agent/testing/engine_test_fixture.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/queue_accounting.h"
#include "zvx/streams/vxi_accounting.h"

namespace zvx {
namespace {

using testing::Text;

constexpr char kQMgr[] = "QMACCT";
constexpr char kSetUp[] =
    "ALTER QMGR CMDLEVEL(600) ACCTVXI(ON) ACCTQ(ON)\n"
    "DEFINE QLOCAL(ACCT.ONE)\n"
    "DEFINE QLOCAL(ACCT.TWO)\n";

class AccountingEngineTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    startEngine(kQMgr, kSetUp, [](AGFBaseContainer&, AGFVXManagerResource& resource) {
      resource.ACCOUNTINGINFO = 1;
      resource.RECENTACCOUNTINGSAMPLES = 50;
    });
  }


  // Runs the read under the accounting lock, as the collectors do.
  template <class Read>
  auto locked(Read read) {
    streams_.AccountingLock.get(LockExclusive, WaitForLock);
    auto result = read();
    streams_.AccountingLock.release(LockExclusive);
    return result;
  }
  // Polls until the program's queue records are there.
  bool waitForRecords(const std::string& program, size_t queueRecords) {
    return withinSamples([&] {
      const size_t found = locked([&] {
        size_t n = 0;
        for (AGFAccountStatisticsBase* r : streams_.Accounting.QueueRecords().records())
          n += std::string(static_cast<AGFQueueAccounting*>(r)->applicationName).find(program) != std::string::npos;
        return n;
      });
      return found >= queueRecords;
    });
  }

};

TEST_F(AccountingEngineTest, RowsShowWhatTheProgramsDid) {
  ASSERT_EQ(installation_.run("vxsput", {"-n", "3", "ACCT.ONE", kQMgr}).exitCode, 0);
  ASSERT_EQ(installation_.run("vxsput", {"-P", "1", "-n", "2", "ACCT.TWO", kQMgr}).exitCode, 0);
  ASSERT_EQ(installation_.run("vxsget", {"ACCT.ONE", kQMgr}).exitCode, 0);
  ASSERT_TRUE(waitForRecords("vxsput", 2));
  ASSERT_TRUE(waitForRecords("vxsget", 1));

  testing::VXIAccountingRows vxi;
  zvx_qmvxiacct_data_t vxiRow{};
  ASSERT_EQ(locked([&] { return streams_.Accounting.GetVXIAccounting(vxi, vxiRow, 1, nullptr); }), 1);
  std::vector<zvx_qmvxiacct_data_t> puts, gets;
  for (const auto& r : vxi.rows) {
    if (Text(r.app_name).find("vxsput") != std::string::npos) puts.push_back(r);
    if (Text(r.app_name).find("vxsget") != std::string::npos) gets.push_back(r);
  }
  ASSERT_EQ(puts.size(), 2u);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(puts[0].put_c, 2) << "newest first";
  EXPECT_EQ(puts[1].put_c, 3);
  EXPECT_EQ(puts[1].opn_c, 1);
  EXPECT_EQ(gets[0].get_c, 3);
  EXPECT_GE(gets[0].get_fl_c, 1) << "the get that found the queue empty";
  EXPECT_EQ(Text(gets[0].qmname), "") << "the request's columns stay as given";

  testing::MessageDetailRows detail;
  zvx_qmvximdet_data_t detailRow{};
  locked([&] { return streams_.Accounting.GetVXIDetail(detail, detailRow, puts[0].samphdl, 0); });
  ASSERT_EQ(detail.rows.size(), 7u);
  EXPECT_EQ(detail.rows[0].npm_c, 0);
  EXPECT_EQ(detail.rows[0].pm_c, 2) << "persistent puts";

  testing::QueueAccountingRows queues;
  zvx_qmq_acct_data_t queueRow{};
  const std::string getter = Text(gets[0].app_name);
  locked([&] { return streams_.Accounting.GetQueueAccounting(queues, queueRow, 0, getter.c_str(), "ACCT.ONE"); });
  ASSERT_EQ(queues.rows.size(), 1u);
  EXPECT_EQ(queues.rows[0].get_c, 3);
  EXPECT_EQ(queues.rows[0].open_c, 1);
  EXPECT_EQ(queues.rows[0].querytype, 0);
  testing::MessageDetailRows queueDetail;
  locked([&] { return streams_.Accounting.GetQueueDetail(queueDetail, detailRow, queues.rows[0].samphdl, 0); });
  ASSERT_EQ(queueDetail.rows.size(), 16u);
  EXPECT_EQ(queueDetail.rows[2].npm_c, 3) << "non-persistent gets";

  const vx::test::RunResult depth =
      installation_.run("runvxsc", {kQMgr}, "DISPLAY QLOCAL(SYSTEM.ADMIN.ACCOUNTING.QUEUE) CURDEPTH\n");
  // The stand-in shows the current depth (attribute 3) by its number.
  EXPECT_NE(depth.output.find("\n   3(0)\n"), std::string::npos) << depth.output;
}

}  // namespace
}  // namespace zvx
