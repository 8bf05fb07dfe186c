#include "zbn/runtime/thread.h"

#include "rw/factory.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/thread_manager.h"

namespace zbn {

// Thread objects are never copied: the factory's copy is a fresh object.
RWClassID ZBN_Thread::myAtom = 0x7FFF;
RWCollectable* ZBN_Thread::newSpecies() const { return new ZBN_Thread; }
RWCollectable* ZBN_Thread::copy() const { return new ZBN_Thread; }

namespace {

RWCollectable* createThreadObject() { return new ZBN_Thread; }

class ThreadRegistrar {
 public:
  ThreadRegistrar() { getRWFactory()->addFunction(createThreadObject, 0x7FFF, "ZBN_Thread"); }
  ~ThreadRegistrar() { getRWFactory()->removeFunction(0x7FFF); }
};
ThreadRegistrar gThreadRegistrar;

thread_local ZBN_Thread* tCurrentThread = nullptr;

void logMemberFailure(const char* key, const char* member, int status) {
  if (pLogger != nullptr) pLogger->logMessage(key, 0, 0, 15, "ssis", member, "ZBN_Condition", status, "ZBN_Thread");
}

}  // namespace

ZBN_Thread::ZBN_Thread() {
  if (threadFinished_.getStatus() != 0) {
    status_ = kUnusable;
    logMemberFailure("zbnathrd.001", "threadFinished", threadFinished_.getStatus());
  }
  if (threadNotify_.getStatus() != 0) {
    status_ = kUnusable;
    logMemberFailure("zbnathrd.002", "threadNotify", threadNotify_.getStatus());
  }
  reset();
  if (pZBNAgent != nullptr) threadManager_ = pZBNAgent->getThreadManager();
}

ZBN_Thread::~ZBN_Thread() {
  // A parked object leaves the parked list before anything else, so the
  // manager never starts an object that is going away.
  if (threadManager_ != nullptr) threadManager_->removeParkedThread(this);
  if (status_.load() != kUnusable) waitForThreadToFinish();
}

void ZBN_Thread::start() {
  const int status = status_.load();
  if (status == kRunning) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnathrd.005", 0, 0, 18, "ii", ZBN_ThreadNumber(starterId_.load()),
                          ZBN_ThreadNumber(threadId_.load()));
    return;
  }
  if (status == kUnusable) {
    if (pLogger != nullptr) pLogger->logMessage("zbnathrd.006", 0, 0, 19, "iss", status, "ZBN_Thread", "started");
    return;
  }
  if (threadManager_ != nullptr && threadManager_->addThread(this) != 0) {
    if (pLogger != nullptr) pLogger->logMessage("zbnathrd.004", 0, 0, 17, "i", ZBN_ThreadNumber(starterId_.load()));
    return;
  }
  if (!createThread() && threadManager_ != nullptr) threadManager_->removeThread(this);
}

bool ZBN_Thread::createThread() {
  int32_t expected = status_.load();
  do {
    if (expected == kRunning || expected == kUnusable) return true;  // someone else started it
  } while (!status_.compare_exchange_weak(expected, kRunning));
  // Running before the thread exists: a short run cannot end before the
  // status says it started.
  starterId_.store(pthread_self());
  finishOutstanding_.store(true);
  pthread_t thread;
  const int rc = pthread_create(&thread, nullptr, dispatchThread, this);
  error_.store(rc);
  if (rc != 0) {
    finishOutstanding_.store(false);
    status_.store(kCreateFailed);
    if (pLogger != nullptr)
      pLogger->logMessage("zbnathrd.003", 0, 0, 16, "ii", rc, ZBN_ThreadNumber(starterId_.load()));
    return false;
  }
  threadId_.store(thread);
  pthread_detach(thread);
  return true;
}

void ZBN_Thread::stop() {
  if (status_.load() != kRunning) return;
  error_.store(pthread_cancel(threadId_.load()));
  status_.store(kNotRunning);
  if (threadManager_ != nullptr) threadManager_->removeThread(this);
  threadFinished_.post();
}

void ZBN_Thread::reset() {
  const int status = status_.load();
  if (status == kRunning || status == kUnusable) return;
  // The end of an earlier run may still be on its way.
  waitForThreadToFinish();
  threadId_.store(pthread_t{});
  threadFinished_.reset();
  threadNotify_.reset();
  error_.store(0);
  status_.store(kNotRunning);
}

void ZBN_Thread::notify() { threadNotify_.post(); }

int ZBN_Thread::waitForNotify(int seconds, int nanoseconds) {
  return threadNotify_.waitWithTimeout(seconds, nanoseconds);
}

void ZBN_Thread::waitForNotify() { threadNotify_.wait(); }

void ZBN_Thread::waitForThreadToFinish() {
  if (finishOutstanding_.exchange(false)) threadFinished_.wait();
}

ZBN_Thread* ZBN_Thread::current() { return tCurrentThread; }

void* ZBN_Thread::dispatchThread(void* object) {
  static_cast<ZBN_Thread*>(object)->callRun();
  return nullptr;
}

void ZBN_Thread::callRun() {
  ZBN_Exception_Handler* handler = ZBN_Exception_Handler::getHandler();
  handler->initThreadHandlers();
  tCurrentThread = this;
  run();
  tCurrentThread = nullptr;
  // The frame's end is not cancelled halfway: stop stands in only for a
  // thread that is still in run.
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
  ZBN_Thread_Manager* manager = threadManager_;
  status_.store(kNotRunning);
  if (manager != nullptr) manager->removeThread(this);
  handler->cleanupThreadHandlers();
  // The last touch of the object: a waiter may destroy it once this returns.
  threadFinished_.post();
}

}  // namespace zbn
