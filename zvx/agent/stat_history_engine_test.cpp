// The statistics histories fed by the collection thread in the test process
// against a stand-in queue manager and its command server: the three reads of
// queues and channels over several cycles while vxtestsw drives the channel
// instances, and histories and model entries that age out RETAINHIST minutes
// after their resource vanished, also while the queue manager is down.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/agent/testing/engine_test_fixture.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/stat_readers.h"

namespace zvx {
namespace {

// Two tests watch the lists of queue and channel histories that the collection thread fills, cause
// a change with a command-line program, and poll until the change shows. Every look at the lists
// goes through locked(), either once or repeatedly by way of eventually(), because the thread
// changes them while the test runs. The order of steps matters: a test first waits for a history
// to exist or a baseline to be sampled, and only then makes the change whose effect it checks.
constexpr char kQMgr[] = "QMH";
// APP.ALIAS has no depth of its own and shows the figures of APP.IN, so MAXDEPTH(100) is expected
// from both. APP.GONE is there to be deleted by the second test. TO.HUB is started here, so the
// first test can record a start time before it starts the channel again.
constexpr char kObjects[] =
    "DEFINE QLOCAL(APP.IN) DESCR('orders in') MAXDEPTH(100)\n"
    "DEFINE QLOCAL(APP.GONE)\n"
    "DEFINE QALIAS(APP.ALIAS) TARGET(APP.IN)\n"
    "DEFINE QLOCAL(APP.CLUSTERED) CLUSTER(CL1)\n"
    "DEFINE QLOCAL(HUB) USAGE(XMITQ)\n"
    "DEFINE CHANNEL(TO.HUB) CHLTYPE(SDR) TRPTYPE(TCP) CONNAME('hub(1414)') XMITQ(HUB)\n"
    "DEFINE CHANNEL(FROM.HUB) CHLTYPE(RCVR)\n"
    "DEFINE CHANNEL(APP.SVRCONN) CHLTYPE(SVRCONN)\n"
    "DEFINE CHANNEL(TO.CL1) CHLTYPE(CLUSSDR) CONNAME('full(1414)') CLUSTER(CL1)\n"
    "START CHANNEL(TO.HUB)\n";

class StatHistoryEngineTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    startEngine(kQMgr, kObjects, [](AGFBaseContainer& config, AGFVXManagerResource& resource) {
      config.History = 1;
      resource.AGGRHIST = 3;
      // Long enough that no history of the first test expires however slowly it runs.
      resource.RETAINHIST = 600;
      // SET QUEUE NAME(*) STATISTICS(YES) in place of the default mask.
      resource.QueueMasks.clearAndDestroy();
      resource.QueueMasks.insert(new QueueMask("*", 1, 1, 1, 1));
    });
  }


  // Puts the queue manager's name in front, so callers pass only the command itself, and returns
  // the exit code, which they expect to be 0.
  int vxtestsw(const std::vector<std::string>& args) {
    std::vector<std::string> all{"-m", kQMgr};
    all.insert(all.end(), args.begin(), args.end());
    return installation_.run("vxtestsw", all).exitCode;
  }
  // Runs the check under the resource lock, as the collectors do.
  bool locked(const std::function<bool()>& check) {
    resource_->ResourceLock.get(LockExclusive, WaitForLock);
    const bool result = check();
    resource_->ResourceLock.release(LockExclusive);
    return result;
  }
  // The lock is taken inside the polled function, not around withinSamples, so the collection
  // thread can get it between two polls and add the sample being waited for.
  bool eventually(const std::function<bool()>& check) {
    return withinSamples([&] { return locked(check); });
  }
  // Null when the queue has no history, which the tests use both to wait for one to appear and to
  // see that it has expired. Takes no lock itself: call it, and use its result, only inside
  // locked() or eventually().
  AGFQueueStats* queueHistory(const char* name) {
    return static_cast<AGFQueueStats*>(streams_.QueueHistories.find(name));
  }
  // The channel's histories, in list order.
  std::vector<AGFChannelStats*> channelHistories(const char* name) {
    std::vector<AGFChannelStats*> found;
    for (size_t i = 0; i < streams_.ChannelHistories.entries(); ++i) {
      auto* history = static_cast<AGFChannelStats*>(streams_.ChannelHistories.at(i));
      if (std::string(history->ResourceName()) == name) found.push_back(history);
    }
    return found;
  }
  // Null for a history without samples. The pointer leads into the sample itself, so it must not
  // be kept beyond the lock.
  const ZVX_ChanStats* newest(AGFChannelStats* history) {
    return history->samples.empty() ? nullptr : &static_cast<AGFSTHChannelSample*>(history->samples.back())->stats;
  }
};

