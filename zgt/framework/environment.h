// CMConfigEnvironment: the process-wide environment of the configuration
// agent's framework (the base of the agent application). It holds the
// internal-trace settings, the message log and the thread table; it pushes and
// pops the recovery elements of protected regions on the calling thread's
// recoverable-thread object, shows exceptions and writes the diagnostic dump.
// With no environment, tracing, raising and the recovery stack do nothing.
#pragma once

#include <atomic>

#include "rw/cstring.h"
#include "zgt/framework/exception.h"
#include "zgt/framework/memory_manager.h"
#include "zgt/framework/message_log.h"
#include "zgt/framework/thread_table.h"

namespace zgt {

enum _ZDWInternalTraceType { ZDWTraceEntry = 0, ZDWTraceExit = 1 };

class CMRecoverableThread;

class CMConfigEnvironment : public CMMemoryManager {
 public:
  CMConfigEnvironment();
  ~CMConfigEnvironment() override;
  CMConfigEnvironment(const CMConfigEnvironment&) = delete;
  CMConfigEnvironment& operator=(const CMConfigEnvironment&) = delete;

  static CMConfigEnvironment* getConfigEnvironment() { return pEnvironment.load(std::memory_order_acquire); }

  bool isInternalTraceEnabled(int level) const { return (internalTraceMask_ & level) > 0; }
  bool isInternalTraceEnabled() const { return internalTraceMask_ > 0; }
  int internalTraceSize() const { return internalTraceSize_; }
  static int isErrorRecoveryEnabled();
  const CM_Log& getLog() const { return log_; }
  CMThreadTable& getThreadTable() { return threadTable_; }

  virtual int removeThread(CMRecoverableThread* thread);
  virtual CMRecoverableThread* findThread() const;
  CMRecoverableThread* findThread(int create);
  virtual CMRecoverableThread* createThread() const;
  virtual void displayException(const char* unit, const char* function) const;
  virtual CMThreadRecoveryEnvironmentElement* getCurrentRecoveryElement() const;
  virtual void saveTraceEntry(const char* unit, const char* function, _ZDWInternalTraceType type, ...);
  virtual void registerThread(CMRecoverableThread* thread);
  virtual int deregisterThread(CMRecoverableThread* thread);
  virtual CMRecoverableThread* findThread(const unsigned long* threadId) const;
  virtual void diagDump() const;
  virtual int startQuiesce(CMReturnCode& code);
  virtual int getSourceFileAndFunctionName(RWCString& unit, RWCString& function, int depth) const;

  static CMRecoverableThread* getActiveThread();
  static void setRecoveryEnvironment(const char* unit, const char* function);
  static int deleteRecoveryEnvironment();

 protected:
  // The application fills the settings in its constructor, before other
  // threads exist.
  void setInternalTraceMask(int mask) { internalTraceMask_ = mask; }
  void setErrorRecovery(int flag) { errorRecovery_ = flag; }
  // A size below 1 gives 500.
  void setInternalTraceSize(int size) { internalTraceSize_ = size < 1 ? 500 : size; }

 private:
  static std::atomic<CMConfigEnvironment*> pEnvironment;

  int internalTraceMask_ = 0;
  int errorRecovery_ = 0;
  int internalTraceSize_ = 0;
  CM_Log log_;
  CMThreadTable threadTable_;
};

}  // namespace zgt
