// The flow-statistics sub-collector over scripted full cycles against a real
// segment that a monitoring node in another process counts into: the roles of
// the snapshots without history, with history rotation and without it
// (staggering), resets inside an interval, the broker stopping and starting,
// the grace period of an empty area, and per-user statistics.
#include "zbn/broker/flow_statistics.h"

#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "clock/clock.h"
#include "zbn/broker/testing/known_broker_collector.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/testing/piped_child.h"
#include "rw/rwtime.h"
#include "zbn/broker/flow_statistics_user.h"
#include "zbn/model/testing/model_root.h"

namespace zbn {
namespace {

// This program's clock: a 60-second statistics cycle lasts 0.6 seconds.
const bool kClockSet = [] { return setenv("AGF_TIME_SCALE", "0.01", 1) == 0; }();

class TestBrokerCollector : public testing::KnownBrokerCollector {
 public:
  TestBrokerCollector(char* name, int statisticInterval)
      : KnownBrokerCollector(name, name, 1, nullptr, 15, statisticInterval, 10, 10) {}
};

// The monitoring node of the test broker, counting messages on request; its
// process ends when the object goes (killed when it does not answer).
class NodeProcess : public testing::PipedChild {
 public:
  NodeProcess(const std::string& uuid, const std::string& label) : PipedChild(ZBNAFLEV_WRITER, {uuid, label}) {}
  bool ready() { return answered("ready"); }
  // Returns after the child has answered, so the messages are in the segment before a following
  // processCycle() reads it. Counts add up: count(5) and then count(2) make the next snapshot show
  // 7.
  bool count(int messages) { return send("count " + std::to_string(messages)) && answered("ok"); }
  // Takes, and gives back, the node's statistics record lock ("") or the
  // segment's lock ("segment").
  bool hold(const std::string& lock = "") { return send(lock.empty() ? "hold" : "hold " + lock) && answered("ok"); }
  bool release(const std::string& lock = "") {
    return send(lock.empty() ? "release" : "release " + lock) && answered("ok");
  }
};

// A missing snapshot gives -1, which no real count equals, so an expectation fails with a number
// instead of the test crashing on a null pointer.
int64_t inputCount(ZBN_Broker* snapshot) {
  if (snapshot == nullptr) return -1;
  ZBN_STIR input;
  ZBN_STIR output;
  ZBN_STIR other;
  snapshot->getStatistics(&input, &output, &other);
  return input.getMessageCount();
}

// Resets the broker's statistics as the take action does and stamps a reset
// time of its own, so that two resets within one second still differ.
void stampResetTime(const std::string& uuid, unsigned resetTime) {
  // This is a broker object of its own, apart from the sub-collector's snapshots, so they learn of
  // the new reset time only when a later cycle or sample reads the area.
  ZBN_String uuidText(uuid.c_str());
  ZBN_String label("BRK1");
  ZBN_Resource_ID id(&uuidText, &label);
  ZBN_Broker broker(&id);
  // One hold of the area's lock covers the read, the change and the write back. The read comes
  // first because the record written back is the one it fills in.
  broker.getStatsArea()->lock();
  broker.readStatsArea(0);
  broker.getInformationRecord()->setResetTime(resetTime);
  broker.putRecord(broker.getInformationRecord());
  broker.getStatsArea()->unlock();
}

size_t countWithId(const testing::MessageCapture& capture, const std::string& id) {
  size_t n = 0;
  for (const std::string& each : capture.ids()) n += each == id ? 1 : 0;
  return n;
}

void pass(int seconds) { agf::sleepFor(std::chrono::seconds(seconds)); }

class FlowStatistics : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kClockSet);
    testing::ModelRoot::get();
  }
  std::string uuidFor(int n) {
    char text[48];
    std::snprintf(text, sizeof text, "22222222-3333-4444-5555-%012d", n);
    return text;
  }
  // Broker n with a collector of the given statistics interval (history on
  // when asked), its node process, and the sub-collector initialised.
  void start(int n, int interval, bool history) {
    // A failed ASSERT in here only returns from start(), so the tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    collector_ = std::make_unique<TestBrokerCollector>(name_, interval);
    // Set before refresh(), and both before the sub-collector exists, so that its first cycle
    // already has a UUID; without one a cycle sets nothing up.
    collector_->uuid = uuidFor(n);
    collector_->refresh();
    if (history) collector_->setStatsHistoryOn();
    // The node is up before the first cycle, which therefore finds a filled area and not an empty
    // one in its grace period.
    node_ = std::make_unique<NodeProcess>(collector_->uuid, "BRK1");
    ASSERT_TRUE(node_->ready());
    statistics_ = std::make_unique<ZBN_MFlow_Statistics>(collector_.get());
    ASSERT_EQ(statistics_->initialize(), 0);
  }
  // Destruction runs from the last member to the first: statistics_ goes before the collector
  // whose pointer it was given, and capture_ outlives them all, so its lifetime covers the whole
  // teardown.
  testing::MessageCapture capture_;
  char name_[8] = "BRK1";
  std::unique_ptr<TestBrokerCollector> collector_;
  std::unique_ptr<NodeProcess> node_;
  std::unique_ptr<ZBN_MFlow_Statistics> statistics_;
};

