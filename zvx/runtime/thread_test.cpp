#include "zvx/runtime/thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"

namespace zvx {
namespace {

// A gate that entry functions wait at until the test opens it.
struct Gate {
  CMEvent open;
  std::atomic<int> started{0};
  std::mutex orderMutex;
  std::vector<int> order;
};
Gate* gGate = nullptr;

int gatedEntry(void* argument) {
  const int id = *static_cast<int*>(argument);
  {
    std::lock_guard<std::mutex> guard(gGate->orderMutex);
    gGate->order.push_back(id);
  }
  ++gGate->started;
  gGate->open.wait();
  gGate->open.post();  // let the next one through too
  return id * 10;
}

int quickEntry(void* argument) { return *static_cast<int*>(argument) + 1; }

class ThreadManager : public ::testing::Test {
 protected:
  void SetUp() override { gGate = &gate_; }
  void TearDown() override { gGate = nullptr; }
  Gate gate_;
};

TEST_F(ThreadManager, TwoThreadsUnderTheLimitStartAtOnce) {
  CMThreadManager manager(nullptr, 20);
  int a = 1, b = 2;
  manager.executeNewThread(*new CMThread(gatedEntry, &a, sizeof a));
  manager.executeNewThread(*new CMThread(gatedEntry, &b, sizeof b));
  EXPECT_EQ(manager.runningCount(), 2);
  EXPECT_EQ(manager.pendingCount(), 0);
  gate_.open.post();
  manager.waitForAllThreads();
  EXPECT_EQ(manager.finishedCount(), 2);
}

TEST_F(ThreadManager, OverTheLimitThreadsQueueAndStartInOrder) {
  CMThreadManager manager(nullptr, 1);
  int ids[] = {1, 2, 3};
  for (int& id : ids) manager.executeNewThread(*new CMThread(gatedEntry, &id, sizeof id));
  EXPECT_EQ(manager.runningCount(), 1);
  EXPECT_EQ(manager.pendingCount(), 2);
  gate_.open.post();
  manager.waitForAllThreads();
  EXPECT_EQ(manager.runningCount(), 0);
  EXPECT_EQ(manager.pendingCount(), 0);
  EXPECT_EQ(gate_.order, (std::vector<int>{1, 2, 3}));
}

TEST_F(ThreadManager, WaitWithNothingToDoReturnsAtOnce) {
  CMThreadManager manager(nullptr, 20);
  manager.waitForAllThreads();
  SUCCEED();
}

TEST_F(ThreadManager, ArgumentCopyOrCallersPointer) {
  int value = 41;
  CMThread copied(quickEntry, &value, sizeof value);
  EXPECT_NE(copied.argument(), &value);
  CMThread shared(quickEntry, &value, 0);
  EXPECT_EQ(shared.argument(), &value);
  ASSERT_EQ(copied.start(nullptr), 1);
  copied.waitForThreadToFinish();
  EXPECT_EQ(copied.result(), 42);
  EXPECT_EQ(copied.kill(), 0);  // already finished
}

class FailingThread : public CMThread {
 public:
  using CMThread::CMThread;

 private:
  int createThread(pthread_t*) override { return 11; }
};

TEST_F(ThreadManager, ThreadThatCannotStartLogsAndLeavesTheLists) {
  EXPECT_EXIT(
      {
        Log log;
        CMThreadManager manager(&log, 20);
        int id = 1;
        manager.executeNewThread(*new FailingThread(quickEntry, &id, sizeof id));
        manager.waitForAllThreads();  // must not hang
        const bool ok = manager.runningCount() == 0 && manager.finishedCount() == 1 &&
                        MAGFExceptionHandler::Get()->GetExpType() == ExpGeneric &&
                        MAGFExceptionHandler::Get()->GetCurExp()->GetExceptionType() == 0;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "ZVXMI169E Environment error - Unable to create thread");
}

TEST_F(ThreadManager, DestructorCancelsRunningAndDropsPending) {
  auto* manager = new CMThreadManager(nullptr, 1);
  int ids[] = {1, 2};
  for (int& id : ids) manager->executeNewThread(*new CMThread(gatedEntry, &id, sizeof id));
  while (gate_.started < 1) std::this_thread::yield();
  delete manager;  // thread 1 is cancelled at its wait, thread 2 never starts
  EXPECT_EQ(gate_.order, (std::vector<int>{1}));
}

}  // namespace
}  // namespace zvx
