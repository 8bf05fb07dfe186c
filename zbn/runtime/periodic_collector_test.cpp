/*
 * Runs a small collector from start to end and checks which cycles are full, how they are
 * numbered, when they begin and what gets reported. Every runCycle first records a Cycle and then
 * calls the test's lambda, which sleeps, blocks, fails or ends the collector. The collector's
 * thread and the test's thread share a mutex-guarded list and three conditions. Final counts are
 * read only after waitForThreadToFinish, when the collector's thread no longer changes them.
 */
#include "zbn/runtime/periodic_collector.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::MessageCapture;

// Whole clock seconds, which run fast in these tests: 60 of them take 3 s of real time, so a sleep
// of 70 costs about 3.5 s.
int64_t clockSeconds() {
  BSS1_TIME now{};
  BSS1_GetTime(&now);
  return now.seconds;
}

// Taken before the cycle's body runs, so start is when the cycle began, however long it then
// lasts.
struct Cycle {
  int64_t start;
  int full;
  int number;
};

// A collector whose cycles are recorded; `body` decides what cycle n does.
class TestCollector : public ZBN_Collector {
 public:
  TestCollector(int interval, std::function<int(TestCollector&, int)> body)
      : ZBN_Collector(interval, 1), body_(std::move(body)) {}
  // Waits here rather than leaving it to the base class: the thread calls the overrides and uses
  // body_, mutex_ and cycles_, which are gone once the base destructor runs. Tests that have
  // already waited come through here a second time, and one never starts the thread at all.
  ~TestCollector() override { waitForThreadToFinish(); }

  char* getNodeType() override { return const_cast<char*>("ZBNB"); }
  char* getCollectorName() override { return const_cast<char*>("BRK1"); }
  char* getCollectorNameNative() override { return const_cast<char*>("BRK1"); }
  int getCollectorStatus() override { return 0; }
  void takeAction(QnagfAutomationCapsule*, int, char*) override {}
  int initCollector() override { return initResult; }
  int runCycle() override {
    int n;
    {
      // Held only while the cycle is recorded. A body may sleep or block for long, and cycles() on
      // the test's thread must not wait for it.
      std::lock_guard<std::mutex> guard(mutex_);
      // Counts full and partial cycles alike, unlike getCycleCount: in the notify test n runs 0,
      // 1, 2 while the recorded numbers are 0, 0, 1.
      n = static_cast<int>(cycles_.size());
      cycles_.push_back({clockSeconds(), isFullCycle(), getCycleCount()});
    }
    const int rc = body_(*this, n);
    // Posted after the body, so whoever waits on it finds this cycle recorded and its body
    // finished.
    cycleDone.post();
    return rc;
  }
  int cleanupCollector() override {
    cleanups.fetch_add(1);
    return cleanupResult;
  }
  std::vector<Cycle> cycles() {
    std::lock_guard<std::mutex> guard(mutex_);
    return cycles_;
  }

  // The two results are plain ints read by the collector's thread, so a test sets them before
  // start().
  int initResult = 0;
  int cleanupResult = 0;
  std::atomic<int> cleanups{0};
  ZBN_Condition cycleDone;
  ZBN_Condition entered;
  ZBN_Condition gate;

 private:
  std::function<int(TestCollector&, int)> body_;
  std::mutex mutex_;
  std::vector<Cycle> cycles_;
};

class Collector : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.nodeSet = 1;
    agent_.install();
  }
  void TearDown() override { agent_.uninstall(); }
  MessageCapture log_;
  AgentDouble agent_;
};

TEST_F(Collector, FirstCycleIsFullWithNumberZero) {
  // Ending from inside the first cycle lets that cycle finish and stops a second one; without it
  // the wait below would not return.
  TestCollector collector(60, [](TestCollector& c, int) {
    c.termCollector();
    return 0;
  });
  collector.start();
  collector.waitForThreadToFinish();
  ASSERT_EQ(collector.cycles().size(), 1u);
  EXPECT_EQ(collector.cycles()[0].full, 1);
  EXPECT_EQ(collector.cycles()[0].number, 0);
  EXPECT_EQ(collector.cleanups.load(), 1);
  EXPECT_EQ(log_.ids(), (std::vector<std::string>{"ZBNA020I", "ZBNA024I"}));
  EXPECT_EQ(log_.messages()[0].key, "zbnacoll.001");
  EXPECT_EQ(log_.messages()[1].key, "zbnacoll.005");
  EXPECT_EQ(log_.universalLog().size(), 2u);
}

// The second cycle is due 60 seconds after the first began, but the first lasts 70, so the due
// time has already passed when it ends.
TEST_F(Collector, ACycleLongerThanTheIntervalIsFollowedAtOnceByAFullCycle) {
  // Written on the collector's thread without a lock; reading it is sound only after
  // waitForThreadToFinish.
  int64_t longCycleEnd = 0;
  TestCollector collector(60, [&](TestCollector& c, int n) {
    if (n == 0) {
      BSS1_Sleep(70);
      longCycleEnd = clockSeconds();
    }
    if (n == 1) c.termCollector();
    return 0;
  });
  collector.start();
  collector.waitForThreadToFinish();
  const std::vector<Cycle> cycles = collector.cycles();
  ASSERT_EQ(cycles.size(), 2u);
  EXPECT_EQ(cycles[1].full, 1);
  EXPECT_EQ(cycles[1].number, 1);
  EXPECT_GE(cycles[1].start - cycles[0].start, 70);
  // Measured from the long cycle's end, where the collector must not wait at
  // all: any wait there would be a whole interval (60 clock seconds, 3 s of
  // real time), far more than a runnable thread waits for the processor.
  EXPECT_LT(cycles[1].start - longCycleEnd, 60) << "a wait after the long cycle";
}

