// The protected region of the configuration agent, written once. Every region
// of the agent runs through CMProtectedRegion:
//
//   CMProtectedRegion(unit, "CMThread::start", CMRegionPropagating,
//                     [&] { body(); },
//                     [&](const CMException& ex) { ownRecovery(ex); });
//
// Entry pushes a recovery element for the region on the calling thread's
// recoverable-thread object (made on demand); a normal end pops it. A raise
// in the body (an exception thrown through the element, or any other C++
// exception, which counts as a program check: 6006) ends the body; then the
// handler shows the exception once, has the environment quiesce with 6712 when
// it is not recoverable, pops the element, runs the function's own recovery
// and, for a propagating region, raises the same exception through the
// enclosing region's element. Thread cancellation unwinds through the region
// and pops its element on the way.
#pragma once

#include <cstdint>
#include <utility>

#include "agf/pfm1.h"
#include "zgt/framework/exception.h"

namespace zgt {

enum CMRegionKind { CMRegionAbsorbing = 0, CMRegionPropagating = 1 };

namespace region_detail {

void enter(const char* unit, const char* function);
void leave();
// Handler steps 1 to 4: the exception the region caught.
CMException handle(const char* unit, const char* function, int32_t raiseCode);
// Step 6 of a propagating region.
void propagate(const CMException& exception);

// Pops the region's element when something other than a raise (a thread
// cancellation) unwinds through the region.
class Unwinding {
 public:
  ~Unwinding() {
    if (pushed) leave();
  }
  bool pushed = false;
};

inline void noRecovery(const CMException&) {}

}  // namespace region_detail

// Returns true when the body ended normally, false after a raise.
template <class Body, class Recovery = void (*)(const CMException&)>
bool CMProtectedRegion(const char* unit, const char* function, CMRegionKind kind, Body&& body,
                       Recovery&& recovery = region_detail::noRecovery) {
  region_detail::Unwinding unwinding;
  CMException caught;
  bool ended = PFM1_Protect(
      __FILE__, __LINE__,
      [&] {
        region_detail::enter(unit, function);
        unwinding.pushed = true;
        std::forward<Body>(body)();
        unwinding.pushed = false;
        region_detail::leave();
      },
      [&](int32_t raiseCode) {
        // A raise before the element was pushed belongs to no element of
        // this region: the handler only takes the code.
        if (unwinding.pushed) {
          unwinding.pushed = false;
          caught = region_detail::handle(unit, function, raiseCode);
        } else if (raiseCode != 0) {
          caught = CMException(CM_PROGRAM_EXCEPTION, 0, static_cast<unsigned long>(raiseCode));
        }
      });
  if (ended) return true;
  std::forward<Recovery>(recovery)(caught);
  if (kind == CMRegionPropagating) region_detail::propagate(caught);
  return false;
}

}  // namespace zgt
