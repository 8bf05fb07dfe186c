/*
 * Keeps, for one thread, the recovery elements of the regions it is in, its internal trace and its
 * standing in the environment's table. Regions push and pop elements as they nest; depth_ tells
 * how many are in use, and elements above it stay allocated for reuse. stateMutex_ guards the
 * stack and trace when entries are saved or dumps are taken. For a started thread, callThreadEP
 * runs the body in an absorbing region and records a raise in failed_.
 */
#include "zgt/framework/recoverable_thread.h"

#include <pthread.h>

#include "agf/pfm1.h"
#include "zgt/framework/exception.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/internal_trace.h"
#include "zgt/framework/protected_region.h"

namespace zgt {

namespace {
constexpr const char* kUnit = "ZDWCCMRT";
}  // namespace

// Stands for the thread that calls it, not for one to be started, so the id is taken from the
// caller.
CMRecoverableThread::CMRecoverableThread() {
  setThreadIdToCaller();
  createTraceTableWhenOn();
}

CMRecoverableThread::CMRecoverableThread(EntryFunction entry, void* parameters, int length)
    : CMThread(entry, parameters, length) {
  createTraceTableWhenOn();
}

// Only the base part and the failed flag carry over; the copy starts unregistered, with an empty
// recovery stack and at most a new, empty trace table.
CMRecoverableThread::CMRecoverableThread(const CMRecoverableThread& other) : CMThread(other), failed_(other.failed_) {
  createTraceTableWhenOn();
}

CMRecoverableThread::~CMRecoverableThread() {
  // The body must have ended before the trace and the elements go.
  waitForThreadToFinish();
  delete internalTrace_;
  recoveryStack_.clearAndDestroy();
}

// The environment is asked at construction only, so a thread object made while the trace is off
// gets no table here later.
void CMRecoverableThread::createTraceTableWhenOn() {
  CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment();
  if (environment != nullptr && environment->isInternalTraceEnabled()) {
    createTraceTable(environment->internalTraceSize());
  }
}

// Replacing a table drops the entries of the old one.
void CMRecoverableThread::createTraceTable(int n) {
  delete internalTrace_;
  internalTrace_ = new CMInternalTraceTable(n);
}

bool CMRecoverableThread::operator==(const CMRecoverableThread& other) const {
  return pthread_equal(*getThreadId(), *other.getThreadId()) != 0;
}

// The class id is checked before the cast, so null or an object of another class compares unequal
// without its thread id being read.
bool CMRecoverableThread::isEqual(const RWCollectable* other) const {
  if (other == nullptr || other->isA() != CMThreadID) return false;
  return pthread_equal(*getThreadId(), *static_cast<const CMThread*>(other)->getThreadId()) != 0;
}

// Without an environment there is no table to join, and registered_ stays 0.
void CMRecoverableThread::registerThread() {
  ZGT_TRACE_FUNCTION(kUnit, "CMRecoverableThread::registerThread", ZDW_TRACE_PRIVATE);
  if (CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment()) {
    environment->registerThread(this);
    registered_ = 1;
  }
}

void CMRecoverableThread::deregisterThread() {
  ZGT_TRACE_FUNCTION(kUnit, "CMRecoverableThread::deregisterThread", ZDW_TRACE_PRIVATE);
  if (CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment()) {
    // Locks are released before the thread leaves the table.
    freeAllLocks();
    environment->deregisterThread(this);
    registered_ = 0;
  }
}

// A registered thread answers 0 even at depth 0, so its object can outlast its regions; an
// unregistered one answers 1 once its last region is popped, unless deletion has begun.
int CMRecoverableThread::canBeDeleted() const { return !registered_ && !beingDeleted_ && depth_ == 0; }

void CMRecoverableThread::prepareToDelete() {
  beingDeleted_ = 1;
  freeAllLocks();
  CMMutexHandle hold(stateMutex_);
  delete internalTrace_;
  // Cleared because the destructor deletes the same pointer again, and because later trace entries
  // and dumps test it for null.
  internalTrace_ = nullptr;
}

void CMRecoverableThread::pushRecoveryEnvironment(const char* unit, const char* function) {
  ZGT_TRACE_FUNCTION(kUnit, "CMRecoverableThread::pushRecoveryEnvironment", ZDW_TRACE_PRIVATE);
  CMMutexHandle hold(stateMutex_);
  // Holds depth_ <= entries(). With depth_ 1 and two elements held, the second is overwritten,
  // stale exception included, and depth_ becomes 2; a new element is allocated only when every
  // held one is in use.
  if (depth_ < recoveryStack_.entries()) {
    *static_cast<CMThreadRecoveryEnvironmentElement*>(recoveryStack_(depth_)) =
        CMThreadRecoveryEnvironmentElement(unit, function);
  } else {
    recoveryStack_.insert(new CMThreadRecoveryEnvironmentElement(unit, function));
  }
  ++depth_;
}

void CMRecoverableThread::popRecoveryEnvironment() {
  ZGT_TRACE_FUNCTION(kUnit, "CMRecoverableThread::popRecoveryEnvironment", ZDW_TRACE_PRIVATE);
  CMMutexHandle hold(stateMutex_);
  // Only the count drops. The element keeps its content until a push at the same depth overwrites
  // it.
  if (depth_ > 0) --depth_;
}

CMThreadRecoveryEnvironmentElement* CMRecoverableThread::getCurrentRecoveryElement() const {
  CMMutexHandle hold(stateMutex_);
  return depth_ == 0 ? nullptr : static_cast<CMThreadRecoveryEnvironmentElement*>(recoveryStack_(depth_ - 1));
}

void CMRecoverableThread::saveTraceEntry(const char* unit, const char* function, _ZDWInternalTraceType type,
                                         va_list arguments) {
  CMMutexHandle hold(stateMutex_);
  if (internalTrace_ != nullptr) internalTrace_->newTraceEntry(unit, function, type, arguments);
}

// Without a trace table the result is 0 and both strings are left as they were.
int CMRecoverableThread::getSourceFileAndFunctionName(RWCString& unit, RWCString& function, int depth) const {
  CMMutexHandle hold(stateMutex_);
  return internalTrace_ ? internalTrace_->getSourceFileAndFunctionName(unit, function, depth) : 0;
}

void CMRecoverableThread::printInternalTrace() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMRecoverableThread::printInternalTrace", ZDW_TRACE_PRIVATE);
  CMMutexHandle hold(stateMutex_);
  if (internalTrace_ == nullptr) return;
  ZGT_TRACE_LINE("   Internal Trace for thread id %lx follows", *getThreadId());
  internalTrace_->print();
}

