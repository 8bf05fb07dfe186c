/*
 * Runs a get loop that reads messages into one reused buffer and offers each to processors kept in
 * deadline order. Registering a processor stamps its deadline and then inserts it, which lets the
 * loop wait just until the nearest one. Gets report failure through the exception handler, not a
 * return value, so the loop classifies the registered error after each get. Expired processors are
 * timed out and deleted when a get comes back empty.
 */
#include "zvx/model/queue_message_server.h"


#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/signals.h"
#include "zvx/runtime/trace.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_options.h"

namespace zvx {

namespace {
TracePoint kServerTrace = RAS1_POINT("zvxcmdsv", "QueueMessageServer::ProcessMessages");

constexpr int kDefaultTimeout = 60;
constexpr long kOpenExclusiveInput = 4 + 8192;
constexpr long kGetWaiting = 1 + 4 + 8192;
constexpr long kGetNoWait = 4 + 8192;
constexpr long kLongestWait = 30000;
constexpr long kMessageBufferSize = 1024;
constexpr long kNoMessageAvailable = 2033;
// A longer wait for replies is taken in slices of this length, so that a
// stopping agent leaves it within a second instead of waiting it out.
constexpr long kStopSliceMs = 1000;

// Returned by reference from FindNextTimeout, so it has to outlive the call.
const RWTime kNoDeadline(0UL);

bool isNoMessage(MAGFExceptionHandler* errors) {
  MAGFException* error = errors->GetCurExp();
  return error != nullptr && error->GetCC() == 2 && error->GetRC() == kNoMessageAvailable;
}
}  // namespace

QueueMessageProcessor::QueueMessageProcessor(int timeout) : timeout_(timeout == 0 ? kDefaultTimeout : timeout) {}

QueueMessageProcessor::~QueueMessageProcessor() = default;

// Consuming by default ends the offer at the first processor that accepts; an override returning 0
// lets later ones see the same message.
int QueueMessageProcessor::MessageHandled(const VXMessage&) { return 1; }

int QueueMessageProcessor::TestTimeout() {
  if (deadline_.seconds() == 0 || deadline_ > RWTime::now()) return 0;
  TimeoutProcessing();
  return 1;
}

void QueueMessageProcessor::TimeoutProcessing() {
  VXShutdown timedOut(0, 0, nullptr, kOpTimeout);
  MAGFExceptionHandler::Get()->Create(timedOut);
}

void QueueMessageProcessor::SetProcessorTimeout() {
  deadline_ = timeout_ != 0 ? RWTime::now() : kNoDeadline;
  if (timeout_ != 0) deadline_ += static_cast<unsigned long>(timeout_);
}

QueueMessageProcessorQueue::~QueueMessageProcessorQueue() { clearAndDestroy(); }

QueueMessageProcessorQueue& QueueMessageProcessorQueue::operator<<(QueueMessageProcessor* processor) {
  // The deadline must be set before the insert, which sorts by it; changing it on a listed
  // processor would break the order FindNextTimeout relies on.
  processor->SetProcessorTimeout();
  insert(processor);
  return *this;
}

int QueueMessageProcessorQueue::Process(VXMessage& message) {
  size_t i = 0;
  while (i < entries()) {
    QueueMessageProcessor* processor = (*this)(i);
    if (!processor->OKToProcess(message)) {
      ++i;
      continue;
    }
    // Asked before Process, since the Purge below may delete the processor. After a Purge the
    // index stays put because the next processor has moved into it: with index 1 of 3 removed, the
    // former 2 is now 1.
    int consumed = processor->MessageHandled(message);
    if (processor->Process(message))
      Purge(static_cast<unsigned>(i));
    else
      ++i;
    if (consumed) return 1;
  }
  return 0;
}

int QueueMessageProcessorQueue::TestTimeout() {
  int any = 0;
  size_t i = 0;
  while (i < entries()) {
    if ((*this)(i)->TestTimeout()) {
      Purge(static_cast<unsigned>(i));
      any = 1;
    } else {
      ++i;
    }
  }
  return any;
}

const RWTime& QueueMessageProcessorQueue::FindNextTimeout() const {
  // Unset deadlines are the zero time and sort to the front, so the first set one is also the
  // nearest.
  for (size_t i = 0; i < entries(); ++i)
    if ((*this)(i)->Deadline().seconds() != 0) return (*this)(i)->Deadline();
  return kNoDeadline;
}

int QueueMessageProcessorQueue::Purge(unsigned index) {
  if (index >= entries()) return 0;
  delete removeAt(index);
  return 1;
}

QueueMessageServer::QueueMessageServer(const char* queueName, VXInterface* connection, const char* modelQueue)
    : VXOpenQueue(connection, queueName, kOpenExclusiveInput, modelQueue, nullptr, nullptr),
      received_(kMessageBufferSize) {}

QueueMessageServer::~QueueMessageServer() = default;

long QueueMessageServer::WaitInterval(const RWTime& nextDeadline, const RWTime& now) {
  if (nextDeadline.seconds() == 0) return kLongestWait;
  // Signed arithmetic lets a past deadline come out negative. 5 seconds ahead gives 5000, 45 is
  // capped to 30000, and a deadline already reached gives 1, so that an empty get soon leads to
  // the time-out test.
  long long milliseconds =
      (static_cast<long long>(nextDeadline.seconds()) - static_cast<long long>(now.seconds())) * 1000;
  if (milliseconds <= 0) return 1;
  return milliseconds > kLongestWait ? kLongestWait : static_cast<long>(milliseconds);
}

void QueueMessageServer::getNext(VXGetMessageOptions& options, bool waiting) {
  received_.CopyDescriptor(MessageDescriptor());
  received_.SetDataLength(0);
  received_.ClearHeaders();
  received_.ClearUserData();
  // Waiting threads (the table collectors) have the lock while the get waits;
  // the replies are still handed on one by one, in order, under it.
  AGFVXManagerResource* resource = waiting ? pAGFVXManagerResource : nullptr;
  // The count of levels given up is kept so that the same number is taken back. Meanwhile other
  // threads can change what the lock guards, so nothing read earlier may be assumed after a
  // waiting get.
  const uint32_t levels = resource != nullptr ? resource->ResourceLock.releaseExclusiveLevels() : 0;
  if (levels != 0) TracePrintf(kServerTrace, kTraceFlow, "Data collection breaks out.\n");
  const long wait = options.GetWaitInterval();
  if (!waiting || wait <= kStopSliceMs) {
    GetAny(options, received_);
  } else {
    MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
    // A wait of 2500 runs as slices of 1000, 1000 and 500.
    for (long left = wait;;) {
      const long slice = left < kStopSliceMs ? left : kStopSliceMs;
      options.SetWaitInterval(slice);
      GetAny(options, received_);
      left -= slice;
      // A slice without a message is no answer yet: the wait goes on unless
      // it is over or the agent stops.
      if (left <= 0 || !isNoMessage(errors) || errors->IsShutdown() || ExternalSignal.load() != 0) break;
      // Clears the finished slice's error before the next get; the last slice's stays registered
      // for ProcessMessages to classify.
      errors->Remove();
    }
    options.SetWaitInterval(wait);
  }
  if (levels != 0) {
    resource->ResourceLock.regainExclusiveLevels(levels);
    TracePrintf(kServerTrace, kTraceFlow, "Data collection continues.\n");
  }
}

void QueueMessageServer::ProcessMessages(int wait, QueueMessageProcessorQueue* primary,
                                         QueueMessageProcessorQueue* secondary) {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  VXGetMessageOptions options(kGetWaiting, 0);
  for (;;) {
    if (primary->entries() == 0) return;
    // A stopping agent reads no more replies.
    if (errors->IsShutdown()) return;
    if (wait) {
      options.SetOptions(kGetWaiting);
      options.SetWaitInterval(WaitInterval(primary->FindNextTimeout(), RWTime::now()));
    } else {
      options.SetOptions(kGetNoWait);
    }
    getNext(options, wait != 0);

    int errorClass = errors->GetExpType();
    if (errorClass == ExpNone) {
      if (!primary->Process(received_) && secondary != nullptr) secondary->Process(received_);
      // Tested after the hand-over, so a message already read is still processed.
      if (IsQuiescing()) return;
      continue;
    }
    // Running out of messages is no failure, so the error is dropped. Even with wait 0, expired
    // processors are purged before the return.
    if ((errorClass == ExpQueue || errorClass == ExpVX) && isNoMessage(errors)) {
      errors->Remove();
      primary->TestTimeout();
      if (!wait) return;
      continue;
    }
    if (errorClass == ExpQueue || errorClass == ExpVX) errors->HandleAndKeep(0);
    return;
  }
}

}  // namespace zvx