// What one determineStatObjects() call gave back; the defaults stay for whatever it did not set.
// The snapshots are not owned here and are read over by later cycles, so their counts are checked
// before the next processCycle(), while the addresses may be compared after it.
struct Pair {
  int result = 0;
  ZBN_Broker* current = nullptr;
  ZBN_Broker* previous = nullptr;
  unsigned interval = 0;
  unsigned sampleTime = 0;
};

// A non-zero history asks for the historical pair. A user id asks for that user's own pair instead
// of the agent's, and counts as an access that puts off its expiry.
Pair query(ZBN_MFlow_Statistics& statistics, int history, const char* user = nullptr) {
  Pair pair;
  pair.result = statistics.determineStatObjects(history, user, &pair.current, &pair.previous, &pair.interval,
                                                &pair.sampleTime);
  return pair;
}

TEST_F(FlowStatistics, WithoutHistoryTwoSnapshotsTakeTurns) {
  ASSERT_NO_FATAL_FAILURE(start(1, 60, false));
  NodeProcess& node = *node_;
  ZBN_MFlow_Statistics& statistics = *statistics_;
  ASSERT_EQ(statistics.processCycle(), 0);
  // After one reading both roles are held by the same snapshot. The query turns that into a null
  // previous and an interval of 0, so that no change is shown that was not measured.
  Pair first = query(statistics, 0);
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.previous, nullptr) << "previous is current right after the set-up";
  EXPECT_EQ(first.interval, 0u);
  EXPECT_EQ(statistics.getPreviousStats(), statistics.getCurrentStats());

  ASSERT_TRUE(node.count(5));
  pass(60);
  ASSERT_EQ(statistics.processCycle(), 0);
  Pair second = query(statistics, 0);
  ASSERT_EQ(second.result, 1);
  ASSERT_NE(second.previous, nullptr);
  EXPECT_EQ(inputCount(second.current), 5);
  EXPECT_EQ(inputCount(second.previous), 0);
  EXPECT_GE(second.interval, 60u) << "at least the time the test let pass";

  // No time needs to pass between cycles for the roles to move. The object that held 0 is read
  // over and shows 5 + 2 = 7, the other keeps its 5, and the change is 2.
  ASSERT_TRUE(node.count(2));
  ASSERT_EQ(statistics.processCycle(), 0);
  Pair third = query(statistics, 0);
  EXPECT_EQ(third.current, second.previous) << "the two snapshots swap";
  EXPECT_EQ(third.previous, second.current);
  EXPECT_EQ(inputCount(third.current), 7);
  EXPECT_EQ(inputCount(third.previous), 5);
  EXPECT_TRUE(capture_.messages().empty());
}