TEST_F(StatHistoryEngineTest, QueueAndChannelReadsFollowTheCycles) {
  ASSERT_TRUE(eventually([&] {
    return queueHistory("APP.IN") != nullptr && queueHistory("APP.ALIAS") != nullptr &&
           !channelHistories("TO.HUB").empty() && !channelHistories("TO.CL1").empty();
  }));
  EXPECT_TRUE(locked([&] { return queueHistory("APP.CLUSTERED") != nullptr; }));
  ASSERT_EQ(installation_.run("vxsput", {"APP.IN", kQMgr}, "one\ntwo\nthree\n").exitCode, 0);
  char in[] = "APP.IN";
  std::string seen;
  // The figures go into a string declared outside the check, so a failure can print the last ones
  // read. The expected 3 and 3 come from the three lines put above, the 100 from the queue's
  // definition.
  EXPECT_TRUE(eventually([&] {
    ZVX_GetQueueStatistics_Data* recent = nullptr;
    ZVX_GetQueueStatistics(in, nullptr, &recent, StatRecent, nullptr, 0, nullptr);
    if (recent == nullptr || recent->stats == nullptr) return false;
    seen = "put " + std::to_string(recent->stats->msgsPut) + ", depth " + std::to_string(recent->stats->currentDepth) +
           ", maxdepth " + std::to_string(recent->maxDepth);
    ZVX_FreeData(recent);
    return seen == "put 3, depth 3, maxdepth 100";
  })) << "the puts of the reset statistics in the recent intervals; last seen: " << seen;
  EXPECT_TRUE(eventually([&] {
    ZVX_GetQueueStatistics_Data* history = nullptr;
    ZVX_GetQueueStatistics(in, nullptr, &history, StatHistory, nullptr, 0, nullptr);
    // Evaluated before the chain is freed, since the statistics belong to it.
    const bool seen = history != nullptr && history->stats != nullptr && history->stats->msgsPut == 3;
    ZVX_FreeData(history);
    return seen;
  })) << "the history read reports them once";
  char alias[] = "APP.ALIAS";
  EXPECT_TRUE(locked([&] {
    ZVX_GetQueueStatistics_Data* current = nullptr;
    ZVX_GetQueueStatistics(alias, nullptr, &current, StatCurrent, nullptr, 0, nullptr);
    const bool seen = current != nullptr && current->queueType == 3 && current->maxDepth == 100 &&
                      current->stats != nullptr && current->stats->currentDepth == 3;
    ZVX_FreeData(current);
    return seen;
  })) << "the alias with its base's figures";

  EXPECT_TRUE(locked([&] { return channelHistories("APP.SVRCONN").size() == 1; }));
  ASSERT_EQ(vxtestsw({"channel", "FROM.HUB", "instance", "host1", "status", "RUNNING"}), 0);
  ASSERT_EQ(vxtestsw({"channel", "FROM.HUB", "instance", "host1", "set", "1534", "100"}), 0);
  // host2 starts only after host1's counter stands at 100, so waiting for both below keeps the
  // step to 150 from running ahead of the read of that baseline.
  ASSERT_EQ(vxtestsw({"channel", "FROM.HUB", "instance", "host2", "status", "RUNNING"}), 0);
  ASSERT_TRUE(eventually([&] {
    auto histories = channelHistories("FROM.HUB");
    return histories.size() == 2 && histories[0]->Running() && histories[1]->Running() &&
           std::string(histories[0]->connectionName, 5) == "host1";
  }));
  ASSERT_EQ(vxtestsw({"channel", "FROM.HUB", "instance", "host1", "set", "1534", "150"}), 0);
  EXPECT_TRUE(eventually([&] {
    auto histories = channelHistories("FROM.HUB");
    const ZVX_ChanStats* last = histories.empty() ? nullptr : newest(histories[0]);
    // The sample holds the difference, not the counter: 150 - 100 = 50.
    return last != nullptr && last->msgs == 50;
  })) << "the advance between two samples";
  ASSERT_EQ(vxtestsw({"channel", "FROM.HUB", "instance", "host1", "clear"}), 0);
  EXPECT_TRUE(eventually([&] {
    auto histories = channelHistories("FROM.HUB");
    // The cleared instance keeps its history, so there are still two and host1 is still the first.
    if (histories.size() != 2) return false;
    AGFChannelStats* host1 = histories[0];
    return !host1->Running() && newest(host1) != nullptr && newest(host1)->channelStatus == 101;
  })) << "one stopped sample";

  std::string firstStart;
  ASSERT_TRUE(eventually([&] {
    auto sender = channelHistories("TO.HUB");
    if (sender.size() != 1 || newest(sender[0]) == nullptr || !sender[0]->Running()) return false;
    // Copied out as a string because the sample may only be read under the lock, while the
    // comparison comes several cycles later.
    firstStart = std::string(newest(sender[0])->startTime, 8);
    return true;
  }));
  // Lets the clock move on, as a restart with the same start time could not be told from the first
  // start.
  agf::sleepFor(std::chrono::seconds(1));
  ASSERT_EQ(installation_.run("runvxsc", {kQMgr}, "START CHANNEL(TO.HUB)\n").exitCode, 0);
  EXPECT_TRUE(eventually([&] {
    auto sender = channelHistories("TO.HUB");
    const ZVX_ChanStats* last = sender.empty() ? nullptr : newest(sender[0]);
    return last != nullptr && std::string(last->startTime, 8) != firstStart;
  })) << "the restarted instance";

  char none[] = "";
  EXPECT_TRUE(locked([&] {
    ZVX_GetChannelStatistics_Data* all = nullptr;
    ZVX_GetChannelStatistics(none, none, nullptr, &all, StatRecent, nullptr, 0, nullptr);
    int n = 0;
    for (ZVX_GetChannelStatistics_Data* r = all; r != nullptr; r = r->next) ++n;
    ZVX_FreeData(all);
    // Both counts are taken under one hold of the lock, so no history can come or go between them.
    return n == static_cast<int>(streams_.ChannelHistories.entries());
  }));
}

