// CMRecoverableThread: a CMThread with a stack of recovery elements, a failed
// flag and, while the internal trace is on, its own internal trace. Started
// threads register in the environment's thread table and run their body in an
// absorbing protected region; the environment also makes one for any other
// thread that enters a protected region.
#pragma once

#include <cstdarg>

#include "rw/cstring.h"
#include "rw/ordcltn.h"
#include "zgt/framework/environment.h"
#include "zgt/framework/mutex.h"
#include "zgt/framework/thread.h"

namespace zgt {

class CMInternalTraceTable;
class CMThreadRecoveryEnvironmentElement;

class CMRecoverableThread : public CMThread {
 public:
  CMRecoverableThread();
  CMRecoverableThread(EntryFunction entry, void* parameters, int length);
  CMRecoverableThread(const CMRecoverableThread& other);
  CMRecoverableThread& operator=(const CMRecoverableThread&) = delete;
  ~CMRecoverableThread() override;

  bool isEqual(const RWCollectable* other) const override;
  bool operator==(const CMRecoverableThread& other) const;
  int supposedToRegister() const override { return 1; }
  void registerThread() override;
  void deregisterThread() override;
  int callThreadEP() override;
  int threadFailed() const override { return failed_; }
  void diagDump() const override;

  virtual int canBeDeleted() const;
  virtual CMThreadRecoveryEnvironmentElement* getCurrentRecoveryElement() const;
  virtual void prepareToDelete();
  virtual int getSourceFileAndFunctionName(RWCString& unit, RWCString& function, int depth) const;

  void createTraceTable(int n);
  void pushRecoveryEnvironment(const char* unit, const char* function);
  // A pop with no element in use is ignored.
  void popRecoveryEnvironment();
  void saveTraceEntry(const char* unit, const char* function, _ZDWInternalTraceType type, va_list arguments);
  void printInternalTrace() const;
  void printStackDump() const;

  unsigned depth() const { return depth_; }
  size_t elementsHeld() const { return recoveryStack_.entries(); }
  const CMInternalTraceTable* internalTrace() const { return internalTrace_; }
  int isRegistered() const { return registered_; }

 private:
  void createTraceTableWhenOn();

  int failed_ = 0;
  // Held by the thread while it changes its recovery stack or internal trace,
  // and by dumps of other threads while they read them.
  mutable CMMutex stateMutex_;
  RWOrdered recoveryStack_;
  unsigned depth_ = 0;
  CMInternalTraceTable* internalTrace_ = nullptr;
  int registered_ = 0;
  int beingDeleted_ = 0;
};

}  // namespace zgt
