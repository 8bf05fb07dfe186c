// CMThreadTable: the environment's map from thread id to recoverable-thread
// object, 512 slots. Looking up the calling thread takes no lock (a thread
// inserts and removes only its own entry); insert, remove, the lookups of
// other threads' ids and the dump hold the table's mutex. An insert into a
// full table waits, first come first served, until a removal frees a slot.
#pragma once

#include <pthread.h>

#include <atomic>

#include "rw/ordcltn.h"
#include "zgt/framework/memory_manager.h"
#include "zgt/framework/mutex.h"

namespace zgt {

class CMRecoverableThread;

class CMThreadTable : public CMMemoryManager {
 public:
  static constexpr int kCapacity = 512;

  // The argument is not used: the table always has 512 slots.
  explicit CMThreadTable(int);
  ~CMThreadTable() override;
  CMThreadTable(const CMThreadTable&) = delete;
  CMThreadTable& operator=(const CMThreadTable&) = delete;

  int find(const unsigned long* threadId) const;
  CMRecoverableThread* findCurrentThread() const;
  CMRecoverableThread* findThread(const unsigned long* threadId) const;
  CMRecoverableThread* insert(CMRecoverableThread* thread);
  int remove(CMRecoverableThread* thread);
  void nullify(int index);
  void lock() const { mutex_.get(); }
  void release() const { mutex_.release(); }
  void diagDump() const;

  int entries() const { return count_.load(); }
  int highWater() const { return highWater_.load(); }
  int capacity() const { return capacity_; }
  int waiting() const;

 private:
  struct Slot {
    std::atomic<unsigned long> threadId{0};
    std::atomic<CMRecoverableThread*> thread{nullptr};
  };

  Slot* slots_;
  mutable CMMutex mutex_;
  int capacity_ = kCapacity;
  mutable std::atomic<int> lastFound_{-1};
  std::atomic<int> highWater_{0};
  std::atomic<int> count_{0};
  const unsigned long nullId_ = 0;
  RWOrdered waiters_;
};

}  // namespace zgt