TEST_F(FlowStatistics, HistoryRotationKeepsThreeSnapshots) {
  ASSERT_NO_FATAL_FAILURE(start(2, 60, true));
  NodeProcess& node = *node_;
  ZBN_MFlow_Statistics& statistics = *statistics_;
  // With history the roles take three cycles to fill. The first reads s1, the second s2 with s1 as
  // previous, the third s3 with s2 as previous, and by then s1 is the baseline.
  ASSERT_EQ(statistics.processCycle(), 0);
  ZBN_Broker* s1 = statistics.getCurrentStats();
  ASSERT_NE(s1, nullptr);
  ASSERT_EQ(statistics.processCycle(), 0);
  ZBN_Broker* s2 = statistics.getCurrentStats();
  EXPECT_NE(s2, s1);
  EXPECT_EQ(statistics.getPreviousStats(), s1);
  ASSERT_TRUE(node.count(4));
  ASSERT_EQ(statistics.processCycle(), 0);
  ZBN_Broker* s3 = statistics.getCurrentStats();
  EXPECT_EQ(statistics.getHistoricalStats(), s1) << "the baseline";
  EXPECT_EQ(statistics.getPreviousStats(), s2);
  EXPECT_NE(s3, s1);
  EXPECT_NE(s3, s2);

  // Fixes the current snapshot as the end of the historical interval, which now runs from s1 to
  // s3. Asking again with the same length leaves that end where it is.
  statistics.setHistoryCycle(900);
  EXPECT_EQ(statistics.getCurrentForHistoryStats(), s3);
  statistics.setHistoryCycle(900);  // another table of the same collection
  EXPECT_EQ(statistics.getCurrentForHistoryStats(), s3);
  Pair historical = query(statistics, 1);
  EXPECT_EQ(historical.result, 1);
  EXPECT_EQ(historical.current, s3);
  EXPECT_EQ(historical.previous, s1);
  EXPECT_EQ(inputCount(historical.current), 4);

  // Both ends of the interval are in use, s1 as baseline and s3 as end, so s2 is the only snapshot
  // left to read into, and s3 serves as previous too.
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(statistics.getCurrentStats(), s2);
  EXPECT_EQ(statistics.getPreviousStats(), s3);
  // Now the interval is given up: s3 moves from end to baseline, which frees s1 for this reading
  // and leaves no end until setHistoryCycle() is called again.
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(statistics.getCurrentStats(), s1) << "the old baseline is reused";
  EXPECT_EQ(statistics.getHistoricalStats(), s3) << "the end of the interval is the new baseline";
  EXPECT_EQ(statistics.getCurrentForHistoryStats(), nullptr);
  EXPECT_EQ(statistics.getPreviousStats(), s2);
  EXPECT_EQ(query(statistics, 1).result, 0) << "no end fixed yet";
  EXPECT_EQ(countWithId(capture_, "ZBNA118W"), 0u);
  statistics.setHistoryCycle(600);
  EXPECT_EQ(countWithId(capture_, "ZBNA118W"), 1u);
  EXPECT_EQ(statistics.getHistoryCycle(), 600);
}

TEST_F(FlowStatistics, HistoryWithoutRotationStaggersTheNextCycle) {
  // The statistics interval of 900 is longer than the history cycle of 300 asked for below, so no
  // separate baseline is kept: the historical pair is simply the last cycle's current and
  // previous.
  ASSERT_NO_FATAL_FAILURE(start(3, 900, true));
  TestBrokerCollector& collector = *collector_;
  NodeProcess& node = *node_;
  ZBN_MFlow_Statistics& statistics = *statistics_;
  ASSERT_EQ(statistics.processCycle(), 0);
  ASSERT_TRUE(node.count(3));
  ASSERT_EQ(statistics.processCycle(), 0);
  statistics.setHistoryCycle(300);
  EXPECT_EQ(statistics.getHistoricalStats(), statistics.getPreviousStats());
  EXPECT_EQ(statistics.getCurrentForHistoryStats(), statistics.getCurrentStats());
  Pair historical = query(statistics, 1);
  EXPECT_EQ(inputCount(historical.current) - inputCount(historical.previous), 3) << "the last cycle's change";

  // The reference for the 30 seconds in which a full cycle still counts as too close to the
  // historical request. Such a cycle lengthens the effective interval by 60, from 900 to 960,
  // which moves the next one away from it.
  const unsigned long fixedAt = RWTime::now().seconds();
  ASSERT_EQ(statistics.processCycle(), 0);
  // A loaded machine may take the cycle past the 30 seconds: judged only when it did not.
  if (RWTime::now().seconds() < fixedAt + 30) {
    EXPECT_EQ(collector.getEffectiveInterval(), 960) << "within 30 seconds after the historical request";
  }
  pass(31);
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(collector.getEffectiveInterval(), 900) << "given back at the next full cycle";
}

