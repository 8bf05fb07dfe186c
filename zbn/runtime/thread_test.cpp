#include "zbn/runtime/thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/thread_manager.h"

namespace zbn {
namespace {

// A thread starts in its own time: a wait for its start is a real minute at
// the tests' clock scale (0.05), not the three seconds 60 clock seconds are.
constexpr int kStartWait = 1200;

using testing::AgentDouble;
using testing::MessageCapture;

// A thread whose run reports that it began and then waits for the test's gate.
class GateThread : public ZBN_Thread {
 public:
  void run() override {
    runner = pthread_self();
    runs.fetch_add(1);
    started.post();
    gate.wait();
  }
  ZBN_Condition started;
  ZBN_Condition gate;
  std::atomic<pthread_t> runner{};
  std::atomic<int> runs{0};
};

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.setCap(2);
    agent_.install();
    agent_.manager = &manager_;
  }
  void TearDown() override { agent_.uninstall(); }

  MessageCapture log_;
  ZBN_Thread_Manager manager_;
  AgentDouble agent_;
};

TEST_F(Threads, ThirdThreadAtTheCapIsParkedAndStartedOnTheEndingThreadInOrder) {
  GateThread first, second, third, fourth;
  first.start();
  second.start();
  ASSERT_EQ(first.started.waitWithTimeout(kStartWait, 0), 1);
  ASSERT_EQ(second.started.waitWithTimeout(kStartWait, 0), 1);
  third.start();
  fourth.start();
  EXPECT_EQ(third.getStatus(), ZBN_Thread::kNotRunning);
  EXPECT_EQ(fourth.getStatus(), ZBN_Thread::kNotRunning);
  EXPECT_EQ(manager_.parkedCount(), 2u);
  EXPECT_EQ(log_.ids(), (std::vector<std::string>{"ZBNA017I", "ZBNA017I"}));
  EXPECT_EQ(log_.messages()[0].key, "zbnathrd.004");

  // waitForAllThreads covers the parked threads too.
  std::atomic<bool> allDone{false};
  std::thread waiter([&] {
    manager_.waitForAllThreads();
    allDone = true;
  });

  second.gate.post();  // second ends: the first parked thread starts on it
  ASSERT_EQ(third.started.waitWithTimeout(kStartWait, 0), 1);
  EXPECT_EQ(third.getStatus(), ZBN_Thread::kRunning);
  EXPECT_TRUE(pthread_equal(third.getStarterId(), second.runner.load()));
  EXPECT_EQ(fourth.getStatus(), ZBN_Thread::kNotRunning);

  first.gate.post();
  ASSERT_EQ(fourth.started.waitWithTimeout(kStartWait, 0), 1);
  EXPECT_TRUE(pthread_equal(fourth.getStarterId(), first.runner.load()));
  EXPECT_FALSE(allDone.load());

  third.gate.post();
  fourth.gate.post();
  waiter.join();
  EXPECT_TRUE(allDone.load());
  EXPECT_EQ(manager_.activeCount(), 0u);
  for (GateThread* t : {&first, &second, &third, &fourth}) {
    t->waitForThreadToFinish();
    EXPECT_EQ(t->getStatus(), ZBN_Thread::kNotRunning);
  }
}

// A collector-like thread: starts its dependent from its own run, then waits.
class StarterThread : public GateThread {
 public:
  void run() override {
    dependent.start();
    GateThread::run();
  }
  GateThread dependent;
};

TEST_F(Threads, StartsFromARunningManagedThreadPassTheCapAndOthersAreParked) {
  agent_.setCap(1);
  StarterThread collector;
  collector.start();  // from the test's own thread: admitted below the cap
  ASSERT_EQ(collector.started.waitWithTimeout(kStartWait, 0), 1);
  ASSERT_EQ(collector.dependent.started.waitWithTimeout(kStartWait, 0), 1);
  EXPECT_EQ(manager_.activeCount(), 2u);  // the dependent counts, past the cap

  // A start from an unmanaged thread at the cap is parked (message 17), and so
  // are its dependents until it runs.
  StarterThread parked;
  parked.start();
  EXPECT_EQ(parked.getStatus(), ZBN_Thread::kNotRunning);
  EXPECT_EQ(manager_.parkedCount(), 1u);
  EXPECT_EQ(log_.ids(), std::vector<std::string>{"ZBNA017I"});

  // When threads end, the parked collector starts and its dependent with it.
  collector.dependent.gate.post();
  ASSERT_EQ(parked.started.waitWithTimeout(kStartWait, 0), 1);
  ASSERT_EQ(parked.dependent.started.waitWithTimeout(kStartWait, 0), 1);
  EXPECT_EQ(manager_.parkedCount(), 0u);
  EXPECT_EQ(log_.ids(), std::vector<std::string>{"ZBNA017I"});

  for (GateThread* t : {static_cast<GateThread*>(&collector), static_cast<GateThread*>(&parked),
                        &parked.dependent})
    t->gate.post();
  manager_.waitForAllThreads();
  EXPECT_EQ(manager_.activeCount(), 0u);
}

