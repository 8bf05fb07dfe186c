/*
 * Gets messages from the event queues and hands each event on. AGFEventQueueSet::Collect calls the
 * readers in the order they were built. GetEvents gets into one reused buffer, makes a PCFMessage
 * of it, checks that it is an event and passes it to the queue statistics, the cycle's list and
 * the pushed-event dispatcher, in that order. The readers share the global exception handler, the
 * manager summary and the monitored resource.
 */
#include "zvx/streams/event_queues.h"

#include <algorithm>
#include <cstring>

#include "zvx/access/get_manager.h"
#include "zvx/access/hex_format.h"
#include "zvx/access/manager_summary.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/signals.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_options.h"
#include "zvx/streams/event_walk.h"
#include "zvx/streams/pure_events.h"
#include "zvx/streams/queue_reader.h"

namespace zvx {

// 2042, a queue held by another, is listed and so tried again; 2085, a missing queue, is not. The
// 0 must stay last.
long retry_reasons[] = {2042, 2192, 2102, 2071, 0};

namespace {

constexpr long kEventMessageSize = 1024;
// Without a syncpoint a removing get takes the message off the queue for good, so an event dropped
// after it cannot be read again.
constexpr long kGetOptions = VXGMO_NO_SYNCPOINT | VXGMO_FAIL_IF_QUIESCING;  // 8196
constexpr long kNoWait = -1;
constexpr int kCommandLevelNoConvert = 110;
constexpr int kMsgInvalidEvent = 106;
constexpr int kDumpedDataMax = 500;

MAGFExceptionHandler& errors() { return *MAGFExceptionHandler::Get(); }

bool isStatisticsEvent(int reason) { return reason == 2053 || (reason >= 2224 && reason <= 2227); }

}  // namespace

void ApplyEventStatistics(AGFVXManagerResource& resource, PCFMessage* event) {
  if (!isStatisticsEvent(event->Reason())) return;
  // Stays blank when the event names no queue manager, and such an event then fails the comparison
  // with a real name below.
  char qmgr[48];
  std::memset(qmgr, ' ', sizeof qmgr);
  // The queue name blank padded to 48, as the queue resources' keys begin.
  char queue[49] = {};
  bool haveQueue = false;
  WalkParameters(event, [&](PCFMessageIterator& p) {
    if (p.Type() != kPCFString || p.Strings() == nullptr) return;
    // Negative lengths become 0 before they can turn into a huge size_t, and 48 is the most either
    // buffer takes.
    const size_t length = std::min(static_cast<size_t>(std::max(0, p.StringLength())), size_t{48});
    if (p.Parameter() == 2015) {
      std::memset(qmgr, ' ', sizeof qmgr);
      std::memcpy(qmgr, p.Strings(), length);
    } else if (p.Parameter() == 2016 || (p.Parameter() == 2002 && !haveQueue)) {
      // 2016 replaces an earlier 2002, while 2002 counts only if no name was found yet. The blanks
      // also remove the tail of a longer earlier name, and the 49th byte stays NUL.
      std::memset(queue, ' ', 48);
      std::memcpy(queue, p.Strings(), length);
      haveQueue = true;
    }
  });
  // Decided only after the whole walk, as the queue manager's name may follow the queue's.
  if (!haveQueue || std::memcmp(qmgr, ZVX_ManagerSummary().GetQMgrName(), sizeof qmgr) != 0) return;
  MonitoredResource* found = resource.Queues.Find(queue, 48, 0);
  // The cast gives null both when no queue was found and when the resource is of another type.
  if (auto* target = dynamic_cast<QueueResource*>(found)) target->ApplyQueueStatistics(event);
}

// The retry clock starts at construction, so a failed open is first tried again a full
// kEventRetrySeconds later.
AGFEventQueue::AGFEventQueue(VXInterface* connection, const char* inputName, const char* copyName, long options)
    : VXCopyQueue(connection, inputName, copyName, options, nullptr, nullptr, nullptr),
      openOptions(static_cast<int32_t>(options)),
      lastOpenRetry(ReaderNow()) {
  eventMessage = new VXMessage(kEventMessageSize);
  if (eventMessage == nullptr) errors().TerminateOnNew("VXMessage");
}

AGFEventQueue::~AGFEventQueue() { delete eventMessage; }

int AGFEventQueue::GetEvents() {
  if (!ReaderMayGet(*this, retryOpen, lastOpenRetry, lastGet, kEventRetrySeconds)) return 0;

  VXGetMessageOptions options(kGetOptions, kNoWait);
  if (openOptions & VXOO_BROWSE) options.AddOptions(VXGMO_BROWSE_NEXT);
  ZVX_GetManager_Data& summary = ZVX_ManagerSummary();
  if (summary.cmdlevel != kCommandLevelNoConvert) options.AddOptions(VXGMO_CONVERT);

  AGFVXManagerResource* resource = pAGFVXManagerResource;
  int result = 0;
  // A quiescing agent's get returns at once without a message or an error:
  // the loop ends then, instead of handing on the last message again and again.
  // A message handed out is passed on also when a stop came while it was got:
  // taken off the queue, it would otherwise be lost.
  while (!IsQuiescing()) {
    if (GetAny(options, *eventMessage)) {
      // Each event needs its own object: the next get reuses eventMessage while the list still
      // holds this one.
      auto* event = new PCFMessage(*eventMessage);
      if (event == nullptr) {
        errors().TerminateOnNew("VXMessage");
        return result;
      }
      // Sequence number 2 is accepted only for reason 2368, and only with data behind the header.
      if (!event->IsPCFEventMessage() && !(event->Type() == 7 && event->Reason() == 2368 &&
                                            event->SequenceNumber() == 2 && event->DataLength() > kPCFHeaderLength)) {
        Logger->LogMessage(kMsgInvalidEvent);
        SnapHex(reinterpret_cast<const unsigned char*>(&eventMessage->GetMessageDescriptor()),
                static_cast<int>(sizeof(VXMD)), "Contents of VXMD follow");
        SnapHex(eventMessage->Address(),
                static_cast<int>(std::min<long>({eventMessage->DataLength(), eventMessage->Size(), kDumpedDataMax})),
                "Contents of message follow");
        delete event;
        // Returns 0 even if earlier events were passed on. Those stay in the list, and messages
        // behind the bad one wait for the next call.
        return 0;
      }
      if (resource != nullptr) {
        ApplyEventStatistics(*resource, event);
        // The list keeps the event from here on. Without a resource no list holds it, so it is
        // deleted below, after the dispatcher has used it.
        resource->EventMessages.list.append(event);
      }
      if (pZVX_PureEvents != nullptr)
        pZVX_PureEvents->ProcessEvent(event, summary.GetQMgrName(), summary.GetHostName(), summary.GetPlatform());
      if (resource == nullptr) delete event;
      result = 1;
    }
    lastGet = ReaderNow();
  }
  EndReaderGets();
  return result;
}

AGFEventQueueSet::AGFEventQueueSet(VXInterface* connection, long openOptions) {
  readers.reserve(64);
  AGFVXManagerResource* resource = pAGFVXManagerResource;
  // Without a monitored resource the set stays empty and Collect does nothing.
  if (resource == nullptr) return;
  const char* queues[4][2] = {
      {resource->GetInQMgrEventQueue(), resource->GetOutQMgrEventQueue()},
      {resource->GetInPerfEventQueue(), resource->GetOutPerfEventQueue()},
      {resource->GetInChannelEventQueue(), resource->GetOutChannelEventQueue()},
      {resource->GetInLoggerEventQueue(), resource->GetOutLoggerEventQueue()},
  };
  for (const auto& [input, copy] : queues) {
    auto* reader = new AGFEventQueue(connection, input, copy, openOptions);
    if (reader == nullptr) {
      errors().TerminateOnNew("AGFEventQueue");
      return;
    }
    const int type = errors().GetExpType();
    // Queue and VX errors from the open are cleared and the reader is kept, because GetEvents can
    // retry the open. An error that remains drops this reader and ends the set with those built
    // before it.
    if (type == ExpQueue || type == ExpVX) errors().HandleAndRemove(0);
    if (!errors().IsOK()) {
      delete reader;
      return;
    }
    readers.push_back(reader);
  }
}

AGFEventQueueSet::~AGFEventQueueSet() {
  for (AGFEventQueue* reader : readers) delete reader;
  readers.clear();
}

void AGFEventQueueSet::Collect() {
  // Results are ignored, so a reader that returns 0 does not keep the next ones from being read.
  for (AGFEventQueue* reader : readers) reader->GetEvents();
}

}  // namespace zvx
