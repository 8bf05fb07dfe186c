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

int64_t clockSeconds() {
  BSS1_TIME now{};
  BSS1_GetTime(&now);
  return now.seconds;
}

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
      std::lock_guard<std::mutex> guard(mutex_);
      n = static_cast<int>(cycles_.size());
      cycles_.push_back({clockSeconds(), isFullCycle(), getCycleCount()});
    }
    const int rc = body_(*this, n);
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

TEST_F(Collector, ACycleLongerThanTheIntervalIsFollowedAtOnceByAFullCycle) {
  TestCollector collector(60, [](TestCollector& c, int n) {
    if (n == 0) BSS1_Sleep(70);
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
  EXPECT_LT(cycles[1].start - cycles[0].start, 100) << "no wait after the long cycle";
}

TEST_F(Collector, ANotifyGivesOnePartialCycleAndTheScheduleKeepsItsTime) {
  TestCollector collector(60, [](TestCollector& c, int n) {
    if (n == 2) c.termCollector();
    return 0;
  });
  collector.start();
  ASSERT_EQ(collector.cycleDone.waitWithTimeout(600, 0), 1);
  BSS1_Sleep(10);
  collector.notify();
  collector.waitForThreadToFinish();
  const std::vector<Cycle> cycles = collector.cycles();
  ASSERT_EQ(cycles.size(), 3u);
  EXPECT_EQ(cycles[1].full, 0);
  EXPECT_EQ(cycles[1].number, 0);
  EXPECT_GE(cycles[1].start - cycles[0].start, 10);
  EXPECT_LT(cycles[1].start - cycles[0].start, 50);
  EXPECT_EQ(cycles[2].full, 1);
  EXPECT_EQ(cycles[2].number, 1);
  EXPECT_GE(cycles[2].start - cycles[0].start, 60);
  EXPECT_LT(cycles[2].start - cycles[0].start, 68) << "the partial cycle did not move the schedule";
}

TEST_F(Collector, TermCollectorDuringACycleEndsAfterThatCycle) {
  TestCollector collector(60, [](TestCollector& c, int) {
    c.entered.post();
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
    EXPECT_NE(log.messages()[c.initResult != 0 ? 0 : 1].text.find(c.reported), std::string::npos) << c.name;
    EXPECT_EQ(collector.cycles().size(), c.initResult != 0 ? 0u : 1u) << c.name;
    EXPECT_EQ(collector.cleanups.load(), 1) << c.name;
    const auto events = agent.productEvents();
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0].number, c.initResult != 0 ? 21 : 22) << c.name;
    EXPECT_EQ(events[0].inserts, (std::vector<std::string>{"BRK1", c.reported})) << c.name;
    agent.uninstall();
  }
}

TEST_F(Collector, SetIntervalRefusesLessThanTheConfiguredInterval) {
  TestCollector collector(60, [](TestCollector&, int) { return 0; });
  EXPECT_EQ(collector.setInterval(120), 1);
  EXPECT_EQ(collector.setInterval(59), 0);
  EXPECT_EQ(collector.setInterval(60), 1);
  EXPECT_EQ(collector.getCycleInterval(), 60);
}

}  // namespace
}  // namespace zbn