TEST_F(StatHistoryEngineTest, VanishedQueuesLeaveAfterRetainHistAlsoWhileTheQueueManagerIsDown) {
  // Replaces the fixture's 600 minutes, with which nothing would expire during the test. The
  // collection thread is already running, hence the lock.
  ASSERT_TRUE(locked([&] {
    resource_->RETAINHIST = 2;
    return true;
  }));
  // Without this wait the check for a missing APP.GONE could pass before the queue had ever been
  // sampled.
  ASSERT_TRUE(eventually([&] { return queueHistory("APP.GONE") != nullptr && queueHistory("APP.IN") != nullptr; }));
  ASSERT_EQ(installation_.run("runvxsc", {kQMgr}, "DELETE QLOCAL(APP.GONE)\n").exitCode, 0);
  EXPECT_TRUE(eventually([&] {
    return queueHistory("APP.GONE") == nullptr &&
           resource_->Queues.Find(testing::Padded("APP.GONE", 48).c_str(), 48, 0) == nullptr;
  })) << "history and model entry gone";
  // The same two minutes apply to APP.IN, but it still exists and so keeps its history.
  EXPECT_TRUE(locked([&] { return queueHistory("APP.IN") != nullptr; }));

  ASSERT_EQ(installation_.run("endvxm", {"-i", kQMgr}).exitCode, 0);
  EXPECT_TRUE(eventually([&] {
    return streams_.QueueHistories.entries() == 0 && streams_.ChannelHistories.entries() == 0 &&
           resource_->Queues.Find(testing::Padded("APP.IN", 48).c_str(), 48, 0) == nullptr;
  })) << "every history aged out while the queue manager was down";
  // Confirms that the lists emptied without the queue manager having become active again.
  EXPECT_NE(resource_->Status(), kStatusActive);
}

}  // namespace
}  // namespace zvx
