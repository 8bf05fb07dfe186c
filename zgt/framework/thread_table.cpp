/*
 * Keeps recoverable threads in a fixed slot array, where a slot is free while its id is 0. An
 * insert takes the first free slot below the high-water mark or else raises the mark; a removal
 * blanks the slot without lowering the mark, so scans stop there. When nothing is free, an insert
 * queues an event under the mutex and sleeps until a removal posts it.
 */
#include "zgt/framework/thread_table.h"

#include "zgt/framework/event.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/recoverable_thread.h"

namespace zgt {

namespace {
constexpr const char* kUnit = "ZDWCCMTT";
}  // namespace

CMThreadTable::CMThreadTable(int) : slots_(new Slot[kCapacity]) {}

CMThreadTable::~CMThreadTable() { delete[] slots_; }

int CMThreadTable::find(const unsigned long* threadId) const {
  int hint = lastFound_.load(std::memory_order_relaxed);
  // The hint may be stale, so the id in the slot is compared again; a wrong hint costs only the
  // scan.
  if (hint >= 0 && pthread_equal(slots_[hint].threadId.load(std::memory_order_acquire), *threadId)) return hint;
  int limit = highWater_.load(std::memory_order_acquire);
  for (int i = 0; i < limit; ++i) {
    if (pthread_equal(slots_[i].threadId.load(std::memory_order_acquire), *threadId)) {
      lastFound_.store(i, std::memory_order_relaxed);
      return i;
    }
  }
  return -1;
}

CMRecoverableThread* CMThreadTable::findCurrentThread() const {
  unsigned long self = pthread_self();
  int index = find(&self);
  return index < 0 ? nullptr : slots_[index].thread.load(std::memory_order_acquire);
}

CMRecoverableThread* CMThreadTable::findThread(const unsigned long* threadId) const {
  CMMutexHandle hold(mutex_);
  int index = find(threadId);
  return index < 0 ? nullptr : slots_[index].thread.load(std::memory_order_acquire);
}

CMRecoverableThread* CMThreadTable::insert(CMRecoverableThread* thread) {
  ZGT_TRACE_FUNCTION(kUnit, "CMThreadTable::insert", ZDW_TRACE_PRIVATE);
  for (;;) {
    mutex_.get();
    int slot = -1;
    int high = highWater_.load();
    for (int i = 0; i < high && slot < 0; ++i) {
      if (slots_[i].threadId.load() == nullId_) slot = i;
    }
    if (slot < 0 && high < capacity_) {
      slot = high;
      highWater_.store(high + 1, std::memory_order_release);
    }
    if (slot >= 0) {
      // The thread goes in before the id that makes the slot findable.
      slots_[slot].thread.store(thread, std::memory_order_release);
      slots_[slot].threadId.store(*thread->getThreadId(), std::memory_order_release);
      ++count_;
      lastFound_.store(slot);
      mutex_.release();
      return thread;
    }
    // Queued while the mutex is still held, so a removal that follows finds the event. The post
    // hands over no slot: after waking, the loop searches again under the mutex.
    auto* event = new CMEvent;
    waiters_.insert(event);
    mutex_.release();
    event->wait();
    delete event;
  }
}

int CMThreadTable::remove(CMRecoverableThread* thread) {
  ZGT_TRACE_FUNCTION(kUnit, "CMThreadTable::remove", ZDW_TRACE_PRIVATE);
  CMMutexHandle hold(mutex_);
  int index = find(thread->getThreadId());
  // An unknown thread leaves the count and the waiters alone; 0 is also the result when the last
  // entry goes.
  if (index < 0) return ZGT_TRACE_RESULT(0);
  nullify(index);
  int left = --count_;
  if (RWCollectable* waiter = waiters_.removeFirst()) static_cast<CMEvent*>(waiter)->post();
  return ZGT_TRACE_RESULT(left);
}

// The id is cleared first, the reverse of insert, so a lookup by id stops matching before the
// pointer becomes null. The caller adjusts the count.
void CMThreadTable::nullify(int index) {
  slots_[index].threadId.store(nullId_, std::memory_order_release);
  slots_[index].thread.store(nullptr, std::memory_order_release);
}

int CMThreadTable::waiting() const {
  CMMutexHandle hold(mutex_);
  return static_cast<int>(waiters_.entries());
}

void CMThreadTable::diagDump() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMThreadTable::diagDump", ZDW_TRACE_PRIVATE);
  CMMutexHandle hold(mutex_);
  int limit = highWater_.load();
  for (int i = 0; i < limit; ++i) {
    if (CMRecoverableThread* thread = slots_[i].thread.load()) thread->diagDump();
  }
}

}  // namespace zgt