TEST_F(FlowStatistics, AResetInsideTheIntervalKeepsTheLastCountsThenASecondResetZeroes) {
  ASSERT_NO_FATAL_FAILURE(start(4, 60, true));
  TestBrokerCollector& collector = *collector_;
  NodeProcess& node = *node_;
  ZBN_MFlow_Statistics& statistics = *statistics_;
  const std::string uuid = collector.uuid;
  ASSERT_EQ(statistics.processCycle(), 0);
  ASSERT_EQ(statistics.processCycle(), 0);
  ASSERT_TRUE(node.count(6));
  ASSERT_EQ(statistics.processCycle(), 0);
  ZBN_Broker* beforeReset = statistics.getCurrentStats();
  ASSERT_NE(statistics.getHistoricalStats(), nullptr);

  // The reset zeroes the counts, and the stamp then gives it a time that the second one below is
  // sure to differ from. The cycle recognises the reset by this time, sets the snapshot with 6
  // aside, and puts the new reading of 1 in both the current and the previous role.
  ASSERT_EQ(statistics.resetStatistics(), 0);
  stampResetTime(uuid, 1000);
  ASSERT_TRUE(node.count(1));
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(countWithId(capture_, "ZBNA125I"), 1u);
  EXPECT_EQ(statistics.getResetHistoryStats(), beforeReset);
  EXPECT_EQ(inputCount(statistics.getResetHistoryStats()), 6) << "the last counts before the reset";
  EXPECT_EQ(statistics.getPreviousStats(), statistics.getCurrentStats());
  EXPECT_EQ(inputCount(statistics.getCurrentStats()), 1);

  // No resetStatistics() this time: a changed reset time alone makes the cycle see a reset. The
  // snapshot with 6 stays aside, since it holds the counts of the interval up to the first reset.
  stampResetTime(uuid, 2000);
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(countWithId(capture_, "ZBNA125I"), 2u);
  EXPECT_EQ(statistics.getResetHistoryStats(), beforeReset) << "kept until the baseline moves";
  EXPECT_EQ(inputCount(statistics.getPreviousStats()), 0) << "the second reset zeroes the previous snapshot";
}

TEST_F(FlowStatistics, AResetWithoutHistoryRebasesThePreviousSnapshot) {
  ASSERT_NO_FATAL_FAILURE(start(5, 60, false));
  TestBrokerCollector& collector = *collector_;
  NodeProcess& node = *node_;
  ZBN_MFlow_Statistics& statistics = *statistics_;
  const std::string uuid = collector.uuid;
  ASSERT_EQ(statistics.processCycle(), 0);
  ASSERT_TRUE(node.count(8));
  ASSERT_EQ(statistics.processCycle(), 0);
  // Without rebasing, the change would come out as 2 - 8 = -6. The previous snapshot is emptied
  // instead, so the pair shows the 2 messages counted since the reset.
  ASSERT_EQ(statistics.resetStatistics(), 0);
  stampResetTime(uuid, 3000);
  ASSERT_TRUE(node.count(2));
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(countWithId(capture_, "ZBNA125I"), 1u);
  Pair pair = query(statistics, 0);
  EXPECT_EQ(inputCount(pair.current), 2);
  EXPECT_EQ(inputCount(pair.previous), 0) << "an empty tree with zero sums";
}

// A user's reset waits for a writer that holds a lock for longer than a message
// may wait (a command's wait, for the segment's lock as for a record's), and
// reports a reset it could not do as a lock not had (106): the statistics are
// usable, not 122.
TEST_F(FlowStatistics, AResetWaitsForABusyWriterAndReportsALockItCouldNotHave) {
  struct Case {
    int broker;
    const char* lock;  // what the node holds: "" its record, "segment" the segment
  };
  for (const Case& c : {Case{7, ""}, Case{9, "segment"}}) {
    SCOPED_TRACE(c.lock);
    const size_t refused = countWithId(capture_, "ZBNA106E");
    ASSERT_NO_FATAL_FAILURE(start(c.broker, 60, false));
    ZBN_MFlow_Statistics& statistics = *statistics_;
    NodeProcess& node = *node_;
    ASSERT_TRUE(node.count(4));
    ASSERT_TRUE(node.hold(c.lock));
    int result = -1;
    // On a thread of its own, because the call blocks until the node releases the lock further
    // down.
    std::thread reset([&] { result = statistics.resetStatistics(); });
    // One second longer than an ordinary lock wait: a reset that used that wait would have failed
    // by then, so the 0 below shows the longer command wait.
    agf::sleepFor(std::chrono::seconds(static_cast<int>(kLockWaitSeconds) + 1));
    ASSERT_TRUE(node.release(c.lock));
    reset.join();
    EXPECT_EQ(result, 0);
    ASSERT_EQ(statistics.processCycle(), 0);
    EXPECT_EQ(inputCount(statistics.getCurrentStats()), 0);
    EXPECT_EQ(countWithId(capture_, "ZBNA106E"), refused);

    // The lock is now kept for the whole call, which runs on this thread until its wait ends. It
    // gives 106 with one more ZBNA106E, and the 3 messages survive.
    ASSERT_TRUE(node.count(3));
    ASSERT_TRUE(node.hold(c.lock));
    EXPECT_EQ(statistics.resetStatistics(), 106);
    ASSERT_TRUE(node.release(c.lock));
    EXPECT_EQ(countWithId(capture_, "ZBNA106E"), refused + 1);
    EXPECT_EQ(countWithId(capture_, "ZBNA122E"), 0u);
    ASSERT_EQ(statistics.processCycle(), 0);
    EXPECT_EQ(inputCount(statistics.getCurrentStats()), 3) << "the records kept their counts";
    // Taken down by hand and in this order, because the next start() assigns collector_ first and
    // would otherwise destroy a collector that the old statistics_ still points to.
    statistics_.reset();
    node_.reset();
    collector_.reset();
  }
}

