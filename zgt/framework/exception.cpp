/*
 * Carries an error from where it is found to the protected region that handles it. A raise looks
 * up the current recovery element in the configuration environment, stores a copy of the exception
 * there and then raises the thread's frame, so the handler finds the details in the element. The
 * class library's error handler enters the same path; the termination handler only writes
 * diagnostics.
 */
#include "zgt/framework/exception.h"

#include "agf/pfm1.h"
#include "rw/factory.h"
#include "zgt/framework/environment.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/recoverable_thread.h"

namespace zgt {

RWDEFINE_COLLECTABLE(CMThreadRecoveryEnvironmentElement, CMThreadRecoveryEnvironmentElementID)

namespace {
constexpr const char* kUnit = "ZDWCCMEX";
}  // namespace

// Only the code comes from the right side and is taken as it is, package included. The other
// fields are cleared so that a reused object does not keep the recoverable mark or fault of its
// previous exception.
CMException& CMException::operator=(const CMReturnCode& code) {
  CMReturnCode::operator=(code);
  recoverable_ = 0;
  displayed_ = 0;
  fault_ = 0;
  return *this;
}

const char* CMException::getExceptionType() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMException::getExceptionType", ZDW_TRACE_MINOR);
  // The error number is just the low half, so 0x431776 (package 67) would otherwise pass for 6006.
  if (getPackageId() != kPackageId) return "Unknown Exception";
  switch (getErrorCode()) {
    case CM_PROGRAM_EXCEPTION: return "Program exception caught";
    case CM_DEADLOCK_AVERTED: return "Deadlock condition averted";
    case CM_OUT_OF_STORAGE: return "Ran out of main storage";
    case CM_CLASS_LIBRARY_ERROR: return "Rogue Wave ran out of main storage";
    default: return "Unknown Exception";
  }
}

void CMException::logExceptionMessage(const CM_Log*) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMException::logExceptionMessage", ZDW_TRACE_PUBLIC);
  displayed_ = 1;
}

void CMThreadRecoveryEnvironmentElement::throwException(const CMException& exception) {
  ZGT_TRACE_FUNCTION(kUnit, "CMThreadRecoveryEnvironmentElement::throwException", ZDW_TRACE_PUBLIC);
  if (ZGT_TRACE_FLAGS() & RAS1_STATE) {
    ZGT_TRACE_LINE("Exception %i thrown.  Recoverable = %i", static_cast<int>(static_cast<unsigned>(exception)),
                   exception.isRecoverable());
  }
  // Must come before the raise, which does not return. A copy is needed because the argument may
  // be a temporary in a frame that the raise ends, as in ZDWRWErrorHandler.
  setException(exception);
  PFM1__Raise(PFM1_Thread(), 0);
}

void CMRaise(const CMException& exception) {
  CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment();
  if (environment == nullptr) return;
  if (CMThreadRecoveryEnvironmentElement* element = environment->getCurrentRecoveryElement()) {
    element->throwException(exception);
  }
}

void ZDWRWErrorHandler(const RWxmsg&) {
  ZGT_TRACE_FUNCTION(kUnit, "ZDWRWErrorHandler", ZDW_TRACE_PUBLIC);
  CMRaise(CMException(CM_CLASS_LIBRARY_ERROR, 1, 0));
}

void ZDWTerminateHandler() {
  ZGT_TRACE_FUNCTION(kUnit, "ZDWTerminateHandler", ZDW_TRACE_PUBLIC);
  CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment();
  if (environment == nullptr) return;
  ZGT_TRACE_LINE("ZDW Termination Handler entered");
  if (environment->isInternalTraceEnabled()) {
    if (CMRecoverableThread* thread = CMConfigEnvironment::getActiveThread()) thread->printInternalTrace();
  }
  // Does not depend on the internal trace: the dump is made even when no trace was printed.
  if (CMConfigEnvironment::isErrorRecoveryEnabled()) environment->diagDump();
}

}  // namespace zgt
