/*
 * Keeps a list with one record per thread, which holds the thread's pending exception and the new
 * handler it replaced, and ends the agent when a thread cannot go on. Records are found by
 * pthread_self, so these methods work on the calling thread's own record; the lock guards the list
 * and not the fields of a record. createException stores one exception per thread, and
 * handleAndRemove, remove or cleanupThreadHandlers clears it. A second one before that leads to
 * terminate, which asks the agent to shut down or, without an agent, ends the process.
 */
#include "zbn/runtime/exception_handler.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "agf/error_output.h"
#include "agf/ras1.h"
#include "rw/factory.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/signal_policy.h"
#include "zbn/runtime/logger.h"

namespace zbn {

// The number is the Rogue Wave class ID, which must be unique among the collectable classes of the
// program.
RWDEFINE_COLLECTABLE(ExcHndlrThreadObj, 32761)

ZBN_Exception_Handler* pExcHndlr = nullptr;
// Built during static initialization, before main, when pLogger is still null. That is why the
// constructor reports its failures on standard output.
ZBN_Exception_Handler ZBN_Exception_Handler::excHndlr;

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnaexhd", "ZBN_Exception_Handler");

}  // namespace

// Narrowing drops the upper bits where the ID is wider than int: 0x7f0012345678 becomes
// 0x12345678, shown as 305419896. Two threads may share a number, so it suits messages but not
// comparisons.
int ZBN_ThreadNumber(pthread_t thread) { return static_cast<int>(static_cast<unsigned long>(thread)); }

ZBN_Exception_Handler::ZBN_Exception_Handler() {
  if (recordLock_.getStatus() != 0)
    agf::printStandardOutput("Exception handler collection lock initialization error, rc = %d\n",
                             recordLock_.getStatus());
  if (!ZBN_InstallCntlCHandler()) agf::writeStandardOutput("Unable to catch Cntl-C\n");
}

ZBN_Exception_Handler::~ZBN_Exception_Handler() {
  recordLock_.get();
  while (!records_.isEmpty()) {
    auto* record = static_cast<ExcHndlrThreadObj*>(records_.removeFirst());
    release(record->exception);
    delete record;
  }
  recordLock_.release();
}

ZBN_Exception_Handler* ZBN_Exception_Handler::getHandler() { return &excHndlr; }

// The preset exception is a member of the handler and must not be deleted. A null pointer is
// harmless, as delete ignores it.
void ZBN_Exception_Handler::release(ZBN_Exception* e) {
  if (e != &preset_) delete e;
}

// The pointer stays usable after the lock is released because a record is deleted by its own
// thread, in cleanupThreadHandlers, or by the handler's destructor.
ExcHndlrThreadObj* ZBN_Exception_Handler::getCurrentThread() {
  const pthread_t self = pthread_self();
  ExcHndlrThreadObj* found = nullptr;
  recordLock_.get();
  for (size_t i = 0; i < records_.entries() && found == nullptr; ++i) {
    auto* record = static_cast<ExcHndlrThreadObj*>(records_(i));
    if (pthread_equal(record->threadId, self)) found = record;
  }
  recordLock_.release();
  return found;
}

ZBN_Exception* ZBN_Exception_Handler::getThreadException() {
  ExcHndlrThreadObj* record = getCurrentThread();
  return record != nullptr ? record->exception : nullptr;
}

// Overwrites the stored pointer without releasing the old exception, so a caller must know that
// none is recorded, as createException does. A record made here has handlersInstalled false, which
// lets a later initThreadHandlers complete it.
bool ZBN_Exception_Handler::setThreadException(ZBN_Exception* e) {
  ExcHndlrThreadObj* record = getCurrentThread();
  if (record != nullptr) {
    record->exception = e;
    return true;
  }
  record = new (std::nothrow) ExcHndlrThreadObj(pthread_self(), e);
  if (record == nullptr) {
    terminateOnNew("ZBN_Exception_Handler__ExcHndlrThreadObj_2");
    return false;
  }
  recordLock_.get();
  records_.append(record);
  recordLock_.release();
  return true;
}

void ZBN_Exception_Handler::initThreadHandlers() {
  ZBN_InstallSignalHandlers();
  ExcHndlrThreadObj* record = getCurrentThread();
  // Leaves before set_new_handler runs again. Otherwise newHandler itself would be saved as the
  // handler to restore.
  if (record != nullptr && record->handlersInstalled) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnaexhd.001", 0, 0, 8, "i", ZBN_ThreadNumber(pthread_self()));
    return;
  }
  const std::new_handler replaced = std::set_new_handler(newHandler);
  if (record == nullptr) {
    record = new (std::nothrow) ExcHndlrThreadObj(pthread_self(), nullptr);
    if (record == nullptr) {
      terminateOnNew("ZBN_Exception_Handler__ExcHndlrThreadObj");
      return;
    }
    record->savedNewHandler = replaced;
    record->handlersInstalled = true;
    recordLock_.get();
    records_.append(record);
    recordLock_.release();
    return;
  }
  // The record exists already because an exception was stored before this call; that exception
  // stays recorded.
  record->savedNewHandler = replaced;
  record->handlersInstalled = true;
}

// Must be the thread's last call to the handler. The system may reuse a thread ID, and a record
// left in the list would then be found by the new thread.
void ZBN_Exception_Handler::cleanupThreadHandlers() {
  ExcHndlrThreadObj* record = getCurrentThread();
  if (record == nullptr) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnaexhd.002", 0, 0, 9, "i", ZBN_ThreadNumber(pthread_self()));
    return;
  }
  std::set_new_handler(record->savedNewHandler);
  if (record->exception != nullptr) {
    record->exception->logError(const_cast<char*>("Thread_with_exception_ending"));
    release(record->exception);
    record->exception = nullptr;
  }
  recordLock_.get();
  records_.remove(record);
  recordLock_.release();
  delete record;
}

