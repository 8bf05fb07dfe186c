#include "zvx/runtime/exception_handler.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "agf/error_output.h"
#include "clock/clock.h"

#include "zvx/runtime/signals.h"

namespace zvx {

MAGFExceptionHandler* pclExpHndlr = nullptr;

namespace {

TracePoint kCreate = RAS1_POINT("zvxexh", "MAGFExceptionHandler::Create");
TracePoint kRemove = RAS1_POINT("zvxexh", "MAGFExceptionHandler::HandleAndRemove");
TracePoint kQueueExp = RAS1_POINT("zvxexh", "MAGFExceptionHandler::HandleQueueExp");
TracePoint kTerminate = RAS1_POINT("zvxexh", "MAGFExceptionHandler::Terminate");
TracePoint kLock = RAS1_POINT("zvxexh", "MAGFExceptionHandler::Lock");
TracePoint kUnlock = RAS1_POINT("zvxexh", "MAGFExceptionHandler::Unlock");

// Levels of the handler's lock held by this thread, so that a release by a
// thread that holds nothing is harmless.
thread_local int tLockDepth = 0;
// Set while this thread backs out a unit of work for HandleQueueExp: an error
// raised then must neither wait for the lock it holds nor end the process.
thread_local bool tInBackout = false;
// The error this thread last obtained from GetCurExp, kept alive for it. A plain
// flag tells when it is gone: a thread's objects are destroyed at exit before
// static ones, whose destructors may still ask for the error.
thread_local bool tInspectedGone = false;
struct Inspected {
  std::shared_ptr<MAGFException> error;
  ~Inspected() { tInspectedGone = true; }
};
thread_local Inspected tInspected;

int nameLength(const char* s) { return s ? static_cast<int>(std::strlen(s)) : 0; }

// Built before main runs, so that the error state exists from the start.
[[maybe_unused]] const MAGFExceptionHandler* const kBuiltEarly = MAGFExceptionHandler::Get();

}  // namespace

MAGFExceptionHandler* MAGFExceptionHandler::Get() {
  static MAGFExceptionHandler* const handler = [] {
    static MAGFExceptionHandler instance;
    return &instance;
  }();
  return handler;
}

MAGFExceptionHandler::MAGFExceptionHandler()
    : eyeCatcher_{'M', 'A', 'E', 'H'},
      outOfMemoryRef_(&outOfMemory_, [](MAGFException*) {}) {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Deadlines are taken on the monotonic clock that the platform clock scales.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&shutdownSet_, &attributes);
  pthread_condattr_destroy(&attributes);
}

MAGFExceptionHandler::~MAGFExceptionHandler() {
  lock();
  clearLocked();
  unlock();
  freeList(exits_);
  freeList(posts_);
  std::memcpy(eyeCatcher_, "maeh", 4);
}

void MAGFExceptionHandler::lock() {
  mutex_.lock();
  ++tLockDepth;
}

void MAGFExceptionHandler::unlock() {
  if (tLockDepth == 0) return;
  --tLockDepth;
  mutex_.unlock();
}

void MAGFExceptionHandler::Lock(RAS1_EPB* caller, int line) {
  if (caller != nullptr && TraceOn(kLock, kTraceError)) {
    const char* unit = nullptr;
    const int unitLength = RAS1_UnitName(caller, &unit);
    TracePrintf(kLock, kTraceError, "Lock called from %.*s %.*s %d", unitLength, unit, nameLength(caller->function),
                caller->function, line);
  }
  lock();
}

void MAGFExceptionHandler::Unlock(RAS1_EPB* caller, int line) {
  if (caller != nullptr && TraceOn(kUnlock, kTraceError)) {
    const char* unit = nullptr;
    const int unitLength = RAS1_UnitName(caller, &unit);
    TracePrintf(kUnlock, kTraceError, "Unlock called from %.*s %d", unitLength, unit, line);
  }
  unlock();
}

void MAGFExceptionHandler::registerLocked(std::shared_ptr<MAGFException> error) {
  currentClass_.store(error->IsA());
  current_ = std::move(error);
  registrar_ = pthread_self();
}

int MAGFExceptionHandler::RegisteredHere() {
  lock();
  const int here = current_ && pthread_equal(registrar_, pthread_self()) ? 1 : 0;
  unlock();
  return here;
}

bool MAGFExceptionHandler::stopStandsLocked() const {
  return current_ && current_->IsA() == ExpQuiesce && shutdown_.load() != 0 && fatal_.load() == 0;
}

