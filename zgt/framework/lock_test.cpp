// Every case runs under a watchdog, so a deadlock fails the test program
// instead of hanging it. These tests also run under ThreadSanitizer (tsan/).
#include "zgt/framework/lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "agf/ras1.h"
#include "zgt/framework/recoverable_thread.h"
#include "zgt/framework/testing/test_environment.h"

namespace zgt {
namespace {

using testing::RegionOutcome;
using testing::runInRegion;
using testing::waitUntil;

constexpr double kWatchdogSeconds = 120;

// Each search restarts one character past the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa". A test that counts trace lines needs a fragment that appears once per
// line.
int countOf(const std::string& text, const std::string& fragment) {
  int n = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
  return n;
}

// A thread whose whole life is one absorbing region, as a framework thread's.
class Worker {
 public:
  // The thread starts inside this initialiser and writes outcome_ through this, so a Worker must
  // stay at one address. That is why tests that need several keep them in a vector of unique_ptr.
  explicit Worker(std::function<void()> body)
      : thread_([this, body = std::move(body)] { outcome_ = runInRegion(body); }) {}
  // Destroying a joinable std::thread terminates the process, so a Worker that was not joined is
  // joined here. Tests declare the lock and step before their Workers; reverse destruction then
  // ends the threads before the state they use goes away.
  ~Worker() {
    if (thread_.joinable()) thread_.join();
  }
  // The outcome is read only after the thread has ended, so it needs no lock of its own. Call it
  // at most once per Worker: joining a thread that is no longer joinable throws std::system_error.
  RegionOutcome join() {
    thread_.join();
    return outcome_;
  }

