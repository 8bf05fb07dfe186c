/*
 * Keeps one environment reachable through a static pointer and gives each calling thread its
 * recoverable-thread object from the thread table. Entering a protected region pushes a recovery
 * element on that object, creating and registering it if needed; leaving pops the element and may
 * remove the object again. Tracing and exception display look the object up without creating it.
 * The static functions do nothing, or return 0 or null, while no environment exists.
 */
#include "zgt/framework/environment.h"

#include <pthread.h>

#include <cstdarg>

#include "rw/rwerr.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/lock.h"
#include "zgt/framework/mutex.h"
#include "zgt/framework/protected_region.h"
#include "zgt/framework/recoverable_thread.h"

namespace zgt {

std::atomic<CMConfigEnvironment*> CMConfigEnvironment::pEnvironment{nullptr};

namespace {
constexpr const char* kUnit = "ZDWCCMEN";
}  // namespace

CMConfigEnvironment::CMConfigEnvironment() : threadTable_(512) {
  // The release store pairs with the acquire load in getConfigEnvironment, so a thread that sees
  // the pointer also sees the members built so far. A derived class's constructor has not run its
  // body yet at this point.
  pEnvironment.store(this, std::memory_order_release);
  CMLock::init();
  rwSetErrHandler(ZDWRWErrorHandler);
}

CMConfigEnvironment::~CMConfigEnvironment() {
  CMConfigEnvironment* self = this;
  // Clears the pointer only if it still names this object, so an environment constructed later
  // stays registered. The exchange needs a local variable because it overwrites the expected value
  // when it fails.
  pEnvironment.compare_exchange_strong(self, nullptr);
}

int CMConfigEnvironment::isErrorRecoveryEnabled() {
  CMConfigEnvironment* environment = getConfigEnvironment();
  return environment ? environment->errorRecovery_ : 0;
}

CMRecoverableThread* CMConfigEnvironment::findThread() const {
  return threadTable_.findCurrentThread();
}

// Returns null only when the thread has no object and create is 0. A new object comes from the
// virtual createThread, so a derived class can supply its own kind.
CMRecoverableThread* CMConfigEnvironment::findThread(int create) {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigEnvironment::findThread", ZDW_TRACE_PRIVATE);
  CMRecoverableThread* thread = threadTable_.findCurrentThread();
  if (thread == nullptr && create != 0) {
    thread = createThread();
    // The state is set before the insertion, so whoever finds the object in the table finds it
    // running.
    thread->setState(CMThread::Running);
    threadTable_.insert(thread);
  }
  return thread;
}

CMRecoverableThread* CMConfigEnvironment::getActiveThread() {
  CMConfigEnvironment* environment = getConfigEnvironment();
  return environment ? environment->findThread() : nullptr;
}

CMRecoverableThread* CMConfigEnvironment::createThread() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigEnvironment::createThread", ZDW_TRACE_PRIVATE);
  return new CMRecoverableThread();
}

void CMConfigEnvironment::registerThread(CMRecoverableThread* thread) {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigEnvironment::registerThread", ZDW_TRACE_PRIVATE);
  threadTable_.insert(thread);
}

// Takes the object out of the table but leaves it to the caller, unlike removeThread, which also
// deletes it.
int CMConfigEnvironment::deregisterThread(CMRecoverableThread* thread) {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigEnvironment::deregisterThread", ZDW_TRACE_PRIVATE);
  thread->prepareToDelete();
  return ZGT_TRACE_RESULT(threadTable_.remove(thread));
}

int CMConfigEnvironment::removeThread(CMRecoverableThread* thread) {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigEnvironment::removeThread", ZDW_TRACE_PRIVATE);
  thread->prepareToDelete();
  // The object leaves the table before it is deleted, so no lookup can return a freed one. The
  // caller's pointer is invalid afterwards.
  int left = threadTable_.remove(thread);
  delete thread;
  return ZGT_TRACE_RESULT(left);
}

