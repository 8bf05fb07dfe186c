/*
 * Tests the thread manager with real threads that record their start and then block on a gate, so
 * each test decides when a thread ends. Pool holds the gates and the shared start order, and must
 * outlive the manager whose threads use them. The tests cover the limit and queue order, waiting
 * with no threads, killing, and the default maximum taken from the environment. Child processes
 * are used for the last, since that value is fixed once per process.
 */
#include "zgt/framework/thread_manager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "zgt/framework/event.h"
#include "zgt/framework/testing/test_environment.h"
#include "zgt/framework/thread.h"
#include "zgt/framework/utilities.h"

namespace zgt {
namespace {

// Records the order in which the threads started, then waits for its gate.
struct Gated {
  std::mutex* orderMutex;
  std::vector<int>* order;
  int index;
  CMEvent gate;
  std::atomic<bool> started{false};
};

int recordAndWait(void* parameters, CMThread*) {
  auto* gated = static_cast<Gated*>(parameters);
  {
    // The lock is dropped before the gate wait; otherwise the first thread would keep the others
    // from recording.
    std::lock_guard<std::mutex> hold(*gated->orderMutex);
    gated->order->push_back(gated->index);
  }
  gated->started = true;
  gated->gate.wait();
  return 0;
}

// The vector gets its full size at construction because Gated holds an atomic and cannot be copied
// or moved. The elements point into this object, so a Pool must stay where it was built.
struct Pool {
  explicit Pool(int count) : gated(count) {
    for (int i = 0; i < count; ++i) {
      gated[i].orderMutex = &orderMutex;
      gated[i].order = &order;
      gated[i].index = i;
    }
  }
  std::vector<int> startedOrder() {
    std::lock_guard<std::mutex> hold(orderMutex);
    return order;
  }
  std::mutex orderMutex;
  std::vector<int> order;
  std::vector<Gated> gated;
};

TEST(CMThreadManager, RunsAtMostTheMaximumAndStartsWaitingThreadsInOrder) {
  testing::runWithWatchdog("thread manager order", 60, [] {
    Pool pool(5);
    // Declared after the pool, so it is destroyed first and its threads have ended before the
    // gates go away.
    CMThreadManager manager(nullptr, 2);
    ASSERT_EQ(manager.OK(), 1);
    // Length 0 passes the pointer itself, so the thread and the test share one gate. The manager
    // owns the new object.
    for (auto& gated : pool.gated) manager.executeNewThread(*new CMThread(recordAndWait, &gated, 0));
    testing::waitUntil([&] { return pool.startedOrder().size() == 2; });
    EXPECT_EQ(manager.runningCount(), 2u);
    EXPECT_EQ(manager.waitingCount(), 3u);
    // Each finish starts exactly one waiting thread, the first queued.
    for (int finished = 0; finished < 3; ++finished) {
      pool.gated[finished].gate.post();
      // Posting gate 0 ends thread 0 and lets thread 2 start, which makes three recorded starts;
      // the last round expects five.
      testing::waitUntil([&] { return pool.startedOrder().size() == static_cast<size_t>(finished) + 3; });
      EXPECT_EQ(manager.runningCount(), 2u) << "after finish " << finished;
    }
    pool.gated[3].gate.post();
    pool.gated[4].gate.post();
    manager.waitForAllThreads();
    // The first two start together; the queued ones in the order queued.
    std::vector<int> order = pool.startedOrder();
    ASSERT_EQ(order.size(), 5u);
    // Threads 0 and 1 run side by side and may record as 1, 0, so only this pair is sorted.
    std::sort(order.begin(), order.begin() + 2);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(manager.runningCount(), 0u);
    EXPECT_EQ(manager.waitingCount(), 0u);
    EXPECT_EQ(manager.finishedCount(), 5u);
  });
}

TEST(CMThreadManager, WaitWithoutThreadsReturnsAtOnce) {
  testing::runWithWatchdog("empty wait", 60, [] {
    CMThreadManager manager(nullptr, 3);
    manager.waitForAllThreads();
    EXPECT_EQ(manager.maximum(), 3);
  });
}

TEST(CMThreadManager, KillAllWithThreeQueuedStartsNoneAndDisablesTheManager) {
  testing::runWithWatchdog("kill queued", 60, [] {
    Pool pool(5);
    CMThreadManager manager(nullptr, 1);
    for (int i = 0; i < 4; ++i) manager.executeNewThread(*new CMThread(recordAndWait, &pool.gated[i], 0));
    // Without this wait, the kill could cancel thread 0 before it has recorded its start, and the
    // order would be empty.
    testing::waitUntil([&] { return pool.gated[0].started.load(); });
    EXPECT_EQ(manager.waitingCount(), 3u);
    manager.killAllThreads();
    EXPECT_EQ(manager.OK(), 0);
    EXPECT_EQ(manager.runningCount(), 0u);
    EXPECT_EQ(manager.waitingCount(), 0u);
    // Three queued threads plus the cancelled one; gate 0 is never posted, so only the kill ends
    // thread 0.
    EXPECT_EQ(manager.finishedCount(), 4u);
    EXPECT_EQ(pool.startedOrder(), (std::vector<int>{0}));
    // A disabled manager neither starts nor queues.
    CMThread* late = new CMThread(recordAndWait, &pool.gated[4], 0);
    manager.executeNewThread(*late);
    EXPECT_EQ(manager.waitingCount() + manager.runningCount(), 0u);
    EXPECT_EQ(late->isRunning(), 0);
    // The disabled manager did not take this object over, so the test must delete it.
    delete late;
    manager.waitForAllThreads();
  });
}

TEST(CMThreadManager, KillAllWithNothingRunningReturnsWithoutWaiting) {
  testing::runWithWatchdog("kill idle", 60, [] {
    // With no thread to post the event, killAllThreads() has to post it itself and skip its own
    // wait.
    CMThreadManager manager(nullptr, 2);
    manager.killAllThreads();
    EXPECT_EQ(manager.OK(), 0);
    EXPECT_EQ(manager.maximum(), 0);
  });
}

// The default maximum is read once per process: each case in a child.
// "abc" and "0" give 20; a negative value is used unchanged.
TEST(CMThreadManager, DefaultMaximumFromTheEnvironment) {
  struct Case {
    const char* value;  // null: unset
    int32_t expected;
  };
  // "7x" shows that reading stops at the first character that is not a digit, and the last case
  // that a value too large for the type ends at INT32_MAX.
  const Case cases[] = {{nullptr, 20}, {"", 20},   {"abc", 20},         {"0", 20},
                        {"5", 5},      {"7x", 7},  {"-3", -3},          {"99999999999", INT32_MAX}};
  for (const Case& c : cases) {
    // The tests above pass maximums greater than 0, so the parent has not fixed the default and
    // each child still reads its own environment. A new test in this process that uses the default
    // would break that.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.value != nullptr) {
        setenv("ZDW_MAX_TM_THREADS", c.value, 1);
      } else {
        unsetenv("ZDW_MAX_TM_THREADS");
      }
      CMThreadManager first(nullptr, 0);
      setenv("ZDW_MAX_TM_THREADS", "9", 1);  // read once: no effect now
      // A maximum of -1 takes the default just as 0 does, while the 4 below is used as given.
      CMThreadManager second(nullptr, -1);
      CMThreadManager own(nullptr, 4);
      bool good = first.maximum() == c.expected && second.maximum() == c.expected && own.maximum() == 4 &&
                  CMThreadManager::DefaultMaxExecutingThreads == c.expected;
      // _exit skips the exit handlers inherited from the parent; the result travels back as the
      // exit status.
      _exit(good ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "value " << (c.value ? c.value : "(unset)");
  }
}

}  // namespace
}  // namespace zgt