TEST_F(Collector, ANotifyGivesOnePartialCycleAndTheScheduleKeepsItsTime) {
  TestCollector collector(60, [](TestCollector& c, int n) {
    if (n == 2) c.termCollector();
    return 0;
  });
  collector.start();
  // Makes sure the first cycle is on record before cycles()[0] is read; 600 is only a cap for a
  // run that hangs.
  ASSERT_EQ(collector.cycleDone.waitWithTimeout(600, 0), 1);
  const int64_t firstStart = collector.cycles()[0].start;
  BSS1_Sleep(10);
  collector.notify();
  // The partial cycle must be over before the next notify, or the two notifies could fall together
  // and leave only two cycles.
  ASSERT_EQ(collector.cycleDone.waitWithTimeout(600, 0), 1);
  // Woken once the interval since the first cycle's start has passed, the
  // collector runs a full cycle, whatever woke it: the partial cycle did not
  // move the schedule (had it, this would be a partial cycle until 70 clock
  // seconds after the first). No upper bound on time: a late wake-up on a
  // loaded machine changes nothing here.
  while (clockSeconds() < firstStart + 60) BSS1_Sleep(1);
  collector.notify();
  collector.waitForThreadToFinish();
  const std::vector<Cycle> cycles = collector.cycles();
  ASSERT_EQ(cycles.size(), 3u);
  EXPECT_EQ(cycles[1].full, 0) << "the notify gave no partial cycle";
  EXPECT_EQ(cycles[1].number, 0);
  EXPECT_GE(cycles[1].start - cycles[0].start, 10);
  EXPECT_EQ(cycles[2].full, 1) << "the partial cycle moved the schedule";
  EXPECT_EQ(cycles[2].number, 1);
  EXPECT_GE(cycles[2].start - cycles[0].start, 60);
}

TEST_F(Collector, TermCollectorDuringACycleEndsAfterThatCycle) {
  TestCollector collector(60, [](TestCollector& c, int) {
    c.entered.post();
    // Keeps the cycle open until the test has called termCollector, so the request surely arrives
    // in the middle of a cycle.
    c.gate.wait();
    return 0;
  });
  collector.start();
  // The end is asked for once the first cycle runs (the start message comes before it).
  ASSERT_EQ(collector.entered.waitWithTimeout(600, 0), 1);
  collector.termCollector();
  collector.gate.post();
  collector.waitForThreadToFinish();
  EXPECT_EQ(collector.cycles().size(), 1u);
  EXPECT_EQ(collector.cleanups.load(), 1);
  EXPECT_EQ(log_.ids().back(), "ZBNA024I");
}

TEST(CollectorCodes, AreReportedAsCodePlus9000AndMessage24ComesLast) {
  struct Case {
    const char* name;
    int initResult;
    int cycleResult;
    int cleanupResult;
    std::vector<std::string> ids;
    std::string reported;
  };
  // The reported code is the result plus 9000, so 306 becomes 9306. In the second row the clean-up
  // result 12 adds message 23 but leaves the reported code and the single product event as they
  // are.
  const Case cases[] = {
      {"init fails", 306, 0, 0, {"ZBNA021E", "ZBNA024I"}, "9306"},
      {"init and clean-up fail", 306, 0, 12, {"ZBNA021E", "ZBNA023E", "ZBNA024I"}, "9306"},
      {"cycle fails", 0, 303, 0, {"ZBNA020I", "ZBNA022E", "ZBNA024I"}, "9303"},
  };
  for (const Case& c : cases) {
    MessageCapture log;
    AgentDouble agent;
    agent.nodeSet = 1;
    agent.install();
    TestCollector collector(60, [&](TestCollector&, int) { return c.cycleResult; });
    collector.initResult = c.initResult;
    collector.cleanupResult = c.cleanupResult;
    collector.start();
    collector.waitForThreadToFinish();
    EXPECT_EQ(log.ids(), c.ids) << c.name;
    // A failed init writes the first message; a failed cycle comes after the start message, hence
    // index 1.
    EXPECT_NE(log.messages()[c.initResult != 0 ? 0 : 1].text.find(c.reported), std::string::npos) << c.name;
    EXPECT_EQ(collector.cycles().size(), c.initResult != 0 ? 0u : 1u) << c.name;
    // Clean-up runs once even when init failed and no cycle was run.
    EXPECT_EQ(collector.cleanups.load(), 1) << c.name;
    const auto events = agent.productEvents();
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].number, c.initResult != 0 ? 21 : 22) << c.name;
    EXPECT_EQ(events[0].inserts, (std::vector<std::string>{"BRK1", c.reported})) << c.name;
    agent.uninstall();
  }
}

// The floor is the 60 given at construction, not the current value: after 120 is accepted, 60 is
// accepted too, while 59 is refused and changes nothing.
TEST_F(Collector, SetIntervalRefusesLessThanTheConfiguredInterval) {
  TestCollector collector(60, [](TestCollector&, int) { return 0; });
  EXPECT_EQ(collector.setInterval(120), 1);
  EXPECT_EQ(collector.setInterval(59), 0);
  EXPECT_EQ(collector.setInterval(60), 1);
  EXPECT_EQ(collector.getCycleInterval(), 60);
}

}  // namespace
}  // namespace zbn
