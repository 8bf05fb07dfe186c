// CMThread: runs an entry function with a parameter block on a detached POSIX
// thread, keeps its state, signals its end through a finish event, and keeps
// the bookkeeping of the shared and exclusive lock (CMLock): the locks the
// thread holds, 50 exclusively and 50 shared at most, and the lock it waits for.
#pragma once

#include <pthread.h>

#include <atomic>

#include "zgt/framework/collectable.h"

namespace zgt {

class CMEvent;
class CMLock;
class CMMutex;
class CMThread;
class CMThreadManager;

enum _LockRequestType { LockShared = 0, LockExclusive = 1, LockAll = 2 };

class CMThread : public CMCollectable {
  RWDECLARE_COLLECTABLE(CMThread)

 public:
  typedef int (*EntryFunction)(void* parameters, CMThread* thread);

  enum _ThreadState {
    WaitingToRun = 0,
    Running = 1,
    Paused = 2,
    WaitingForLock = 3,
    WaitingForEvent = 4,
    WaitingForSQLRequest = 5,
    Suspended = 6,
    Completed = 7,
  };
  static const char* stateName(int state);

  struct HeldLockPlaceholder {
    HeldLockPlaceholder() = default;
    HeldLockPlaceholder(const CMLock* lock, const void* token) : lock_(lock), token_(token) {}
    bool operator==(const CMLock* lock) const { return lock_ == lock; }
    const void* getToken() const { return token_; }
    const CMLock* getLock() const { return lock_; }
    void clear() { lock_ = nullptr; }
    bool isClear() const { return lock_ == nullptr; }

    const CMLock* lock_ = nullptr;
    const void* token_ = nullptr;
  };

  // The locks held in one mode; a plain class from the ordinary heap.
  class HeldLockPlaceholderIterator;

  class HeldLockPlaceholderTable {
   public:
    enum _Mode { Exclusive = 0, Shared = 1 };
    static constexpr int kCapacity = 50;

    explicit HeldLockPlaceholderTable(_Mode mode) : mode_(mode) {}
    // Raises 6165 (not recoverable) when no slot is free.
    void addNewEntry(const CMLock* lock, const void* token);
    void removeEntry(const CMLock* lock);
    const void* getTokenFor(const CMLock* lock);
    bool isLockOwned(const CMLock* lock);
    int entries() const { return entries_; }
    bool isFull() const { return freeSlots_ == 0; }
    void diagDump() const;

   private:
    friend class CMThread::HeldLockPlaceholderIterator;
    int find(const CMLock* lock);

    HeldLockPlaceholder slots_[kCapacity];
    int capacity_ = kCapacity;
    int freeSlots_ = kCapacity;
    int entries_ = 0;
    int lastFound_ = -1;
    int highestUsed_ = -1;
    _Mode mode_;
  };

  class HeldLockPlaceholderIterator {
   public:
    explicit HeldLockPlaceholderIterator(const HeldLockPlaceholderTable& table) : table_(table) {}
    // The lock of the next used slot, null after the last.
    const CMLock* next();

   private:
    const HeldLockPlaceholderTable& table_;
    int index_ = 0;
  };

  CMThread();
  CMThread(EntryFunction entry, void* parameters, int length);
  CMThread(const CMThread& other);
  CMThread& operator=(const CMThread&) = delete;
  ~CMThread() override;

  virtual int supposedToRegister() const { return 0; }
  virtual void registerThread() {}
  virtual void deregisterThread() {}
  virtual int callThreadEP();
  virtual int start(CMThreadManager* manager);
  virtual int kill();
  virtual void waitForThreadToFinish();
  virtual int threadFailed() const { return 0; }
  virtual int deleteThreadWhenFinished() const { return 0; }
  virtual void setState(_ThreadState state) { state_.store(state); }
  virtual int waitForUnavailableLock(const CMLock& lock, int type);
  virtual void lockAcquired(CMLock& lock, int type, void* token);
  virtual void lockFreed(CMLock& lock, int type);
  virtual void diagDump() const;
  virtual void* getLockToken(CMLock& lock);
  virtual void callForEachLockHeld(void (*function)(const CMLock*, const CMThread*, void*), void* data) const;
  virtual void freeAllLocks();

  void enterNewThread();
  int isThisCurrentThread() const;
  const unsigned long* getThreadId() const { return &threadId_; }
  int getState() const { return state_.load(); }
  const CMLock* lockWaitingFor() const { return waitingFor_.load(); }
  int getResult() const { return result_; }
  int isRunning() const { return running_.load(); }
  void* getParameters() const { return parameters_; }
  // True when a grant of this type has a free entry in its held-lock table.
  bool hasRoomForLock(int type) const;

 protected:
  // Sets the thread id to the calling thread's (objects for running threads).
  void setThreadIdToCaller() { threadId_ = pthread_self(); }

 private:
  void finish();

  EntryFunction entry_ = nullptr;
  int result_ = 0;
  void* parameters_ = nullptr;
  int parameterLength_ = 0;
  bool ownsParameters_ = false;
  std::atomic<int> running_{0};
  CMEvent* finishEvent_ = nullptr;
  CMMutex* mutex_ = nullptr;
  std::atomic<int> state_{WaitingToRun};
  HeldLockPlaceholderTable* exclusiveLocks_ = nullptr;
  HeldLockPlaceholderTable* sharedLocks_ = nullptr;
  std::atomic<const CMLock*> waitingFor_{nullptr};
  pthread_t handle_{};
  pthread_attr_t attributes_{};
  bool attributesInitialised_ = false;
  unsigned long threadId_ = 0;
  CMThreadManager* manager_ = nullptr;
};

}  // namespace zgt
