// HandOverQueue: the list through which framework threads hand work to the
// collection thread. The list has a mutex of its own, held only while the list
// itself changes and never across a pass: a submitter appends, and withdraws
// its item once the agent stops, without waiting for a pass that may be held
// in a call to a queue manager that does not answer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "zvx/runtime/event.h"
#include "zvx/runtime/exception_handler.h"

namespace zvx {

template <typename Item>
class HandOverQueue {
 public:
  // How often a waiting submitter looks whether the agent stops (clock milliseconds).
  static constexpr long kStopSliceMs = 1000;

  // Appends the item and posts wakeUp; false, with nothing appended, once the
  // queue is closed.
  bool append(Item* item, CMEvent& wakeUp) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (closed_.load() != 0) return false;
    items_.push_back(item);
    pending_.store(1);
    wakeUp.post();
    return true;
  }

  // Takes the item off the list if it is still queued (nobody took it).
  bool withdraw(Item* item) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto at = std::find(items_.begin(), items_.end(), item);
    if (at == items_.end()) return false;
    items_.erase(at);
    if (items_.empty()) pending_.store(0);
    return true;
  }

  // The first queued item, taken off the list; null when none is queued.
  Item* takeFirst() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (items_.empty()) {
      pending_.store(0);
      return nullptr;
    }
    Item* item = items_.front();
    items_.pop_front();
    if (items_.empty()) pending_.store(0);
    return item;
  }

  // Every queued item, taken off the list.
  std::deque<Item*> takeAll() {
    std::lock_guard<std::mutex> hold(mutex_);
    pending_.store(0);
    std::deque<Item*> taken;
    taken.swap(items_);
    return taken;
  }

  // Refuses every append from now on; returns what was still queued.
  std::deque<Item*> close() {
    std::lock_guard<std::mutex> hold(mutex_);
    closed_.store(1);
    pending_.store(0);
    std::deque<Item*> taken;
    taken.swap(items_);
    return taken;
  }

  // How long a submitter waits for its item taken once the agent stops,
  // before it may give it up (clock seconds): an operation that meets the stop
  // ends after the call it is in, unless its queue manager does not answer.
  static constexpr int kTakenSlicesAfterTheStop = 5;

  enum class Wait { kCompleted, kWithdrawn, kGivenUp };

  // A synchronous submitter's wait for its queued item, until completion is
  // posted (kCompleted). Once the agent stops, an item still queued is
  // withdrawn (kWithdrawn: nobody ran it, the submitter answers it as the stop
  // does). One taken is waited for kTakenSlicesAfterTheStop more slices; then
  // giveUp, when given, is asked to hand it over to the server, which frees it
  // when it completes (kGivenUp: the submitter no longer owns it); when
  // giveUp finds it not (or no longer) running, the wait goes on.
  template <typename GiveUp>
  Wait awaitCompletion(Item* item, CMEvent& completion, GiveUp giveUp) {
    int slicesTaken = 0;
    while (completion.waitWithTimeout(kStopSliceMs) == 0) {
      if (MAGFExceptionHandler::Get()->IsShutdown() == 0) continue;
      if (withdraw(item)) return Wait::kWithdrawn;
      if (++slicesTaken >= kTakenSlicesAfterTheStop && giveUp()) return Wait::kGivenUp;
    }
    return Wait::kCompleted;
  }

  // 1 while an item is queued; read without the mutex.
  int pending() const { return pending_.load(); }
  int closed() const { return closed_.load(); }

 private:
  std::mutex mutex_;
  std::deque<Item*> items_;
  std::atomic<int32_t> pending_{0};
  std::atomic<int32_t> closed_{0};
};

}  // namespace zvx
