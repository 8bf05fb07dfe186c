// Statistics end to end: the collection thread in the test process browses
// the statistics queue of a stand-in queue manager (STATISTICSINFO BROWSE)
// while the middleware's own programs put and get; code in the collectors'
// place reads the rows of QMVXISTAT, QMQ_STAT and the detail tables under the
// statistics lock, after the accounting lock as the detail collectors do, and
// finds the counts the programs caused.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "accounting_test_support.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/agent/testing/engine_test_fixture.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/queue_statistics.h"
#include "zvx/streams/vxi_statistics.h"

namespace zvx {
namespace {

using testing::Text;

constexpr char kQMgr[] = "QMSTAT";
constexpr char kSetUp[] =
    "ALTER QMGR CMDLEVEL(600) STATVXI(ON) STATQ(ON) STATINT(300)\n"
    "DEFINE QLOCAL(STAT.ONE)\n"
    "DEFINE QLOCAL(STAT.TWO)\n"
    "DEFINE QLOCAL(STAT.OFF) STATQ(OFF)\n";

// The counts of one queue summed over every statistics row of it.
struct QueueTotals {
  int puts = 0, gets = 0, rows = 0;
  std::vector<int> handles;
};

class StatisticsEngineTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    startEngine(kQMgr, kSetUp, [](AGFBaseContainer&, AGFVXManagerResource& resource) {
      resource.STATISTICSINFO = 2;
      resource.RECENTSTATISTICSSAMPLES = 50;
    });
  }


  // Runs the read as the detail collectors do: the accounting lock taken and
  // released first, then the read under the statistics lock.
  template <class Read>
  auto locked(Read read) {
    streams_.AccountingLock.get(LockExclusive, WaitForLock);
    streams_.AccountingLock.release(LockExclusive);
    streams_.StatisticsLock.get(LockExclusive, WaitForLock);
    auto result = read();
    streams_.StatisticsLock.release(LockExclusive);
    return result;
  }
  QueueTotals totals(const char* queue) {
    testing::QueueStatisticsRows rows;
    zvx_qmq_stat_data_t row{};
    locked([&] { return streams_.Statistics.GetQueueStatistics(rows, row, 1, queue); });
    QueueTotals t;
    for (const auto& r : rows.rows) {
      t.puts += r.put_c;
      t.gets += r.get_c;
      t.handles.push_back(r.samphdl);
      ++t.rows;
    }
    return t;
  }
  // Polls until the queue's rows add up to the puts and gets.
  bool waitFor(const char* queue, int puts, int gets) {
    return withinSamples([&] {
      const QueueTotals t = totals(queue);
      return t.puts >= puts && t.gets >= gets;
    });
  }

};

TEST_F(StatisticsEngineTest, RowsShowWhatTheProgramsDid) {
  ASSERT_EQ(installation_.run("vxsput", {"-n", "3", "STAT.ONE", kQMgr}).exitCode, 0);
  ASSERT_EQ(installation_.run("vxsput", {"-P", "1", "-n", "2", "STAT.TWO", kQMgr}).exitCode, 0);
  ASSERT_EQ(installation_.run("vxsput", {"-n", "1", "STAT.OFF", kQMgr}).exitCode, 0);
  ASSERT_EQ(installation_.run("vxsget", {"STAT.ONE", kQMgr}).exitCode, 0);
  ASSERT_EQ(installation_.run("vxtestsw", {"-m", kQMgr, "interval"}).exitCode, 0);
  ASSERT_TRUE(waitFor("STAT.ONE", 3, 3));
  ASSERT_TRUE(waitFor("STAT.TWO", 2, 0));

  // The detail collectors' sequence beside the collection thread, many times.
  std::atomic<bool> reading{true};
  std::thread detail([&] {
    while (reading) {
      testing::MessageDetailRows rows;
      zvx_qmvximdet_data_t row{};
      locked([&] { return streams_.Statistics.GetVXIDetail(rows, row, 0, 0); });
    }
  });

  const QueueTotals one = totals("STAT.ONE");
  EXPECT_EQ(one.puts, 3);
  EXPECT_EQ(one.gets, 3);
  EXPECT_EQ(totals("STAT.OFF").rows, 0) << "STATQ(OFF) leaves the queue out";
  const QueueTotals two = totals("STAT.TWO");
  EXPECT_EQ(two.puts, 2);
  int persistentPuts = 0;
  for (int handle : two.handles) {
    testing::MessageDetailRows rows;
    zvx_qmvximdet_data_t row{};
    locked([&] { return streams_.Statistics.GetQueueDetail(rows, row, handle, 0); });
    ASSERT_EQ(rows.rows.size(), 8u);
    EXPECT_EQ(rows.rows[0].samphdl, handle);
    persistentPuts += rows.rows[0].pm_c;
  }
  EXPECT_EQ(persistentPuts, 2);

  testing::VXIStatisticsRows vxi;
  zvx_qmvxistat_data_t vxiRow{};
  ASSERT_EQ(locked([&] { return streams_.Statistics.GetVXIStatistics(vxi, vxiRow, 1); }), 1);
  ASSERT_FALSE(vxi.rows.empty());
  int connects = 0, puts = 0;
  for (const auto& r : vxi.rows) {
    connects += r.conn_c;
    puts += r.put_c;
  }
  EXPECT_GE(connects, 4) << "the four programs";
  EXPECT_GE(puts, 6) << "theirs and the agent's commands";
  testing::CallDetailRows calls;
  zvx_qmvxicdet_data_t callRow{};
  locked([&] { return streams_.Statistics.GetVXIDetail(calls, callRow, vxi.rows[0].samphdl, 0); });
  EXPECT_EQ(calls.rows.size(), 8u);
  reading = false;
  detail.join();

  const vx::test::RunResult depth =
      installation_.run("runvxsc", {kQMgr}, "DISPLAY QLOCAL(SYSTEM.ADMIN.STATISTICS.QUEUE) CURDEPTH\n");
  EXPECT_EQ(depth.output.find("\n   3(0)\n"), std::string::npos) << "browsed, not removed: " << depth.output;
}

}  // namespace
}  // namespace zvx