// Takes ownership of e on each path: it is stored or released here, so the caller must not use it
// after a non-zero result. The shutdown test comes after the test for an empty record, so a first
// exception is still recorded during shutdown.
int ZBN_Exception_Handler::createException(ZBN_Exception* e) {
  ZBN_Exception* recorded = getThreadException();
  if (recorded == nullptr) {
    if (setThreadException(e)) return 0;
    if (pLogger != nullptr) pLogger->logMessage("zbnaexhd.004", 0, 0, 13, "");
    if (e != nullptr) e->logError(const_cast<char*>("Set_exception_failed"));
    release(e);
    return 1;
  }
  if (pZBNAgent != nullptr && pZBNAgent->isShutdown() != 0) {
    if (e != nullptr) e->logError(const_cast<char*>("Shutdown_in_progress"));
    release(e);
    return 2;
  }
  if (pLogger != nullptr) pLogger->logMessage("zbnaexhd.003", 0, 0, 7, "");
  if (e != nullptr) e->logError(const_cast<char*>("Multiple_exception_shutdown"));
  release(e);
  // The message ID is read before the call, since terminate logs and releases the recorded
  // exception.
  terminate(recorded->getMsgID(), "Multiple_exception_shutdown");
  return 1;
}

// Uses the preset object, so that recording an allocation failure needs no storage for the
// exception itself.
int ZBN_Exception_Handler::createNewException() { return createException(&preset_); }

bool ZBN_Exception_Handler::isOK() { return getThreadException() == nullptr; }

int ZBN_Exception_Handler::getExcType() {
  ZBN_Exception* recorded = getThreadException();
  if (recorded == nullptr) {
    if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
      RAS1_Printf(&kTrace, __LINE__, "getExcType called but no exception available.\n");
    return -1;
  }
  return recorded->getType();
}

ZBN_Exception* ZBN_Exception_Handler::getCurrentExc() {
  ZBN_Exception* recorded = getThreadException();
  if (recorded == nullptr && (RAS1_Sync(&kTrace) & RAS1_DETAIL))
    RAS1_Printf(&kTrace, __LINE__, "getCurrentExc called but no exception available.\n");
  return recorded;
}

int ZBN_Exception_Handler::nothingRecorded(const char* key, const char* operation) {
  if (pLogger != nullptr) pLogger->logMessage(key, 0, 0, 10, "s", operation);
  return 1;
}

int ZBN_Exception_Handler::handleAndRemove(const char* tag) {
  ExcHndlrThreadObj* record = getCurrentThread();
  if (record == nullptr || record->exception == nullptr)
    return nothingRecorded("zbnaexhd.005", "handle and remove");
  ZBN_Exception* e = record->exception;
  e->handleError(const_cast<char*>(tag));
  release(e);
  record->exception = nullptr;
  return 0;
}

// The exception stays recorded, so another createException on this thread still counts as a second
// one.
int ZBN_Exception_Handler::handleAndKeep(const char* tag) {
  ZBN_Exception* recorded = getThreadException();
  if (recorded == nullptr) return nothingRecorded("zbnaexhd.006", "handle and keep");
  recorded->handleError(const_cast<char*>(tag));
  return 0;
}

int ZBN_Exception_Handler::remove() {
  ExcHndlrThreadObj* record = getCurrentThread();
  if (record == nullptr || record->exception == nullptr) return nothingRecorded("zbnaexhd.007", "remove");
  release(record->exception);
  record->exception = nullptr;
  return 0;
}

// The code selects the message when nothing is recorded; otherwise the recorded exception logs
// itself with its own message ID. This can return, so callers must be ready to go on afterwards.
void ZBN_Exception_Handler::terminate(int code, const char* tag) {
  // The agent stops: its messages below wait for no stream (nor behind a line
  // that waits there), so that the stop is not held before it begins.
  agf::endOutputWaits();
  if (getThreadException() != nullptr) {
    handleAndRemove(tag);
  } else if (pLogger != nullptr) {
    pLogger->logMessage("zbnaexhd.008", 0, 0, code, "s", tag);
  } else {
    agf::printStandardOutput("Exception occurred and logger unavailable.  Exception = %d, Parm = %s.\n", code,
                             tag != nullptr ? tag : "");
  }
  if (pLogger != nullptr) {
    pLogger->logMessage("zbnaexhd.009", 0, 0, 14, "");
  } else {
    agf::writeStandardOutput("Agent termination required; see previous messages.\n");
  }
  ZBNAgentServices* agent = pZBNAgent;
  // A shutdown already under way is not requested again.
  if (agent != nullptr && agent->isShutdown() != 0) {
    if (pLogger != nullptr) pLogger->logMessage("zbnaexhd.010", 0, 0, 12, "");
    return;
  }
  if (agent == nullptr) {
    // Other threads may still run: end at once rather than run exit handlers under them.
    std::fflush(nullptr);
    // _exit runs no exit handlers or static destructors and does not flush stdio, hence the fflush
    // before it.
    _exit(1);
  }
  signalNum.store(0);
  agent->shutdownAgent();
}

// The two 1 arguments also send message 117 as a product event and to the universal log. With
// nothing recorded, terminate then logs message 11 with the tag.
void ZBN_Exception_Handler::terminateOnNew(const char* tag) {
  if (pLogger != nullptr) pLogger->logMessage("zbnaexhd.011", 1, 1, 117, "");
  terminate(kNewExceptionType, tag);
}

}  // namespace zbn
