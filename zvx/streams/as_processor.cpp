/*
 * Reads the accounting queue and turns its messages into records. CollectData gets the messages
 * into one reused message object, makes a PCFMessage of each and checks that it has a usable start
 * time; Collect then picks the record type by command, lets the record parse the message and hands
 * it to the container. The base class holds the reading and the derived class the queue name and
 * the record types, so tests can call Collect without a connection.
 */
#include "zvx/streams/as_processor.h"

#include "zvx/model/vx_manager_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/signals.h"
#include "zvx/runtime/trace.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_options.h"
#include "zvx/streams/accounting_container.h"
#include "zvx/streams/event_queues.h"
#include "zvx/streams/queue_reader.h"
#include "zvx/streams/queue_accounting.h"
#include "zvx/streams/vxi_accounting.h"

namespace zvx {

namespace {

TracePoint kCollect = RAS1_POINT("zvxacct", "AGFAccountingProcessor::Collect");

constexpr const char* kAccountingQueue = "SYSTEM.ADMIN.ACCOUNTING.QUEUE";
constexpr long kMessageSize = 1024;
constexpr long kGetOptions = VXGMO_NO_SYNCPOINT | VXGMO_FAIL_IF_QUIESCING;  // 8196
constexpr long kNoWait = -1;
constexpr int kCommandLevelNoConvert = 110;
constexpr int kVXIAccounting = 167;
constexpr int kQueueAccounting = 168;

MAGFExceptionHandler& errors() { return *MAGFExceptionHandler::Get(); }

}  // namespace

// The base class is given the queue and open options first. Both times start at construction, so
// the wait before a failed open is tried again runs from here.
AGFAccountStatisticsBaseProcessor::AGFAccountStatisticsBaseProcessor(VXInterface* connection, const char* queueName,
                                                                     const char* copyQueueName, long options,
                                                                     VXManagerResource* owner)
    : VXCopyQueue(connection, queueName, copyQueueName, options, nullptr, nullptr, nullptr),
      resource(owner),
      openOptions(static_cast<int32_t>(options)),
      lastOpenTry(ReaderNow()),
      lastGet(ReaderNow()) {
  message = new VXMessage(kMessageSize);
  if (message == nullptr) errors().TerminateOnNew("VXMessage");
}

AGFAccountStatisticsBaseProcessor::~AGFAccountStatisticsBaseProcessor() { delete message; }

int AGFAccountStatisticsBaseProcessor::CollectData() {
  int result = 0;
  // This may also open the queue again after an earlier failure, in which case reading goes on in
  // the same call.
  if (!ReaderMayGet(*this, retryAllowed, lastOpenTry, lastGet, kReaderRetrySeconds)) return 0;

  VXGetMessageOptions options(kGetOptions, kNoWait);
  // Browsing leaves the messages on the queue, so each get must move on to the next one; otherwise
  // the same message would be collected again.
  if (openOptions & VXOO_BROWSE) options.AddOptions(VXGMO_BROWSE_NEXT);
  if (resource == nullptr || resource->GetCommandLevel() != kCommandLevelNoConvert)
    options.AddOptions(VXGMO_CONVERT);
  // A quiescing agent's get returns at once without a message or an error:
  // the loop ends then, instead of handing on the last message again and again.
  // A message handed out is collected also when a stop came while it was got:
  // taken off the queue, it would otherwise be lost.
  while (!IsQuiescing()) {
    if (GetAny(options, *message)) {
      auto* pcf = new PCFMessage(*message);
      if (pcf == nullptr) {
        errors().TerminateOnNew("VXMessage");
        return result;
      }
      if (getStartDateTime(pcf, currentStart)) Collect(pcf);
      delete pcf;
      // Set also for a message dropped for lack of a start: the result says that something was
      // read, not that a record was kept.
      result = 1;
    }
    lastGet = ReaderNow();
  }
  EndReaderGets();
  return result;
}

// Returns 0 when either the date (2711) or the time (2712) is missing or cannot be converted, and
// the caller then drops the message.
int AGFAccountStatisticsBaseProcessor::getStartDateTime(PCFMessage* pcf, time_t& start) {
  if (pcf == nullptr) return 0;
  PCFMessageIterator date(pcf);
  PCFMessageIterator time(pcf);
  if (!pcf->FindStruc(kPCFString, 2711, &date) || !pcf->FindStruc(kPCFString, 2712, &time)) return 0;
  // The texts are copied within their lengths: nothing in the message terminates them.
  char dateText[13] = {};
  char timeText[9] = {};
  AGFASInfoBase::PCFCopyString(dateText, sizeof dateText, date);
  AGFASInfoBase::PCFCopyString(timeText, sizeof timeText, time);
  return AGFASInfoBase::ConvertDateTime(start, dateText, timeText);
}

AGFAccountingProcessor::AGFAccountingProcessor(VXInterface* connection, long openOptions, VXManagerResource* resource,
                                               AGFAccountingContainer* target)
    : AGFAccountStatisticsBaseProcessor(connection, kAccountingQueue, "", openOptions, resource), container(target) {}

// The record is filled before the container gets it. It is not deleted here, because the container
// keeps the pointer.
void AGFAccountingProcessor::Collect(PCFMessage* pcf) {
  if (pcf == nullptr) return;
  switch (pcf->Command()) {
    case kVXIAccounting: {
      auto* record = new AGFVXIAccounting();
      record->parsePCF(pcf);
      container->appendVXIAccounting(record);
      return;
    }
    case kQueueAccounting: {
      auto* record = new AGFQueueAccounting();
      record->parsePCF(pcf);
      container->appendQueueAccounting(record);
      return;
    }
  }
  // Another command, such as 166, leaves only this trace entry. On a removing read its message is
  // already off the queue.
  TracePrintf(kCollect, RAS1_DETAIL, "Unexpected accounting command %d ignored\n", pcf->Command());
}

}  // namespace zvx