void MAGFExceptionHandler::clearLocked() {
  // Threads that inspect the error hold their own reference; the handler's
  // own out-of-memory error is never freed.
  current_.reset();
  currentClass_.store(ExpNone);
}

void MAGFExceptionHandler::multipleExceptions(MAGFException* second) {
  agf::writeStandardOutput("Multiple Exceptions thrown\n");
  if (current_) current_->HandleError(0);
  if (second != nullptr) second->HandleError(0);
  while (tLockDepth > 0) unlock();
  std::abort();
}

void MAGFExceptionHandler::InitSignals() {
  lock();
  clearLocked();
  shutdown_.store(0);
  unlock();
  {
    std::lock_guard<std::mutex> guard(listMutex_);
    freeList(exits_);
  }
  if (!InstallCntlCHandler()) {
    agf::writeStandardOutput("Unable to catch Cntl-C\n");
  }
}

int MAGFExceptionHandler::Create(int typeCode) {
  if (tInBackout) {
    TracePrintf(kQueueExp, kTraceError, "Error type %d during back-out not registered\n", typeCode);
    return 1;
  }
  lock();
  TracePrintf(kCreate, kTraceFlow, "EXP STATE = %d\n", typeCode);
  if (current_) {
    if ((typeCode == 1 && current_->IsA() == ExpShutdown) || stopStandsLocked()) {
      TracePrintf(kCreate, kTraceFlow, "Error type %d while class %d stands not registered\n", typeCode,
                  current_->IsA());
      unlock();
      return 1;
    }
    multipleExceptions(nullptr);
  }
  MAGFException* error = new MAGFException(typeCode);
  if (error != nullptr)
    registerLocked(std::shared_ptr<MAGFException>(error));
  else
    registerLocked(outOfMemoryRef_);
  unlock();
  return 1;
}

int MAGFExceptionHandler::Create(MAGFException& error) {
  if (tInBackout) {
    TracePrintf(kQueueExp, kTraceError, "Error class %d during back-out not registered\n", error.IsA());
    return 1;
  }
  lock();
  if (current_) {
    const int newClass = error.IsA();
    const int oldClass = current_->IsA();
    // While a stop asked for stands, the agent is ending in order: the thread
    // that raised the error sees the quiesce and ends its work.
    const bool compatible = &error == current_.get() || (newClass == ExpShutdown && oldClass == ExpShutdown) ||
                            (newClass == ExpQueue && oldClass == ExpQuiesce) || stopStandsLocked();
    if (!compatible) multipleExceptions(&error);
    TracePrintf(kCreate, kTraceFlow, "Error class %d while class %d stands not registered\n", newClass, oldClass);
    unlock();
    return 1;
  }
  const int classCode = error.IsA();
  TracePrintf(kCreate, kTraceFlow, "EXP STATE = %d\n", classCode);
  if (classCode == ExpNoMemory) {
    registerLocked(outOfMemoryRef_);
  } else if (classCode == ExpGeneric || classCode == ExpQueue || classCode == ExpVX || classCode == ExpPCFOverflow ||
             classCode == ExpTranslation || classCode == ExpQuiesce || classCode == ExpShutdown) {
    MAGFException* copy = CopyException(error);
    // No memory for the copy: what is registered is the shortage itself.
    registerLocked(copy != nullptr ? std::shared_ptr<MAGFException>(copy) : outOfMemoryRef_);
  } else {
    agf::printStandardOutput("Warning:Unable to Throw Exception Type = %d\n", classCode);
  }
  unlock();
  return 1;
}

int MAGFExceptionHandler::CreateNewException() { return Create(outOfMemory_); }

MAGFException* MAGFExceptionHandler::GetCurExp() {
  lock();
  // Once the thread's copy is gone, the handler's own keeps the error alive
  // until another replaces it.
  MAGFException* error = current_.get();
  if (!tInspectedGone) tInspected.error = current_;
  unlock();
  return error;
}

int MAGFExceptionHandler::HandleAndKeep(int classNameIndex) {
  lock();
  if (current_) current_->HandleError(classNameIndex);
  unlock();
  return 1;
}

int MAGFExceptionHandler::HandleAndRemove(int classNameIndex) {
  lock();
  if (current_) current_->HandleError(classNameIndex);
  clearLocked();
  TracePrintf(kRemove, kTraceFlow, "EXP STATE TURNED OFF!\n");
  unlock();
  return 1;
}

