#include "zvx/agent/start_check.h"

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/signals.h"

namespace zvx {

StartCheck CheckStartedThreads(MAGFExceptionHandler& errors) {
  if (errors.IsOK() || errors.IsOKShutdown()) return StartCheck::kWaitForInitiation;
  if (StopUnderWay()) return StartCheck::kStopAsked;
  // Removing another thread's error here would also take it from under that
  // thread, which handles and removes it itself a moment later.
  if (!errors.RegisteredHere()) return StartCheck::kWaitForInitiation;
  return StartCheck::kFailed;
}

}  // namespace zvx
