/*
 * Guards a reader's get loop on both sides: ReaderMayGet decides beforehand whether a get may run
 * now, and EndReaderGets settles the exception left in the handler that both share.
 */
#include "zvx/streams/queue_reader.h"

#include "clock/clock.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/event_queues.h"

namespace zvx {

namespace {

constexpr long kReasonNoMessage = 2033;

MAGFExceptionHandler& errors() { return *MAGFExceptionHandler::Get(); }

}  // namespace

int64_t ReaderNow() { return static_cast<int64_t>(agf::nowSeconds()); }

bool ReaderMayGet(VXCopyQueue& queue, int32_t& retryAllowed, int64_t& lastOpenTry, int64_t lastGet,
                  int64_t retrySeconds) {
  if (queue.VXOpenError()) {
    // The comparison is strict: with retrySeconds 60 and a last try at 1000, second 1060 is still
    // refused and 1061 tries.
    if (retryAllowed == 0 || ReaderNow() - lastOpenTry <= retrySeconds) return false;
    retryAllowed = queue.RetryOpen(retry_reasons);
    lastOpenTry = ReaderNow();
    if (queue.VXOpenError()) {
      if (errors().GetExpType() == ExpQueue) errors().HandleAndRemove(0);
      return false;
    }
  }
  // After a failed copy, second lastGet + retrySeconds itself already allows a get.
  return !(queue.VXCopyError() && ReaderNow() - lastGet < retrySeconds);
}

void EndReaderGets() {
  const int type = errors().GetExpType();
  MAGFException* error = errors().GetCurExp();
  if (type == ExpQueue && error != nullptr && error->GetCC() == VXCC_FAILED && error->GetRC() == kReasonNoMessage) {
    errors().Remove();
  } else if (type == ExpQueue || type == ExpVX) {
    errors().HandleAndRemove(0);
  }
}

}  // namespace zvx
