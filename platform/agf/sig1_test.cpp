/*
 * Raises real signals in the test process and checks that registered functions run on another
 * thread, that unsuitable signals are refused, and that taking a signal respects blocking and an
 * inherited ignore. The shared handler notes the signal and its thread under a mutex, and the
 * tests wait on a condition variable for that note. Signal actions belong to the whole process, so
 * tests that register a handler restore the default action at their end.
 */
#include "agf/pfm1.h"
#include "agf/sig1.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::mutex seenMutex;
std::condition_variable seenChanged;
int seenSignal = 0;
std::thread::id seenThread;

void recordingHandler(int sig) {
  std::lock_guard lock(seenMutex);
  seenSignal = sig;
  seenThread = std::this_thread::get_id();
  seenChanged.notify_all();
}

// The predicate is checked before waiting, so a handler that ran earlier is not missed. A note
// left by an earlier test with the same signal would also satisfy it.
bool waitForSignal(int sig) {
  std::unique_lock lock(seenMutex);
  // The signal thread runs in its own time (real time, bounded generously).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  return seenChanged.wait_until(lock, deadline, [&] { return seenSignal == sig; });
}

TEST(Sig1, HandlerRunsOnTheSignalThread) {
  SIG1_ACTION action{recordingHandler, SIG1_RESTART, 0};
  SIG1_ACTION previous{};
  ASSERT_EQ(SIG1_Action(SIGUSR1, &action, &previous), 0);
  EXPECT_EQ(previous.handler, nullptr);
  ASSERT_EQ(raise(SIGUSR1), 0);
  ASSERT_TRUE(waitForSignal(SIGUSR1));
  EXPECT_NE(seenThread, std::this_thread::get_id());

  SIG1_ACTION current{};
  // A null action only reads the table and leaves the handler in place.
  ASSERT_EQ(SIG1_Action(SIGUSR1, nullptr, &current), 0);
  EXPECT_EQ(current.handler, &recordingHandler);
  EXPECT_EQ(current.flags, SIG1_RESTART);
  SIG1_ACTION reset{nullptr, 0, 0};
  EXPECT_EQ(SIG1_Action(SIGUSR1, &reset, nullptr), 0);
}

TEST(Sig1, PfmSignalRegistersTheSameWay) {
  ASSERT_EQ(PFM1_Signal(SIGUSR2, recordingHandler), 0);
  ASSERT_EQ(raise(SIGUSR2), 0);
  EXPECT_TRUE(waitForSignal(SIGUSR2));
  SIG1_ACTION reset{nullptr, 0, 0};
  SIG1_Action(SIGUSR2, &reset, nullptr);
}

TEST(Sig1, FaultSignalsAndBadNumbersAreRefused) {
  SIG1_ACTION action{recordingHandler, 0, 0};
  // 0 and -1 fall below the valid range and 4096 above it; the others are real signals that
  // registration excludes.
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGKILL, SIGSTOP, 0, -1, 4096}) {
    errno = 0;
    EXPECT_EQ(SIG1_Action(sig, &action, nullptr), -1) << sig;
    EXPECT_EQ(errno, EINVAL) << sig;
  }
}

// Restores the default action of a signal and unblocks it, also when a test fails.
struct DefaultActionAtEnd {
  int sig;
  // Runs on the early return of a failed ASSERT too, so later tests do not inherit the handler or
  // the blocked signal.
  ~DefaultActionAtEnd() {
    SIG1_ACTION reset{nullptr, 0, 0};
    SIG1_Action(sig, &reset, nullptr);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  }
};

void blockSignal(int sig) {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &one, nullptr), 0);
}

bool blocked(int sig) {
  sigset_t mask;
  // With a null set the mask is only read, whatever the first argument.
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, sig) == 1;
}

// A stop signal sent while the program still starts (blocked by the launcher
// that became the program) reaches the handler once it is taken.
TEST(Sig1, TakeSignalDeliversASignalThatWaitedBlocked) {
  DefaultActionAtEnd restore{SIGUSR1};
  blockSignal(SIGUSR1);
  {
    std::lock_guard lock(seenMutex);
    // Clears a SIGUSR1 noted by an earlier test, which would end the wait below before this signal
    // arrives.
    seenSignal = 0;
  }
  // The signal is blocked in this thread, so it stays pending here until SIG1_TakeSignal unblocks
  // it, after the handler is installed.
  ASSERT_EQ(raise(SIGUSR1), 0);
  EXPECT_EQ(SIG1_TakeSignal(SIGUSR1, recordingHandler), SIG1_TAKEN_FOR_HANDLER);
  EXPECT_FALSE(blocked(SIGUSR1));
  EXPECT_TRUE(waitForSignal(SIGUSR1));
  SIG1_ACTION current{};
  ASSERT_EQ(SIG1_Action(SIGUSR1, nullptr, &current), 0);
  EXPECT_EQ(current.handler, &recordingHandler);
  EXPECT_EQ(current.flags, SIG1_RESTART);
}

TEST(Sig1, TakeSignalLeavesAnInheritedIgnoreAndRefusesWhatCannotBeTaken) {
  DefaultActionAtEnd restore{SIGUSR2};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Set directly through the system, as an ignore from a parent would be, so the registration
  // table knows nothing of it.
  ASSERT_EQ(sigaction(SIGUSR2, &ignore, nullptr), 0);
  blockSignal(SIGUSR2);
  EXPECT_TRUE(SIG1_Ignored(SIGUSR2));
  EXPECT_EQ(SIG1_TakeSignal(SIGUSR2, recordingHandler), SIG1_LEFT_IGNORED);
  EXPECT_TRUE(SIG1_Ignored(SIGUSR2)) << "the ignore stays";
  EXPECT_FALSE(blocked(SIGUSR2)) << "unblocked for the programs it starts";
  SIG1_ACTION current{};
  ASSERT_EQ(SIG1_Action(SIGUSR2, nullptr, &current), 0);
  // The table still holds no handler: an ignored signal is left without calling SIG1_Action.
  EXPECT_EQ(current.handler, nullptr);

  errno = 0;
  EXPECT_EQ(SIG1_TakeSignal(SIGKILL, recordingHandler), SIG1_NOT_TAKEN);
  // The errno of the failed registration survives the unblocking that follows it.
  EXPECT_EQ(errno, EINVAL);
  EXPECT_FALSE(SIG1_Ignored(SIGTERM));
}

TEST(Sig1, SignalNames) {
  EXPECT_STREQ(SIG1_SignalName(SIGPIPE), "SIGPIPE");
  EXPECT_STREQ(SIG1_SignalName(SIGTERM), "SIGTERM");
  EXPECT_EQ(SIG1_SignalName(0), nullptr);
  EXPECT_EQ(SIG1_SignalName(4096), nullptr);
}

}  // namespace