// The agent's stop ends a reset's wait for a lock a writer keeps (the
// segment's, a record's): within a slice, not after the command's whole wait.
// The reset is not done and says so as a lock not had (106).
TEST_F(FlowStatistics, TheStopEndsAResetsWaitForALockAWriterKeeps) {
  struct Case {
    int broker;
    const char* lock;
  };
  for (const Case& c : {Case{10, "segment"}, Case{11, ""}}) {
    SCOPED_TRACE(c.lock);
    ASSERT_NO_FATAL_FAILURE(start(c.broker, 60, false));
    ZBN_MFlow_Statistics& statistics = *statistics_;
    NodeProcess& node = *node_;
    ASSERT_TRUE(node.count(3));
    ASSERT_TRUE(node.hold(c.lock));
    const auto before = agf::now();
    int result = -1;
    std::thread reset([&] { result = statistics.resetStatistics(); });
    // Nothing makes this call wait until the reset is blocked on the lock: the stop may come
    // before the wait or during it, and either way the reset has to end with 106.
    statistics.stopWaiting();
    reset.join();
    const double took = std::chrono::duration<double>(agf::now() - before).count();
    ASSERT_TRUE(node.release(c.lock));
    // A wait that ran out would have taken all of it.
    EXPECT_LT(took, kCommandLockWaitSeconds) << "clock seconds";
    EXPECT_EQ(result, 106);
    ASSERT_EQ(statistics.processCycle(), 0);
    EXPECT_EQ(inputCount(statistics.getCurrentStats()), 3) << "the records kept their counts";
    statistics_.reset();
    node_.reset();
    collector_.reset();
  }
}

TEST_F(FlowStatistics, TheBrokerStoppingAndStartingAgain) {
  ASSERT_NO_FATAL_FAILURE(start(6, 60, false));
  TestBrokerCollector& collector = *collector_;
  NodeProcess& node = *node_;
  ZBN_MFlow_Statistics& statistics = *statistics_;
  ASSERT_EQ(statistics.processCycle(), 0);
  ASSERT_TRUE(node.count(3));
  ASSERT_EQ(statistics.processCycle(), 0);
  ZBN_Broker* lastRead = statistics.getCurrentStats();

  // The change counts once refresh() has run. The node keeps running meanwhile, so the segment and
  // its count of 3 are still there when the broker is active again.
  collector.active = 0;
  collector.refresh();
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(statistics.getCurrentStats(), nullptr);
  EXPECT_EQ(statistics.getPreviousStats(), lastRead);
  EXPECT_EQ(query(statistics, 0).result, 0) << "no rows while the broker is down";

  collector.active = 1;
  collector.refresh();
  ASSERT_TRUE(node.count(1));
  ASSERT_EQ(statistics.processCycle(), 0);
  Pair pair = query(statistics, 0);
  ASSERT_EQ(pair.result, 1);
  EXPECT_EQ(pair.previous, lastRead) << "compared with the snapshot read before the stop";
  EXPECT_EQ(inputCount(pair.current), 4);
}

