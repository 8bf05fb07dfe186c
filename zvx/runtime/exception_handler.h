// The one process-wide error state of the queue-manager agent: at most one
// registered error, the shutdown flag, the exit functions and the
// preallocated out-of-memory error.
#pragma once

#include <pthread.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "zvx/runtime/exceptions.h"
#include "zvx/runtime/memory_manager.h"
#include "zvx/runtime/trace.h"

namespace zvx {

class ExceptionExit : public CMMemoryManager {
 public:
  explicit ExceptionExit(void (*function)()) : function_(function) {}
  void (*function_)();
  ExceptionExit* next_ = nullptr;
};

class MAGFExceptionHandler : public CMMemoryManager {
 public:
  static MAGFExceptionHandler* Get();

  void InitSignals();
  int Create(int typeCode);
  int Create(MAGFException& error);
  int CreateNewException();

  int IsOK() const { return currentClass_.load() == ExpNone ? 1 : 0; }
  int GetExpType() const { return currentClass_.load(); }
  // The registered error, NULL when none. The object stays valid for the
  // calling thread until that thread's next GetCurExp, also when another
  // thread clears the error in between.
  MAGFException* GetCurExp();

  int HandleAndKeep(int classNameIndex);
  int HandleAndRemove(int classNameIndex);
  int Remove();
  int HandleQueueExp(unsigned char flags, PCFMessage* reply, VXInterface* connection);

  // Ends the agent for a fatal error: shutdown flag, exit functions, the
  // registered error's log line, then "Fatal Error, Program terminated".
  void Terminate(const char* text = nullptr);
  void TerminateOnNew(const char* name);
  // Ends the agent for a stop signal (Ctrl-C, quit, terminal stop) with the
  // same steps and lines, the fatal line included, but not marked as a fatal
  // error: the exit status stays the framework loop's, and the other threads
  // see a stop under way (StopUnderWay), not a failure.
  void EndOnRequest();
  // 1 once Terminate has ended the agent for a fatal error.
  int EndedFatally() const { return fatal_.load(); }

  void RegisterExit(void (*function)());
  void RegisterPost(void (*function)());
  void CallExits();

  int IsOKShutdown();
  // 1 when an error is registered and the calling thread registered it.
  int RegisteredHere();
  int IsShutdown() const { return shutdown_.load(); }
  void SetShutdown();
  // Waits until the shutdown flag is set or the platform clock has advanced
  // by milliseconds; 1 when the flag is set. A periodic wait that uses it is
  // woken by a stop instead of waiting out its interval.
  int WaitForShutdown(long milliseconds);

  // Take and release the lock; releasing is harmless when the calling thread
  // does not hold it.
  void Lock(RAS1_EPB* caller, int line);
  void Unlock(RAS1_EPB* caller, int line);

  ~MAGFExceptionHandler();

 private:
  MAGFExceptionHandler();
  friend class HandlerTestAccess;

  struct ExitList {
    ExceptionExit* head = nullptr;
    ExceptionExit* tail = nullptr;
  };

  void lock();
  void unlock();
  void registerLocked(std::shared_ptr<MAGFException> error);
  // A stop asked for stands: its quiesce is registered with the shutdown set,
  // and no fatal error set it. A second error then is not registered.
  bool stopStandsLocked() const;
  void clearLocked();
  // Shutdown flag, exit functions, the registered error's log line, the fatal line.
  void end(const char* text);
  [[noreturn]] void multipleExceptions(MAGFException* second);
  bool append(ExitList& list, void (*function)());
  static void freeList(ExitList& list);

  char eyeCatcher_[4];
  std::recursive_mutex mutex_;
  std::shared_ptr<MAGFException> current_;
  std::atomic<int> currentClass_{ExpNone};
  // The thread that registered the current error.
  pthread_t registrar_{};
  VXNewException outOfMemory_;
  // Built with the handler, so that registering it never allocates.
  std::shared_ptr<MAGFException> outOfMemoryRef_;
  std::atomic<int> shutdown_{0};
  std::atomic<int> fatal_{0};
  // Plain POSIX waits: a thread cancelled in WaitForShutdown unwinds through
  // no noexcept frame of the standard library's condition variable.
  pthread_mutex_t shutdownMutex_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t shutdownSet_;
  std::mutex listMutex_;
  ExitList exits_;
  ExitList posts_;
};

// The error state, set by the agent's main.
extern MAGFExceptionHandler* pclExpHndlr;

}  // namespace zvx
