/*
 * Limits how many threads execute at once by moving thread objects between the lists waiting_,
 * running_ and finished_, all under mutex_. executeNewThread() starts or queues a thread; each
 * finishing thread calls ThreadIsDone(), which may start the next one through startOrQueue().
 * allDone_ is posted when nothing runs or waits, and waitForAllThreads() sleeps on it.
 * killAllThreads() empties the lists and disables the manager for good. mutex_ is never held while
 * waiting for a thread, as that thread needs it to report its end.
 */
#include "zgt/framework/thread_manager.h"

#include <mutex>

#include "agf/bss1.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/message_log.h"
#include "zgt/framework/protected_region.h"
#include "zgt/framework/thread.h"
#include "zgt/framework/utilities.h"

namespace zgt {

int32_t CMThreadManager::DefaultMaxExecutingThreads = 0;

namespace {

constexpr const char* kUnit = "ZDWCCMTM";
constexpr int32_t kBuiltInMaximum = 20;
constexpr int kEnvErrorBadEventCreate = 16;

// Decided once per process: 20, or "ZDW_MAX_TM_THREADS" read as atoi reads
// it when it is set and not empty; 0 gives 20 again. A negative value stays:
// compared as an unsigned number, it sets no practical limit.
int32_t defaultMaximum() {
  static std::once_flag once;
  // A second caller blocks here until the first has stored the value, so the starting 0 is not
  // returned.
  std::call_once(once, [] {
    int32_t maximum = kBuiltInMaximum;
    const char* value = BSS1_GetEnv("ZDW_MAX_TM_THREADS", "");
    if (value != nullptr && *value != '\0') maximum = CMAtoi(value);
    if (maximum == 0) maximum = kBuiltInMaximum;
    CMThreadManager::DefaultMaxExecutingThreads = maximum;
  });
  return CMThreadManager::DefaultMaxExecutingThreads;
}

// Takes the thread object itself (not an equal one) off the list.
void removeThread(RWOrdered& list, const CMThread& thread) {
  for (size_t i = 0; i < list.entries(); ++i) {
    if (list(i) == &thread) {
      list.removeAt(i);
      return;
    }
  }
}

}  // namespace

CMThreadManager::CMThreadManager(const CM_Log* log, int maximum) {
  ZGT_TRACE_FUNCTION(kUnit, "CMThreadManager::CMThreadManager", ZDW_TRACE_PUBLIC);
  if (allDone_.OK()) {
    ok_ = 1;
    log_ = log;
    maximum_ = maximum > 0 ? maximum : defaultMaximum();
  } else if (log != nullptr) {
    log->LogError(4, kEnvErrorBadEventCreate, CM_Log::getEnvErrorText(kEnvErrorBadEventCreate),
                  "CMThreadManager Constructor", allDone_.getErrorCode());
  }
}

CMThreadManager::~CMThreadManager() {
  ZGT_TRACE_FUNCTION(kUnit, "CMThreadManager::~CMThreadManager", ZDW_TRACE_PUBLIC);
  // Threads must have ended and moved to finished_ before the lists delete their objects.
  killAllThreads();
  finished_.clearAndDestroy();
  waiting_.clearAndDestroy();
}

// The caller holds mutex_, and the result says whether it still does. With a maximum of 4 and 2
// running, a failed start queues the thread and lowers the maximum to 2, so the next try comes
// when one of the two finishes.
bool CMThreadManager::startOrQueue(CMThread& thread) {
  if (thread.start(this)) {
    // Still under mutex_, so a thread that ends at once cannot reach ThreadIsDone() before it is
    // on this list.
    running_.append(&thread);
    return true;
  }
  waiting_.append(&thread);
  // With nothing running, no finishing thread would ever start the queued ones, so everything is
  // given up. killAllThreads() takes mutex_ itself, hence the release.
  if (running_.entries() == 0) {
    mutex_.release();
    killAllThreads();
    return false;
  }
  maximum_ = static_cast<int32_t>(running_.entries());
  return true;
}

void CMThreadManager::executeNewThread(CMThread& thread) {
  ZGT_TRACE_FUNCTION(kUnit, "CMThreadManager::executeNewThread", ZDW_TRACE_PUBLIC);
  // A disabled manager does not take the thread over; it stays with the caller.
  if (!ok_) return;
  mutex_.get();
  bool held = true;
  CMProtectedRegion(
      kUnit, "CMThreadManager::executeNewThread", CMRegionPropagating,
      [&] {
        allDone_.reset();
        // The unsigned comparison turns a maximum of -3 into 4294967293, while 0 lets nothing
        // start.
        if (running_.entries() < static_cast<uint32_t>(maximum_)) {
          held = startOrQueue(thread);
        } else {
          waiting_.append(&thread);
        }
        if (held) mutex_.release();
        held = false;
      },
      [&](const CMException&) {
        if (held) mutex_.release();
      });
}

void CMThreadManager::ThreadIsDone(CMThread& thread) {
  ZGT_TRACE_FUNCTION(kUnit, "CMThreadManager::ThreadIsDone", ZDW_TRACE_PUBLIC);
  if (!ok_) return;
  mutex_.get();
  bool held = true;
  CMProtectedRegion(
      kUnit, "CMThreadManager::ThreadIsDone", CMRegionPropagating,
      [&] {
        removeThread(running_, thread);
        finished_.append(&thread);
        // The lists are changed first and mutex_ is still held, so when a kill() returns,
        // killAllThreads() finds the thread gone from running_.
        thread.markFinished();
        if (waiting_.entries() == 0) {
          if (running_.entries() == 0) allDone_.post();
        } else if (running_.entries() < static_cast<uint32_t>(maximum_)) {
          CMThread& next = *static_cast<CMThread*>(waiting_.removeFirst());
          held = startOrQueue(next);
        }
        if (held) mutex_.release();
        held = false;
      },
      [&](const CMException&) {
        if (held) mutex_.release();
      });
}

int32_t CMThreadManager::maximum() const {
  CMMutexHandle hold(mutex_);
  return maximum_;
}

size_t CMThreadManager::runningCount() const {
  CMMutexHandle hold(mutex_);
  return running_.entries();
}

size_t CMThreadManager::waitingCount() const {
  CMMutexHandle hold(mutex_);
  return waiting_.entries();
}

size_t CMThreadManager::finishedCount() const {
  CMMutexHandle hold(mutex_);
  return finished_.entries();
}

void CMThreadManager::waitForAllThreads() {
  ZGT_TRACE_FUNCTION(kUnit, "CMThreadManager::waitForAllThreads", ZDW_TRACE_PUBLIC);
  if (!ok_) return;
  mutex_.get();
  while (running_.entries() != 0 || waiting_.entries() != 0) {
    mutex_.release();
    allDone_.wait();
    mutex_.get();
  }
  allDone_.reset();
  mutex_.release();
}

void CMThreadManager::killAllThreads() {
  ZGT_TRACE_FUNCTION(kUnit, "CMThreadManager::killAllThreads", ZDW_TRACE_PUBLIC);
  bool held = false;
  bool wait = false;
  mutex_.get();
  held = true;
  CMProtectedRegion(
      kUnit, "CMThreadManager::killAllThreads", CMRegionPropagating,
      [&] {
        // Keeps ThreadIsDone() from starting queued threads while mutex_ is released below.
        maximum_ = 0;
        while (waiting_.entries() != 0) {
          CMThread* thread = static_cast<CMThread*>(waiting_.removeLast());
          mutex_.release();
          held = false;
          thread->kill();
          mutex_.get();
          held = true;
          finished_.append(thread);
        }
        if (running_.entries() != 0) {
          wait = true;
          while (running_.entries() != 0) {
            CMThread* thread = static_cast<CMThread*>(running_.last());
            // kill() waits for the thread, which needs mutex_ in ThreadIsDone() to take itself off
            // running_; holding it here would deadlock.
            mutex_.release();
            held = false;
            thread->kill();
            mutex_.get();
            held = true;
          }
        }
        // Cleared only now, because ThreadIsDone() returns early when ok_ is 0 and the loop above
        // would then never see running_ shrink.
        ok_ = 0;
        // If threads were still running, the last one's ThreadIsDone() posts the event instead.
        if (!wait) allDone_.post();
        mutex_.release();
        held = false;
      },
      [&](const CMException&) {
        if (held) mutex_.release();
      });
  if (wait) allDone_.wait();
}

}  // namespace zgt