// The broker's segment is opened to others while its group is down: the
// agent's next full cycle finds it replaced (changed), and the segment made
// again is empty until the group is back, which is borne as at a broker's
// start; then the rows, and the next user sample, show the new segment's
// counts, and the old segment goes with the agent's last detach.
TEST_F(FlowStatistics, ASegmentTheBrokerMadeAgainIsAttachedByTheNextCycle) {
  ASSERT_NO_FATAL_FAILURE(start(9, 60, false));
  ZBN_MFlow_Statistics& statistics = *statistics_;
  ASSERT_EQ(statistics.processCycle(), 0);
  ASSERT_TRUE(node_->count(3));
  EXPECT_EQ(statistics.createUserStatistics("alice", 0), 0);
  ASSERT_EQ(statistics.processCycle(), 0);
  ASSERT_EQ(inputCount(statistics.getCurrentStats()), 3);

  // The same key file and ftok() id as the segment was made with lead to its key. shmget() with
  // size 0 and no flags only looks the segment up and gives -1 if there is none.
  const std::string keyFile = testing::ModelRoot::get().tempDirectory() + collector_->uuid + ".zbncshme";
  const key_t key = ftok(keyFile.c_str(), 1);
  const int old = shmget(key, 0, 0);
  ASSERT_NE(old, -1);
  // Long after the broker became active: an empty area would be given up on.
  pass(ZBN_MFlow_Statistics::kGracePeriod + 1);
  node_.reset();
  shmid_ds opened{};
  // IPC_SET takes owner, group and mode together from the structure, so the present values are
  // read first and only the mode is changed.
  ASSERT_EQ(shmctl(old, IPC_STAT, &opened), 0);
  opened.shm_perm.mode = 0666;
  ASSERT_EQ(shmctl(old, IPC_SET, &opened), 0);
  // The agent's cycle comes first: it finds the segment replaced (it was
  // changed), and the new one it attaches is empty until the group is back.
  for (int cycle = 0; cycle < 2; ++cycle) {
    ASSERT_EQ(statistics.processCycle(), 0);
    EXPECT_EQ(query(statistics, 0).result, 0) << "nothing to show yet";
  }
  node_ = std::make_unique<NodeProcess>(collector_->uuid, "BRK1");
  ASSERT_TRUE(node_->ready());
  ASSERT_TRUE(node_->count(4));

  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(inputCount(statistics.getCurrentStats()), 4) << "the new segment's counts";
  EXPECT_EQ(countWithId(capture_, "ZBNA123W"), 0u) << "the new segment had its grace";
  ASSERT_TRUE(node_->count(1));
  ASSERT_EQ(statistics.processCycle(), 0);
  Pair pair = query(statistics, 0);
  ASSERT_EQ(pair.result, 1);
  EXPECT_EQ(inputCount(pair.current), 5);
  EXPECT_EQ(inputCount(pair.previous), 4);

  // Her pair still comes from the old segment. takeSample() notices that it was replaced, deletes
  // both snapshots and reads a first one anew, so previous is null; with that the old segment has
  // no user left and shmctl() no longer finds it.
  EXPECT_EQ(statistics.sampleUserStatistics("alice"), 0);
  Pair own = query(statistics, 0, "alice");
  EXPECT_EQ(inputCount(own.current), 5) << "the user's sample reads the new segment too";
  EXPECT_EQ(own.previous, nullptr) << "and starts a new pair";
  EXPECT_NE(shmctl(old, IPC_STAT, &opened), 0) << "the old segment went with the agent's last detach";
  EXPECT_EQ(statistics.destroyUserStatistics("alice"), 0);
}

TEST_F(FlowStatistics, AnEmptyAreaIsToleratedThenReportedOnceUntilAnEvent) {
  // start() is not used, because its node would fill the area that has to stay empty here.
  TestBrokerCollector collector(name_, 60);
  collector.uuid = uuidFor(7);
  collector.refresh();
  ZBN_MFlow_Statistics statistics(&collector);
  ASSERT_EQ(statistics.initialize(), 0);
  const unsigned long start = RWTime::now().seconds();
  // Full cycles a minute apart until the empty area is reported.
  unsigned long reportedAt = 0;
  bool everEmpty = false;
  // The bound of 30 cycles keeps a missing report from looping for ever: 30 times 60 clock seconds
  // are about 18 real seconds. The time is noted before pass(), so it is that of the cycle that
  // reported.
  for (int i = 0; i < 30 && reportedAt == 0; ++i) {
    ASSERT_EQ(statistics.processCycle(), 0);
    everEmpty = everEmpty || statistics.getCurrentStats() == nullptr;
    if (countWithId(capture_, "ZBNA123W") != 0) reportedAt = RWTime::now().seconds();
    pass(60);
  }
  std::string logged;
  for (const auto& message : capture_.messages()) logged += message.text + "\n";
  ASSERT_NE(reportedAt, 0u) << "logged:\n" << logged << (everEmpty ? "" : "the area was never empty\n");
  EXPECT_GT(reportedAt, start + 300) << "tolerated silently for the grace period";
  EXPECT_EQ(capture_.messages().size(), 1u);
  EXPECT_NE(capture_.messages().back().text.find("BRK1 9502"), std::string::npos);
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(countWithId(capture_, "ZBNA123W"), 1u) << "once";

  zbn_zbntbrev_data_t row;
  // The type column is padded with blanks and has no end mark, so the whole row is blanked first
  // and the type is copied without its terminator.
  std::memset(&row, ' ', sizeof row);
  std::memcpy(row.brev_type, "Status", 6);
  row.brev_desc1 = 2;
  statistics.processEvent(&row, nullptr, nullptr, 1);
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(countWithId(capture_, "ZBNA123W"), 1u) << "a retained status does not re-arm";
  std::memcpy(row.brev_type, "Configuration", 13);
  statistics.processEvent(&row, nullptr, nullptr, 1);
  NodeProcess node(collector.uuid, "BRK1");
  ASSERT_TRUE(node.ready());
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_NE(statistics.getCurrentStats(), nullptr) << "set up again after a configuration event";
  EXPECT_EQ(countWithId(capture_, "ZBNA123W"), 1u);
}

