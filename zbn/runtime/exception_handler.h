// ZBN_Exception_Handler: the process-wide record of exceptions per thread
// and the termination of the agent. Every agent thread calls
// initThreadHandlers first and cleanupThreadHandlers last; code whose
// allocation yielded no object asks getExcType, has the exception logged and
// removed (handleAndRemove) or, where it cannot go on, calls terminateOnNew.
#pragma once

#include <pthread.h>

#include <new>

#include "rw/collect.h"
#include "rw/ordcltn.h"
#include "zbn/runtime/exceptions.h"
#include "zbn/runtime/mutex.h"

namespace zbn {

// The record of one thread.
class ExcHndlrThreadObj : public RWCollectable {
  RWDECLARE_COLLECTABLE(ExcHndlrThreadObj)

 public:
  ExcHndlrThreadObj() = default;
  ExcHndlrThreadObj(pthread_t thread, ZBN_Exception* exception) : threadId(thread), exception(exception) {}

  pthread_t threadId{};
  ZBN_Exception* exception = nullptr;  // owned unless it is the preset exception
  std::new_handler savedNewHandler = nullptr;
  // Set by initThreadHandlers (the saved handler of main is the default, null).
  bool handlersInstalled = false;
};

class ZBN_Exception_Handler {
 public:
  static ZBN_Exception_Handler* getHandler();

  void initThreadHandlers();
  void cleanupThreadHandlers();
  // 0 recorded; 1 not recorded, or the agent was terminated; 2 ignored
  // because the agent is shutting down. The handler takes e (a heap object or
  // the preset exception).
  int createException(ZBN_Exception* e);
  int createNewException();
  bool isOK();
  int getExcType();
  ZBN_Exception* getCurrentExc();
  int handleAndRemove(const char* tag);
  int handleAndKeep(const char* tag);
  int remove();
  void terminate(int code, const char* tag);
  void terminateOnNew(const char* tag);

  ZBN_Exception* getThreadException();
  bool setThreadException(ZBN_Exception* e);
  ExcHndlrThreadObj* getCurrentThread();

  ZBN_New_Exception* presetException() { return &preset_; }

  ZBN_Exception_Handler(const ZBN_Exception_Handler&) = delete;
  ZBN_Exception_Handler& operator=(const ZBN_Exception_Handler&) = delete;
  ~ZBN_Exception_Handler();

 private:
  ZBN_Exception_Handler();
  void release(ZBN_Exception* e);
  // Message 10 for an operation that found nothing recorded.
  int nothingRecorded(const char* key, const char* operation);

  static ZBN_Exception_Handler excHndlr;

  RWOrdered records_;
  ZBN_Mutex recordLock_;
  ZBN_New_Exception preset_;
};

// The handler as main publishes it; every other part of the agent uses this.
extern ZBN_Exception_Handler* pExcHndlr;

// The thread id as the messages show it.
int ZBN_ThreadNumber(pthread_t thread);

}  // namespace zbn