TEST_F(Threads, WaitForAllThreadsReturnsAtOnceWhenNothingStarted) { manager_.waitForAllThreads(); }

TEST_F(Threads, StartingARunningThreadLogsAndCreatesNoSecondThread) {
  GateThread thread;
  thread.start();
  ASSERT_EQ(thread.started.waitWithTimeout(kStartWait, 0), 1);
  thread.start();
  EXPECT_EQ(log_.ids(), std::vector<std::string>{"ZBNA018E"});
  EXPECT_EQ(log_.messages()[0].key, "zbnathrd.005");
  thread.gate.post();
  thread.waitForThreadToFinish();
  EXPECT_EQ(thread.runs.load(), 1);
}

TEST_F(Threads, NotifyWhileBusyMakesTheNextWaitReturnAtOnce) {
  class Notified : public ZBN_Thread {
   public:
    void run() override {
      busy.wait();
      const int64_t before = agf::nowSeconds();
      result = waitForNotify(60, 0);
      second = waitForNotify(0, 0);
      waited = agf::nowSeconds() - before;
    }
    ZBN_Condition busy;
    std::atomic<int> result{-1}, second{-1};
    std::atomic<int64_t> waited{-1};
  } thread;
  thread.start();
  thread.notify();
  thread.notify();  // several notifications before a wait count as one
  thread.busy.post();
  thread.waitForThreadToFinish();
  EXPECT_EQ(thread.result.load(), 1);
  EXPECT_EQ(thread.second.load(), 0);
  EXPECT_LT(thread.waited.load(), 60);
}

TEST_F(Threads, ACreationFailureLeavesTheManagerAndCanBeRetriedAfterReset) {
  GateThread thread;
  pthread_attr_t saved, huge;
  ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
  ASSERT_EQ(pthread_getattr_default_np(&huge), 0);
  pthread_attr_setstacksize(&huge, static_cast<size_t>(1) << 46);  // no stack of this size can be mapped
  ASSERT_EQ(pthread_setattr_default_np(&huge), 0);
  thread.start();
  ASSERT_EQ(pthread_setattr_default_np(&saved), 0);
  pthread_attr_destroy(&huge);
  pthread_attr_destroy(&saved);

  EXPECT_EQ(thread.getStatus(), ZBN_Thread::kCreateFailed);
  EXPECT_NE(thread.getError(), 0);
  EXPECT_EQ(log_.ids(), std::vector<std::string>{"ZBNA016E"});
  EXPECT_EQ(manager_.activeCount(), 0u);
  manager_.waitForAllThreads();  // nothing left to wait for

  thread.reset();
  EXPECT_EQ(thread.getStatus(), ZBN_Thread::kNotRunning);
  EXPECT_EQ(thread.getError(), 0);
  thread.start();
  ASSERT_EQ(thread.started.waitWithTimeout(kStartWait, 0), 1);
  thread.gate.post();
  manager_.waitForAllThreads();
  thread.waitForThreadToFinish();
}

TEST_F(Threads, AParkedObjectThatIsDestroyedLeavesTheParkedList) {
  agent_.setCap(1);
  GateThread running;
  running.start();
  ASSERT_EQ(running.started.waitWithTimeout(kStartWait, 0), 1);
  auto parked = std::make_unique<GateThread>();
  parked->start();
  parked->start();  // parked once only
  EXPECT_EQ(manager_.parkedCount(), 1u);
  parked.reset();
  EXPECT_EQ(manager_.parkedCount(), 0u);
  running.gate.post();
  manager_.waitForAllThreads();
  running.waitForThreadToFinish();
  EXPECT_EQ(manager_.activeCount(), 0u);
}

TEST_F(Threads, AFinishedObjectCanBeResetAndStartedAgain) {
  GateThread thread;
  thread.start();
  ASSERT_EQ(thread.started.waitWithTimeout(kStartWait, 0), 1);
  thread.reset();  // running: changes nothing
  EXPECT_EQ(thread.getStatus(), ZBN_Thread::kRunning);
  thread.gate.post();
  thread.waitForThreadToFinish();
  EXPECT_EQ(thread.getStatus(), ZBN_Thread::kNotRunning);
  thread.reset();
  thread.start();
  ASSERT_EQ(thread.started.waitWithTimeout(kStartWait, 0), 1);
  thread.gate.post();
  thread.waitForThreadToFinish();
  EXPECT_EQ(thread.runs.load(), 2);
  EXPECT_TRUE(log_.ids().empty());
}

TEST(ThreadsWithoutAgent, NoThreadIsEverParked) {
  ASSERT_EQ(pZBNAgent, nullptr);
  std::vector<std::unique_ptr<GateThread>> threads;
  for (int i = 0; i < 5; ++i) {
    threads.push_back(std::make_unique<GateThread>());
    threads.back()->start();
  }
  for (auto& t : threads) {
    EXPECT_EQ(t->started.waitWithTimeout(kStartWait, 0), 1);
    t->gate.post();
  }
}

}  // namespace
}  // namespace zbn
