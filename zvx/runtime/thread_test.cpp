/*
 * Tests the thread manager's limit, queue order, failed starts and destruction, then the factory
 * registration and copying of the lock and thread classes. Most manager tests run gatedEntry,
 * which records its id and then blocks on a shared gate, so the test can read the list sizes while
 * threads are surely unfinished. Opening the gate lets them end. The manager deletes threads given
 * to it, which is why those are made with new.
 */
#include "zvx/runtime/thread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "rw/factory.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/lock.h"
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
// Entry functions receive only their argument block, so they reach the current test's gate through
// this pointer. The fixture sets it before each test and clears it afterwards.
Gate* gGate = nullptr;

int gatedEntry(void* argument) {
  const int id = *static_cast<int*>(argument);
  {
    std::lock_guard<std::mutex> guard(gGate->orderMutex);
    gGate->order.push_back(id);
  }
  // Counted after the id is recorded, so a test that sees started at 1 also finds the id in order.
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

// A thread enters the running list inside executeNewThread, so the count is 2 even if neither has
// been scheduled yet. The closed gate keeps it at 2.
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
  // One post serves all three threads, because each posts the gate again after passing it. Threads
  // 2 and 3 start only as the one before them ends.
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

// With a null manager the thread posts its own done event. The entry adds 1 to the copied 41,
// giving 42; the second object is never started and only shows that length 0 keeps the pointer.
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
  // Any non-zero code takes the failure branch of start() without creating a thread.
  int createThread(pthread_t*) override { return 11; }
};

// The body runs in a child process, so its log and exception state do not reach other tests. Exit
// code 0 means the list and exception checks held, and the pattern is matched against the child's
// stderr.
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

// The gate is never opened, so the delete can return only if cancellation ends the wait. Waiting
// for started first makes sure that id 1 has been recorded.
TEST_F(ThreadManager, DestructorCancelsRunningAndDropsPending) {
  auto* manager = new CMThreadManager(nullptr, 1);
  int ids[] = {1, 2};
  for (int& id : ids) manager->executeNewThread(*new CMThread(gatedEntry, &id, sizeof id));
  while (gate_.started < 1) std::this_thread::yield();
  delete manager;  // thread 1 is cancelled at its wait, thread 2 never starts
  EXPECT_EQ(gate_.order, (std::vector<int>{1}));
}

// The lock's and the thread's collectables are known to the factory from
// static initialisation on, by class id and by name.
TEST(Collectables, TheFactoryKnowsTheLockAndThreadClasses) {
  // For each class the static id, the factory's lookups by name and by id, and the id of an object
  // made either way must all agree.
  const struct {
    RWClassID id;
    RWClassID classIsA;
    const char* name;
  } classes[] = {
      {0x7FED, LockWaiter::classIsA(), "LockWaiter"},
      {0x7FEC, LockHolder::classIsA(), "LockHolder"},
      {0x7FF1, CMThread::classIsA(), "CMThread"},
  };
  RWFactory* factory = getRWFactory();
  for (const auto& c : classes) {
    EXPECT_EQ(c.classIsA, c.id) << c.name;
    EXPECT_EQ(factory->classID(c.name), c.id) << c.name;
    EXPECT_STREQ(factory->stringID(c.id).data(), c.name);
    std::unique_ptr<RWCollectable> byId(factory->create(c.id));
    std::unique_ptr<RWCollectable> byName(factory->create(RWStringID(c.name)));
    ASSERT_NE(byId, nullptr) << c.name;
    ASSERT_NE(byName, nullptr) << c.name;
    EXPECT_EQ(byId->isA(), c.id) << c.name;
    EXPECT_EQ(byName->isA(), c.id) << c.name;
  }

  // A factory-made holder starts with a request count of 1 and a zero thread id.
  std::unique_ptr<RWCollectable> holder(factory->create(0x7FEC));
  EXPECT_EQ(static_cast<LockHolder*>(holder.get())->getReqCount(), 1);
  EXPECT_EQ(static_cast<LockHolder*>(holder.get())->thread(), pthread_t{});

  std::unique_ptr<RWCollectable> made(factory->create(0x7FF1));
  const auto* thread = static_cast<CMThread*>(made.get());
  EXPECT_EQ(thread->running(), 0);
  EXPECT_EQ(thread->argument(), nullptr);
}

// A copy of a thread object runs the same entry on the same argument block,
// which stays the original's.
TEST(Collectables, ACopiedThreadSharesTheArgumentWithoutOwningIt) {
  int value = 7;
  CMThread original(gatedEntry, &value, sizeof value);
  std::unique_ptr<RWCollectable> copy(original.copy());
  const auto* copied = static_cast<CMThread*>(copy.get());
  EXPECT_EQ(copied->isA(), 0x7FF1);
  EXPECT_EQ(copied->argument(), original.argument());
  EXPECT_NE(copied->argument(), static_cast<void*>(&value)) << "the original owns a copy of the block";
  EXPECT_EQ(copied->running(), 0);
  // The copy goes first; the original's block must still be readable and hold 7.
  copy.reset();
  EXPECT_EQ(*static_cast<int*>(original.argument()), 7) << "the copy freed nothing";
}

}  // namespace
}  // namespace zvx