// Shared statistics that cannot be used (here a key file of another user)
// are logged at every failed attempt: each cycle, user sample and reset that
// meets them, with its own key.
TEST_F(FlowStatistics, ARefusedSegmentIsLoggedOnEveryFailedAttempt) {
  if (geteuid() != 0) GTEST_SKIP() << "the other user's key file is made as root";
  TestBrokerCollector collector(name_, 60);
  collector.uuid = uuidFor(9);
  collector.refresh();
  const std::string keyFile = testing::ModelRoot::get().tempDirectory() + collector.uuid + ".zbncshme";
  auto refuse = [&] {
    testing::ModelRoot::writeFile(keyFile, "");
    ASSERT_EQ(chown(keyFile.c_str(), 65534, 65534), 0);
  };
  auto keys = [&] {
    std::vector<std::string> found;
    for (const testing::LoggedMessage& message : capture_.messages())
      if (message.id == "ZBNA122E") found.push_back(message.key);
    return found;
  };
  refuse();
  ZBN_MFlow_Statistics statistics(&collector);
  ASSERT_EQ(statistics.initialize(), 0);
  for (int cycle = 0; cycle < 3; ++cycle) {
    ASSERT_EQ(statistics.processCycle(), 0);
    EXPECT_EQ(statistics.getCurrentStats(), nullptr);
    pass(60);
  }
  // The object is created although its first sample fails, which is why the next call gives 122
  // and not the 609 of an unknown user.
  EXPECT_EQ(statistics.createUserStatistics("alice", 0), 122);
  EXPECT_EQ(statistics.sampleUserStatistics("alice"), 122);
  EXPECT_EQ(statistics.resetStatistics(), 122);
  // In the order of the calls: three cycles under .007, the creation's sample and the explicit one
  // under .021, the reset under .014.
  const std::vector<std::string> refused = {"zbnamfst.007", "zbnamfst.007", "zbnamfst.007",
                                            "zbnamfst.021", "zbnamfst.021", "zbnamfst.014"};
  EXPECT_EQ(keys(), refused);

  ASSERT_EQ(unlink(keyFile.c_str()), 0);
  ASSERT_EQ(statistics.processCycle(), 0);  // usable: an empty area, tolerated
  EXPECT_EQ(statistics.resetStatistics(), 0);
  EXPECT_EQ(keys().size(), refused.size()) << "nothing while usable";
  refuse();
  pass(60);
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(statistics.sampleUserStatistics("alice"), 122);
  EXPECT_EQ(keys().size(), refused.size() + 2) << ::testing::PrintToString(keys());
  // This UUID is used by other tests too; a key file left with the other owner would refuse them
  // their segment.
  unlink(keyFile.c_str());
}

TEST_F(FlowStatistics, AnUnknownUuidSetsNothingUp) {
  TestBrokerCollector collector(name_, 60);
  collector.refresh();
  ZBN_MFlow_Statistics statistics(&collector);
  ASSERT_EQ(statistics.initialize(), 0);
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(statistics.getCurrentStats(), nullptr);
  EXPECT_EQ(statistics.resetStatistics(), 610);
  char user[] = "alice";
  // 610 reports that no sample could be taken, yet the object is kept, so a later sample can fill
  // it once the UUID is known.
  EXPECT_EQ(statistics.createUserStatistics(user, 0), 610);
  EXPECT_EQ(statistics.userStatisticsCount(), 1u) << "kept without snapshots";
  EXPECT_EQ(query(statistics, 0, user).result, 0);
}

