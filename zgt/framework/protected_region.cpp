/*
 * Connects the region template to the recovery elements kept by the environment, and settles which
 * exception a region reports after a raise.
 */
#include "zgt/framework/protected_region.h"

#include "zgt/framework/environment.h"

namespace zgt::region_detail {

void enter(const char* unit, const char* function) { CMConfigEnvironment::setRecoveryEnvironment(unit, function); }

void leave() { CMConfigEnvironment::deleteRecoveryEnvironment(); }

CMException handle(const char* unit, const char* function, int32_t raiseCode) {
  CMException caught;
  CMConfigEnvironment* environment = CMConfigEnvironment::getConfigEnvironment();
  CMThreadRecoveryEnvironmentElement* element =
      environment ? environment->getCurrentRecoveryElement() : nullptr;
  if (element != nullptr) {
    // A nonzero code comes from a foreign raise and replaces whatever the element holds; with
    // zero, the exception already stored there counts.
    if (raiseCode != 0) {
      element->setException(CMException(CM_PROGRAM_EXCEPTION, 0, static_cast<unsigned long>(raiseCode)));
    }
    environment->displayException(unit, function);
    // Copied before the pop below, which can end the thread object that owns the element.
    caught = *element->getCurrentException();
    if (!caught.isRecoverable()) {
      CMReturnCode quiesce(CM_QUIESCE);
      environment->startQuiesce(quiesce);
    }
  }
  CMConfigEnvironment::deleteRecoveryEnvironment();
  return caught;
}

void propagate(const CMException& exception) { CMRaise(CMException(exception)); }

}  // namespace zgt::region_detail