 private:
  // Must stay declared before thread_: members are initialised in declaration order, and the new
  // thread may assign its outcome at once.
  RegionOutcome outcome_;
  std::thread thread_;
};

// True once some thread waits on the lock (ordinary waiters).
bool hasWaiters(const CMLock& lock, size_t n = 1) { return lock.waiters() >= n; }

class CMLockTest : public ::testing::Test {
 protected:
  // The locks and Workers are created inside fn, so joins done by Worker destructors also fall
  // under the time limit.
  void run(const char* what, const std::function<void()>& fn) { testing::runWithWatchdog(what, kWatchdogSeconds, fn); }
  testing::TestEnvironment environment_;
};

// While a thread owns the lock exclusively, its shared request adds to the exclusive count: 1
// after the first get, 2 after the second. The shared release brings it back to 1, so the other
// thread is still refused; only the last release frees the lock. Its three attempts therefore give
// 4, 4 and 0.
TEST_F(CMLockTest, OwnerReentryCountsSharedAsExclusiveLevel) {
  run("owner re-entry", [&] {
    CMLock lock("L");
    std::atomic<int> step{0};
    std::vector<int> otherResults;
    Worker owner([&] {
      EXPECT_EQ(lock.get(LockExclusive, LockWait), 0);
      EXPECT_EQ(lock.get(LockShared, LockWait), 0);
      EXPECT_EQ(lock.exclusiveCount(), 2);
      // The step counter passes the turn between the threads: odd values let the other thread try,
      // even values let the owner go on. Each attempt thus meets a known lock state without any
      // sleeping.
      step = 1;
      waitUntil([&] { return step == 2; });
      lock.release(LockShared);
      step = 3;
      waitUntil([&] { return step == 4; });
      lock.release(LockExclusive);
      step = 5;
    });
    Worker other([&] {
      waitUntil([&] { return step == 1; });
      otherResults.push_back(lock.get(LockExclusive, LockNoWait));
      step = 2;
      waitUntil([&] { return step == 3; });
      otherResults.push_back(lock.get(LockShared, LockNoWait));
      step = 4;
      waitUntil([&] { return step == 5; });
      otherResults.push_back(lock.get(LockExclusive, LockNoWait));
      lock.release(LockExclusive);
    });
    EXPECT_TRUE(owner.join().ended);
    EXPECT_TRUE(other.join().ended);
    // Only the other thread fills the vector, and it is read after that thread's join, so it needs
    // no mutex.
    EXPECT_EQ(otherResults, (std::vector<int>{4, 4, 0}));
  });
}

TEST_F(CMLockTest, SharedReentryNeedsAsManyReleases) {
  run("shared re-entry", [&] {
    CMLock lock("L");
    std::atomic<int> step{0};
    std::vector<int> otherResults;
    Worker holder([&] {
      lock.get(LockShared, LockWait);
      lock.get(LockShared, LockWait);
      // The second shared get deepens the thread's existing hold instead of adding a holder, so
      // one holder is counted at depth 2. The first release leaves depth 1, which still refuses an
      // exclusive request; the second frees the lock.
      EXPECT_EQ(lock.sharedHolders(), 1u);
      lock.release(LockShared);
      step = 1;
      waitUntil([&] { return step == 2; });
      lock.release(LockShared);
      step = 3;
    });
    Worker other([&] {
      waitUntil([&] { return step == 1; });
      otherResults.push_back(lock.get(LockExclusive, LockNoWait));
      step = 2;
      waitUntil([&] { return step == 3; });
      otherResults.push_back(lock.get(LockExclusive, LockNoWait));
      lock.release(LockExclusive);
    });
    holder.join();
    other.join();
    EXPECT_EQ(otherResults, (std::vector<int>{4, 0}));
  });
}

// Converter and B both hold the lock shared, then the converter asks for exclusive while a third
// thread queues for exclusive as an ordinary waiter. When B releases, the conversion has to be
// granted first, whichever of the two requests arrived earlier.
TEST_F(CMLockTest, ConversionIsWokenBeforeOrdinaryWaiters) {
  run("conversion", [&] {
    CMLock lock("L");
    std::atomic<int> step{0};
    std::mutex orderMutex;
    std::vector<std::string> order;
    auto note = [&](const char* who) {
      std::lock_guard guard(orderMutex);
      order.push_back(who);
    };
    Worker converter([&] {
      lock.get(LockShared, LockWait);
      step = 1;
      waitUntil([&] { return step == 3; });
      EXPECT_EQ(lock.get(LockExclusive, LockWait), 0);  // converts once B has gone
      // Noted while the exclusive hold is still in place, so the recorded order is the order of
      // the grants and not that of later scheduling.
      note("converter");
      lock.release(LockExclusive);
      // The conversion came on top of the shared hold, so both must be given back. The waiter's
      // exclusive request cannot be granted until this second release.
      lock.release(LockShared);
    });
    Worker other([&] {
      waitUntil([&] { return step == 1; });
      lock.get(LockShared, LockWait);
      step = 2;
      waitUntil([&] { return step == 4; });
      lock.release(LockShared);
    });
    Worker waiter([&] {
      waitUntil([&] { return step == 2; });
      // Set before the request, because the thread cannot signal once it sleeps. The converter may
      // therefore ask before or after this thread is queued; the main thread waits until both are
      // in place.
      step = 3;
      EXPECT_EQ(lock.get(LockExclusive, LockWait), 0);
      note("waiter");
      lock.release(LockExclusive);
    });
    // Both the ordinary waiter and the converter wait before B releases.
    waitUntil([&] { return lock.waiters() == 1 && lock.sharedHolders() == 1; });
    // B keeps its shared hold until this step, so the holder count can drop from two to one only
    // because the converter, now waiting, is no longer counted as a shared holder. Releasing B
    // earlier could let the converter through without any waiting, and the test would show nothing
    // about wake order.
    step = 4;
    converter.join();
    other.join();
    waiter.join();
    EXPECT_EQ(order, (std::vector<std::string>{"converter", "waiter"}));
    EXPECT_EQ(lock.exclusiveCount(), 0);
    EXPECT_EQ(lock.sharedHolders(), 0u);
  });
}

// A request that may not wait is judged against the current holders: exclusive is refused with 4
// because another thread holds the lock shared, while shared is granted beside that hold and has
// to be released again.
TEST_F(CMLockTest, NoWaitOnSharedLockGivesFour) {
  run("no wait", [&] {
    CMLock lock("L");
    std::atomic<int> step{0};
    Worker holder([&] {
      lock.get(LockShared, LockWait);
      step = 1;
      waitUntil([&] { return step == 2; });
      lock.release(LockShared);
    });
    Worker other([&] {
      waitUntil([&] { return step == 1; });
      EXPECT_EQ(lock.get(LockExclusive, LockNoWait), 4);
      EXPECT_EQ(lock.get(LockShared, LockNoWait), 0);
      lock.release(LockShared);
      step = 2;
    });
  });
}

// An exclusive release wakes every waiter: two shared requests behind an
// exclusive holder are both granted by it.
TEST_F(CMLockTest, ExclusiveReleaseWakesAllWaiters) {
  run("exclusive release wakes all", [&] {
    CMLock lock("WAKE");
    std::atomic<int> step{0};
    std::atomic<int> granted{0};
    Worker holder([&] {
      lock.get(LockExclusive, LockWait);
      step = 1;
      // Both requests must be queued before the release. One that came later would find the lock
      // free and be granted without having been woken.
      waitUntil([&] { return hasWaiters(lock, 2); });
      lock.release(LockExclusive);
    });
    std::vector<std::unique_ptr<Worker>> waiters;
    for (int i = 0; i < 2; ++i) {
      waiters.push_back(std::make_unique<Worker>([&] {
        waitUntil([&] { return step >= 1; });
        lock.get(LockShared, LockWait);
        ++granted;
        // Each thread keeps its shared hold until the other has one too. If the release woke only
        // one of them, granted would stay at 1 and the case would not finish.
        waitUntil([&] { return granted == 2; });  // both hold it at once
        lock.release(LockShared);
      }));
    }
    holder.join();
    for (auto& waiter : waiters) waiter->join();
  });
}

// A shared release wakes one waiter: of two exclusive waiters the second is
// posted only once, by the first one's release.
TEST_F(CMLockTest, SharedReleaseWakesOneWaiter) {
  run("shared release wakes one", [&] {
    CMLock lock("WAKE");
    std::atomic<int> step{0};
    agf::TraceCapture trace;
    // Turns on the state trace of the lock unit before any Worker starts, so the posts counted at
    // the end are all captured.
    RAS1_Configure("ZDWCCMLK:state");
    Worker holder([&] {
      lock.get(LockShared, LockWait);
      step = 1;
      waitUntil([&] { return hasWaiters(lock, 2); });
      lock.release(LockShared);
    });
    std::vector<std::unique_ptr<Worker>> waiters;
    for (int i = 0; i < 2; ++i) {
      waiters.push_back(std::make_unique<Worker>([&] {
        waitUntil([&] { return step >= 1; });
        lock.get(LockExclusive, LockWait);
        lock.release(LockExclusive);
      }));
    }
    holder.join();
    for (auto& waiter : waiters) waiter->join();
    RAS1_Configure("");
    EXPECT_EQ(countOf(trace.text(), "posted for lock WAKE"), 2) << trace.text();
  });
}

TEST_F(CMLockTest, ReleaseAllFreesEveryLevel) {
  run("release all", [&] {
    CMLock lock("L");
    std::atomic<int> step{0};
    Worker holder([&] {
      for (int i = 0; i < 3; ++i) lock.get(LockExclusive, LockWait);
      // One LockAll release drops all three exclusive levels; a plain exclusive release would have
      // left two.
      lock.release(LockAll);
      step = 1;
    });
    holder.join();
    EXPECT_EQ(lock.exclusiveCount(), 0);
    Worker other([&] {
      EXPECT_EQ(lock.get(LockExclusive, LockNoWait), 0);
      lock.release(LockExclusive);
    });
  });
}

// Runs body in an inner region of a thread whose outer region keeps its
// thread object (and so its held locks) alive.
RegionOutcome innerRegion(const std::function<void()>& body) { return runInRegion(body, CMRegionAbsorbing, "Inner"); }

// T1 owns L1 and sleeps on L2; T2 owns L2 and asks for L1. The search goes from L1 to its owner
// T1, on to L2 where T1 waits, and to its owner T2, the caller. So T2's request is refused, and T1
// goes on once T2 releases L2.
TEST_F(CMLockTest, TwoThreadCycleRaisesDeadlockAndLeavesLocksUnchanged) {
  run("two-thread cycle", [&] {
    CMLock l1("L1");
    CMLock l2("L2");
    std::atomic<int> step{0};
    agf::TraceCapture trace;
    Worker t1([&] {
      l1.get(LockExclusive, LockWait);
      step = 1;
      waitUntil([&] { return step == 2; });
      EXPECT_EQ(l2.get(LockExclusive, LockWait), 0);  // granted once T2 gave L2 up
      l2.release(LockExclusive);
      l1.release(LockExclusive);
    });
    Worker t2([&] {
      waitUntil([&] { return step == 1; });
      l2.get(LockExclusive, LockWait);
      step = 2;
      // The cycle exists only once T1 sleeps on L2. Without this wait T2 could be the one to sleep
      // first, and T1's request would be refused instead.
      waitUntil([&] { return hasWaiters(l2); });
      RegionOutcome refused = innerRegion([&] { l1.get(LockExclusive, LockWait); });
      // The low 16 bits are the exception number: 0x180D is 6157.
      EXPECT_EQ(refused.code, 0x42180Du);
      EXPECT_EQ(refused.recoverable, 1);
      // The refused request must leave no trace: L1 still has T1's single level and no waiter, and
      // L2 still has T2's level with T1 queued behind it.
      EXPECT_EQ(l1.exclusiveCount(), 1);
      EXPECT_EQ(l2.exclusiveCount(), 1);
      EXPECT_EQ(l1.waiters(), 0u);
      EXPECT_EQ(l2.waiters(), 1u);
      l2.release(LockExclusive);
    });
    EXPECT_TRUE(t1.join().ended);
    EXPECT_TRUE(t2.join().ended);
    char lock1[32];
    // In the message, Lock 1 is L2, which T1 waits for and T2 holds; Lock 2 is L1, the lock whose
    // request was refused.
    std::snprintf(lock1, sizeof lock1, "Lock 1 = %lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&l2)));
    char lock2[32];
    std::snprintf(lock2, sizeof lock2, "Lock 2 = %lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&l1)));
    EXPECT_TRUE(trace.contains("Deadlock condition detected between thread ")) << trace.text();
    EXPECT_TRUE(trace.contains(std::string(lock1) + "  " + lock2)) << trace.text();
    EXPECT_TRUE(environment_.quiesceCodes().empty());
  });
}

// T1 owns L1 and waits for L2, T2 owns L2 and waits for L3, and T3 owns L3 and asks for L1. The
// search has to pass through two sleeping threads before it gets back to the caller, which a check
// of the direct owner alone would miss.
TEST_F(CMLockTest, ThreeThreadCycleRaisesDeadlock) {
  run("three-thread cycle", [&] {
    CMLock l1("L1"), l2("L2"), l3("L3");
    std::atomic<int> step{0};
    Worker t1([&] {
      l1.get(LockExclusive, LockWait);
      step = 1;
      waitUntil([&] { return step == 3; });
      l2.get(LockExclusive, LockWait);
      l2.release(LockExclusive);
      l1.release(LockExclusive);
    });
    Worker t2([&] {
      waitUntil([&] { return step == 1; });
      l2.get(LockExclusive, LockWait);
      step = 2;
      waitUntil([&] { return step == 3; });
      l3.get(LockExclusive, LockWait);
      l3.release(LockExclusive);
      l2.release(LockExclusive);
    });
    Worker t3([&] {
      waitUntil([&] { return step == 2; });
      l3.get(LockExclusive, LockWait);
      step = 3;
      // Both links must be in place before T3 asks, or the chain ends at a running thread and T3
      // would simply wait.
      waitUntil([&] { return hasWaiters(l2) && hasWaiters(l3); });
      // A shared request closes the cycle as well, since L1 is held exclusively.
      RegionOutcome refused = innerRegion([&] { l1.get(LockShared, LockWait); });
      EXPECT_EQ(refused.code, 0x42180Du);
      EXPECT_EQ(l1.exclusiveCount(), 1);
      EXPECT_EQ(l3.exclusiveCount(), 1);
      // Undoes the chain from its end: T2 gets L3, then releases L3 and L2, which lets T1 finish.
      l3.release(LockExclusive);
    });
    t1.join();
    t2.join();
    t3.join();
  });
}

TEST_F(CMLockTest, FiftyFirstLockRaises6165AndStaysUsable) {
  run("held-lock table full", [&] {
    std::vector<std::unique_ptr<CMLock>> locks;
    for (int i = 0; i < 51; ++i) locks.push_back(std::make_unique<CMLock>("many"));
    std::atomic<int> step{0};
    Worker holder([&] {
      for (int i = 0; i < 50; ++i) EXPECT_EQ(locks[i]->get(LockExclusive, LockWait), 0) << i;
      EXPECT_EQ(locks[0]->get(LockExclusive, LockWait), 0);  // the same lock again needs no entry
      RegionOutcome refused = innerRegion([&] { locks[50]->get(LockExclusive, LockWait); });
      // The low 16 bits, 0x1815, are 6165, the exception for a full table of held locks. Unlike
      // the deadlock refusal it is not recoverable.
      EXPECT_EQ(refused.code, 0x421815u);
      EXPECT_EQ(refused.recoverable, 0);
      EXPECT_EQ(locks[50]->exclusiveCount(), 0);
      step = 1;
      waitUntil([&] { return step == 2; });
      // The first lock was taken twice, so it needs this extra release before the loop gives back
      // one level of each.
      locks[0]->release(LockExclusive);
      for (int i = 0; i < 50; ++i) locks[i]->release(LockExclusive);
    });
    Worker other([&] {
      waitUntil([&] { return step == 1; });
      // Shows from another thread that the refused request left the fifty-first lock free and
      // usable.
      EXPECT_EQ(locks[50]->get(LockExclusive, LockNoWait), 0);
      locks[50]->release(LockExclusive);
      step = 2;
    });
    holder.join();
    other.join();
    EXPECT_EQ(environment_.quiesceCodes(), std::vector<unsigned>{0x421A38u});
  });
}

TEST_F(CMLockTest, LockDumpShowsHolders) {
  run("lock dump", [&] {
    CMLock named("NAMED");
    CMLock anonymous;
    agf::TraceCapture trace;
    anonymous.diagDump();
    char expected[160];
    std::snprintf(expected, sizeof expected, "      CMLock at %p  Lock name = (null)\n      Lock is available\n",
                  static_cast<const void*>(&anonymous));
    // Compared in full and not by fragment, so the capture must hold nothing but this one dump.
    EXPECT_EQ(trace.text(), expected);
    Worker holder([&] {
      named.get(LockShared, LockWait);
      // Drops the output of the earlier dump, so the text examined next comes from the named lock.
      // The expected thread id is taken on this same thread, which is the holder.
      trace.clear();
      named.diagDump();
      char held[160];
      std::snprintf(held, sizeof held, "      Lock is held shared by threadid %lx\n",
                    static_cast<unsigned long>(pthread_self()));
      EXPECT_TRUE(trace.contains(held)) << trace.text();
      named.release(LockShared);
    });
  });
}

// Eight threads take two or three of four locks in random order, so cycles can form at any time.
// The case passes if each thread finishes, no exception other than 6157 was raised, and every lock
// ends up free.
TEST_F(CMLockTest, RandomisedStressEndsWithOnlyDeadlockRaises) {
  run("stress", [&] {
    constexpr int kThreads = 8;
    constexpr int kLocks = 4;
    constexpr int kRounds = 300;
    std::vector<std::unique_ptr<CMLock>> locks;
    for (int i = 0; i < kLocks; ++i) locks.push_back(std::make_unique<CMLock>("stress"));
    std::atomic<int> deadlocks{0};
    std::atomic<int> others{0};
    agf::TraceCapture quiet;  // each refusal writes its message and a dump
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.push_back(std::make_unique<Worker>([&, t] {
        // A fixed seed per thread makes its lock choices repeatable within the run's shape, while
        // the interleaving still varies.
        std::mt19937 random(1234 + t);
        for (int round = 0; round < kRounds; ++round) {
          // Lives outside the inner region, so it survives a raise that ends the region. An entry
          // is added only after a grant: if the second request is refused, it holds exactly one
          // lock, the one to give back.
          std::vector<std::pair<int, _LockRequestType>> held;
          std::vector<int> order = {0, 1, 2, 3};
          std::shuffle(order.begin(), order.end(), random);
          int wanted = 2 + static_cast<int>(random() % 2);
          RegionOutcome outcome = innerRegion([&] {
            for (int i = 0; i < wanted; ++i) {
              _LockRequestType type = random() % 3 == 0 ? LockShared : LockExclusive;
              // The indexes come from a shuffle of 0 to 3, so a round never asks twice for the
              // same lock; re-entry and conversion are left to the other cases. The list must
              // match kLocks.
              locks[order[i]]->get(type, LockWait);
              held.emplace_back(order[i], type);
            }
          });
          if (!outcome.ended) (outcome.code == 0x42180Du ? deadlocks : others)++;
          // Everything granted goes back with the type it was taken with, after a refusal too, so
          // no hold carries over into the next round.
          for (auto it = held.rbegin(); it != held.rend(); ++it) locks[it->first]->release(it->second);
        }
      }));
    }
    for (auto& worker : workers) EXPECT_TRUE(worker->join().ended);
    EXPECT_EQ(others, 0);
    for (auto& lock : locks) {
      EXPECT_EQ(lock->exclusiveCount(), 0);
      EXPECT_EQ(lock->sharedHolders(), 0u);
    }
    // Recorded but not checked, because the number of cycles depends on scheduling.
    RecordProperty("deadlocks", deadlocks.load());
  });
}

}  // namespace
}  // namespace zgt