void CMRecoverableThread::printStackDump() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMRecoverableThread::printStackDump", ZDW_TRACE_PRIVATE);
  CMMutexHandle hold(stateMutex_);
  if (internalTrace_ == nullptr) return;
  ZGT_TRACE_LINE("   Stack dump for thread id %lx follows", *getThreadId());
  internalTrace_->printStackDump();
}

// Lists the elements in use, innermost first, and leaves out popped ones. stateMutex_ is still
// held when printStackDump locks it again, so CMMutex must let its holder re-enter.
void CMRecoverableThread::diagDump() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMRecoverableThread::diagDump", ZDW_TRACE_PRIVATE);
  CMThread::diagDump();
  CMMutexHandle hold(stateMutex_);
  ZGT_TRACE_LINE("   Recovery stack follows");
  // The index is unsigned, so it runs from depth_ down to 1 and reads i - 1; a test for i >= 0
  // would never fail.
  for (unsigned i = depth_; i > 0; --i) {
    auto* element = static_cast<const CMThreadRecoveryEnvironmentElement*>(recoveryStack_(i - 1));
    ZGT_TRACE_LINE("%s %s", element->getUnit() ? element->getUnit() : "",
                   element->getFunction() ? element->getFunction() : "");
  }
  printStackDump();
}

// Two layers catch raises. The inner region takes those of the body and sets failed_; the outer
// PFM1_Protect takes what is raised outside that region and only writes a message. The result is
// returned in both cases, so a failed body is told by threadFailed().
int CMRecoverableThread::callThreadEP() {
  ZGT_TRACE_FUNCTION(kUnit, "CMRecoverableThread::callThreadEP", ZDW_TRACE_PRIVATE);
  zqlercm();
  int workArea1 = 0;
  int workArea2 = 0;
  PFM1_Protect(
      __FILE__, __LINE__,
      [&] {
        zqlerfdi(__FILE__, -1, &workArea1, &workArea2, 0, 0, 1, __LINE__, 0);
        CMProtectedRegion(kUnit, "CMRecoverableThread::callThreadEP", CMRegionAbsorbing,
                          [&] { CMThread::callThreadEP(); }, [&](const CMException&) { failed_ = 1; });
      },
      [&](int32_t) {
        zqltrerr(&RAS1__EPB_, __LINE__, "Program exception detected in configuration manager thread");
      });
  zqlerdm();
  return ZGT_TRACE_RESULT(getResult());
}

}  // namespace zgt