int MAGFExceptionHandler::Remove() {
  lock();
  clearLocked();
  TracePrintf(kRemove, kTraceFlow, "EXP STATE TURNED OFF!\n");
  unlock();
  return 1;
}

int MAGFExceptionHandler::HandleQueueExp(unsigned char flags, PCFMessage* reply, VXInterface* connection) {
  lock();
  if (current_) {
    const MiddlewareLinks& links = GetMiddlewareLinks();
    if (reply != nullptr && links.setReplyCodes != nullptr)
      links.setReplyCodes(reply, current_->GetCC(), current_->GetRC());
    if (connection != nullptr && links.backout != nullptr) {
      tInBackout = true;
      links.backout(connection);
      tInBackout = false;
    }
    if (flags & 1) current_->LogError();
    if (flags & 2) clearLocked();
  }
  unlock();
  return 1;
}

void MAGFExceptionHandler::SetShutdown() {
  pthread_mutex_lock(&shutdownMutex_);
  shutdown_.store(1);
  pthread_cond_broadcast(&shutdownSet_);
  pthread_mutex_unlock(&shutdownMutex_);
}

int MAGFExceptionHandler::WaitForShutdown(long milliseconds) {
  // The platform clock's deadline, on the monotonic clock the condition uses.
  const auto since = agf::deadlineAfter(std::chrono::milliseconds(milliseconds)).time_since_epoch();
  const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  const timespec deadline{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  pthread_mutex_lock(&shutdownMutex_);
  // Released also when a cancelled thread unwinds from the wait.
  struct Release {
    pthread_mutex_t& mutex;
    ~Release() { pthread_mutex_unlock(&mutex); }
  } release{shutdownMutex_};
  while (shutdown_.load() == 0) {
    if (pthread_cond_timedwait(&shutdownSet_, &shutdownMutex_, &deadline) != 0) break;
  }
  return shutdown_.load();
}

void MAGFExceptionHandler::EndOnRequest() {
  TracePrintf(kTerminate, kTraceFlow, "Ended on request\n");
  end(nullptr);
}

void MAGFExceptionHandler::Terminate(const char* text) {
  TracePrintf(kTerminate, kTraceFlow, "Message insert text = \"%s\"\n", text ? text : "");
  fatal_.store(1);
  end(text);
}

void MAGFExceptionHandler::end(const char* text) {
  SetShutdown();
  CallExits();
  if (errno != 0) TracePrintf(kTerminate, kTraceFlow, "errno=%d\n", errno);
  HandleAndRemove(0);
  if (text != nullptr)
    agf::printStandardOutput("Fatal Error, Program terminated (%s).\n", text);
  else
    agf::writeStandardOutput("Fatal Error, Program terminated.\n");
}

void MAGFExceptionHandler::TerminateOnNew(const char* name) { Terminate(name); }

bool MAGFExceptionHandler::append(ExitList& list, void (*function)()) {
  ExceptionExit* entry = new ExceptionExit(function);
  if (entry == nullptr) return false;
  std::lock_guard<std::mutex> guard(listMutex_);
  if (list.tail != nullptr)
    list.tail->next_ = entry;
  else
    list.head = entry;
  list.tail = entry;
  return true;
}

void MAGFExceptionHandler::RegisterExit(void (*function)()) {
  if (!append(exits_, function)) TerminateOnNew("Exception Exit");
}

void MAGFExceptionHandler::RegisterPost(void (*function)()) {
  if (!append(posts_, function)) TerminateOnNew("Exception Exit");
}

void MAGFExceptionHandler::CallExits() {
  for (;;) {
    ExceptionExit* entry;
    {
      // Each entry is taken off the list before it runs, so it runs once.
      std::lock_guard<std::mutex> guard(listMutex_);
      entry = exits_.head;
      if (entry == nullptr) return;
      exits_.head = entry->next_;
      if (exits_.head == nullptr) exits_.tail = nullptr;
    }
    if (entry->function_ != nullptr) entry->function_();
    delete entry;
  }
}

void MAGFExceptionHandler::freeList(ExitList& list) {
  while (list.head != nullptr) {
    ExceptionExit* next = list.head->next_;
    delete list.head;
    list.head = next;
  }
  list.tail = nullptr;
}

int MAGFExceptionHandler::IsOKShutdown() {
  lock();
  int ok = 0;
  if (!current_)
    ok = 1;
  else if (current_->IsA() == ExpShutdown && current_->GetRC() == 2059)
    ok = 1;
  unlock();
  return ok;
}

}  // namespace zvx