TEST_F(FlowStatistics, UserStatisticsAreTheUsersOwnPairOfSamples) {
  ASSERT_NO_FATAL_FAILURE(start(8, 60, false));
  TestBrokerCollector& collector = *collector_;
  NodeProcess& node = *node_;
  ZBN_MFlow_Statistics& statistics = *statistics_;
  const std::string uuid = collector.uuid;
  ASSERT_TRUE(node.count(3));

  EXPECT_EQ(statistics.createUserStatistics("alice", 0), 0);
  EXPECT_EQ(statistics.createUserStatistics("alice", 5), 608);
  EXPECT_EQ(statistics.sampleUserStatistics("bob"), 609);
  EXPECT_EQ(statistics.destroyUserStatistics("bob"), 609);
  EXPECT_EQ(query(statistics, 0, "bob").result, 0) << "no fall-back to the agent's own pair";
  Pair first = query(statistics, 0, "alice");
  EXPECT_EQ(first.result, 1);
  EXPECT_EQ(first.previous, nullptr);
  EXPECT_EQ(first.interval, 0u);
  EXPECT_EQ(inputCount(first.current), 3);
  EXPECT_EQ(query(statistics, 0, "Alice").result, 0) << "ids are compared byte for byte";

  ASSERT_TRUE(node.count(4));
  pass(120);
  EXPECT_EQ(statistics.sampleUserStatistics("alice"), 0);
  Pair second = query(statistics, 0, "alice");
  EXPECT_EQ(inputCount(second.current), 7);
  EXPECT_EQ(inputCount(second.previous), 3);
  EXPECT_GE(second.interval, 120u) << "at least the time the test let pass";

  // A reset between two samples: the rows show the counts since the reset.
  ASSERT_EQ(statistics.resetStatistics(), 0);
  stampResetTime(uuid, 4000);
  ASSERT_TRUE(node.count(2));
  EXPECT_EQ(statistics.sampleUserStatistics("alice"), 0);
  Pair third = query(statistics, 0, "alice");
  EXPECT_EQ(inputCount(third.current), 2);
  EXPECT_EQ(inputCount(third.previous), 0);

  // The 25 letters are cut to the 20 that the object stores. Finding compares the whole id given,
  // so the long form matches nothing and only the cut one is found.
  const char* longId = "abcdefghijklmnopqrstuvwxy";
  EXPECT_EQ(statistics.createUserStatistics(longId, 0), 0);
  EXPECT_EQ(statistics.findUserStatistics(longId), nullptr);
  UserStatistics* cut = statistics.findUserStatistics("abcdefghijklmnopqrst");
  ASSERT_NE(cut, nullptr);
  EXPECT_STREQ(cut->getUser(), "abcdefghijklmnopqrst");

  // Taken before the creation: if the clock is still within 60 seconds of it after the cycle,
  // carol cannot have been idle for longer than her minute.
  const unsigned long createdAt = RWTime::now().seconds();
  EXPECT_EQ(statistics.createUserStatistics("carol", 1), 0);
  ASSERT_EQ(statistics.processCycle(), 0);
  if (RWTime::now().seconds() <= createdAt + 60) {
    EXPECT_NE(statistics.findUserStatistics("carol"), nullptr) << "not yet expired";
  }
  // Expiry needs more than 60 idle seconds, so 61 are enough, and it takes effect in the next
  // cycle.
  pass(61);
  query(statistics, 0, "alice");  // an access keeps alice's object alive
  ASSERT_EQ(statistics.processCycle(), 0);
  EXPECT_EQ(statistics.findUserStatistics("carol"), nullptr) << "expired after a minute without access";
  EXPECT_NE(statistics.findUserStatistics("alice"), nullptr) << "limit 0 never expires";
  EXPECT_EQ(statistics.destroyUserStatistics("alice"), 0);
  EXPECT_EQ(statistics.findUserStatistics("alice"), nullptr);
  // Left is the object with the cut id: alice was destroyed and carol expired.
  EXPECT_EQ(statistics.userStatisticsCount(), 1u);
}

TEST(UserStatisticsClass, IsRegisteredAndCopiesWithoutSnapshots) {
  UserStatistics user("dave", 3);
  EXPECT_EQ(user.isA(), 0x7FE9);
  RWCollectable* copy = user.copy();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(static_cast<UserStatistics*>(copy)->getUser(), "dave");
  EXPECT_EQ(static_cast<UserStatistics*>(copy)->getCurrentStats(), nullptr);
  delete copy;
  // newSpecies() makes an empty object of the class, so its user is an empty string and not dave.
  RWCollectable* made = user.newSpecies();
  EXPECT_STREQ(static_cast<UserStatistics*>(made)->getUser(), "");
  delete made;
}

}  // namespace
}  // namespace zbn