CMRecoverableThread* CMConfigEnvironment::findThread(const unsigned long* threadId) const {
  return threadTable_.findThread(threadId);
}

void CMConfigEnvironment::setRecoveryEnvironment(const char* unit, const char* function) {
  CMConfigEnvironment* environment = getConfigEnvironment();
  if (environment == nullptr) return;
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigEnvironment::setRecoveryEnvironment", ZDW_TRACE_PRIVATE);
  // The first region a thread enters creates its object here. Each push needs a matching
  // deleteRecoveryEnvironment on the same thread.
  environment->findThread(1)->pushRecoveryEnvironment(unit, function);
}

int CMConfigEnvironment::deleteRecoveryEnvironment() {
  CMConfigEnvironment* environment = getConfigEnvironment();
  if (environment == nullptr) return 0;
  CMRecoverableThread* thread = nullptr;
  {
    // The trace scope closes before the object that holds the trace may go.
    ZGT_TRACE_FUNCTION(kUnit, "CMConfigEnvironment::deleteRecoveryEnvironment", ZDW_TRACE_PRIVATE);
    thread = environment->findThread(1);
    thread->popRecoveryEnvironment();
  }
  // Asked only after the pop, since the element just removed may have been the last thing that
  // needed the object.
  if (thread->canBeDeleted()) environment->removeThread(thread);
  return 1;
}

CMThreadRecoveryEnvironmentElement* CMConfigEnvironment::getCurrentRecoveryElement() const {
  CMRecoverableThread* thread = findThread();
  return thread ? thread->getCurrentRecoveryElement() : nullptr;
}

void CMConfigEnvironment::saveTraceEntry(const char* unit, const char* function, _ZDWInternalTraceType type, ...) {
  CMRecoverableThread* thread = findThread();
  // An unknown thread leaves no entry; creating an object here would register threads merely for
  // being traced.
  if (thread == nullptr) return;
  va_list arguments;
  va_start(arguments, type);
  thread->saveTraceEntry(unit, function, type, arguments);
  va_end(arguments);
}

// Returns 0 and leaves both strings as they were when the thread has no object.
int CMConfigEnvironment::getSourceFileAndFunctionName(RWCString& unit, RWCString& function, int depth) const {
  CMRecoverableThread* thread = findThread();
  return thread ? thread->getSourceFileAndFunctionName(unit, function, depth) : 0;
}

void CMConfigEnvironment::displayException(const char* unit, const char* function) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigEnvironment::displayException", ZDW_TRACE_PUBLIC);
  CMThreadRecoveryEnvironmentElement* element = getCurrentRecoveryElement();
  if (element != nullptr) {
    const CMException* exception = element->getCurrentException();
    // An exception that reports true here ends the display: no message, no trace and no dump.
    if (exception->displayOK()) return;
    log_.LogError(37, exception->getExceptionType(), unit, function);
    exception->logExceptionMessage(&log_);
  }
  // Reached without a recovery element too, so the trace and the dump are written even when there
  // is no exception to log.
  CMRecoverableThread* thread = findThread();
  if (thread != nullptr && isInternalTraceEnabled()) thread->printInternalTrace();
  diagDump();
}

void CMConfigEnvironment::diagDump() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMConfigEnvironment::diagDump", ZDW_TRACE_PUBLIC);
  CMProtectedRegion(kUnit, "CMConfigEnvironment::diagDump", CMRegionAbsorbing, [&] {
    // Written before the lock mutex is taken, which is then held for the thread table alone.
    CMMemoryManager::displayMemoryUse(1);
    ZGT_TRACE_LINE("Dump of all registered threads follows");
    // Other threads change their lock tables and the locks under pLockMutex;
    // it is taken before the table's mutex, in the deadlock search's order.
    CMMutexHandle locks(*CMLock::pLockMutex);
    threadTable_.diagDump();
  });
}

// The base has nothing to quiesce: it answers 1 and leaves the return code untouched.
int CMConfigEnvironment::startQuiesce(CMReturnCode&) { return 1; }

}  // namespace zgt
