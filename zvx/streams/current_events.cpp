/*
 * Keeps the list of open events in step with the event messages of a queue manager.
 * MaintainCurrentEvents opens an event together with the reset type that will close it, or closes
 * the events that a message resets. Queue full events are also checked by ProcessQNotFullEvents,
 * which judges the queue by its last sample or by a direct inquiry. For a queue that is no longer
 * full it raises a not-full event and submits an AlterQMaxDepthEvent command, whose reply handling
 * then closes the open event. The list owns its events, and each event owns a copy of its message.
 */
#include "zvx/streams/current_events.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "agf/agf.h"
#include "rw/rwtime.h"
#include "rw/tpdlist.h"
#include "zvx/access/manager_summary.h"
#include "zvx/model/display_commands.h"
#include "zvx/model/monitored_resource.h"
#include "zvx/model/sample.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/pcf_message_queue.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/streams/pure_events.h"

namespace zvx {

namespace {

// Reasons that open an event and reasons that close one. An opened event stores its closing reason
// as reset type: 2224 waits for 2225, for example. Queue full (2053) has no partner here and waits
// for kQueueNotFullReason.
constexpr long kQueueFull = 2053;
constexpr long kDepthHigh = 2224;
constexpr long kDepthLow = 2225;
constexpr long kServiceHigh = 2226;
constexpr long kServiceOK = 2227;
constexpr long kChannelStopped = 2283;
constexpr long kChannelStarted = 2282;
constexpr long kChannelNotActivated = 2296;
constexpr long kChannelActivated = 2295;
constexpr long kBridgeStopped = 2126;
constexpr long kBridgeStarted = 2125;

constexpr long kQualifierStoppedByUser = 7;
constexpr int kChangeQueue = 8;
constexpr long kParmQMgrName = 2015;
constexpr long kParmQueueName = 2016;
constexpr long kParmQueueType = 20;
constexpr long kParmQueueFullEvent = 42;
constexpr long kParmCurrentDepth = 3;
constexpr long kParmMaxDepth = 15;
constexpr long kParmBaseQueueName = 2002;
constexpr long kQueueTypeLocal = 1;
constexpr long kQueueTypeAlias = 3;
constexpr int kNameWidth = 48;
// The reply time-out of the re-enabling command, in seconds: a silent command
// server must not hold the collection thread for long.
constexpr int kAlterTimeout = 60;

constexpr long kReasonSelectorNotForType = 2068;
constexpr long kReasonQueueDeleted = 2052;
constexpr long kReasonUnknownObject = 2085;
constexpr long kCompletionWarning = 1;
constexpr long kCompletionFailed = 2;
// inquireLocked: the queue is an alias, to be judged by its base queue.
constexpr int kFollowBase = 2;

MAGFExceptionHandler& errors() { return *MAGFExceptionHandler::Get(); }

}  // namespace

// ---- AGFCurEvent ----

AGFCurEvent::AGFCurEvent(const char* id, long eventType, long resetType, PCFMessage* message,
                         const AGFEventData& data)
    : eventData_(data, eventType), resetType_(static_cast<int32_t>(resetType)), message_(new PCFMessage(*message)) {
  if (message_ == nullptr) errors().TerminateOnNew("PCFMessage");
  // A longer id is cut to the field and still terminated.
  std::snprintf(id_, sizeof id_, "%s", id);
}

AGFCurEvent::~AGFCurEvent() { delete message_; }

// The list holds plain pointers, so the events still open are deleted here.
AGFCurEventQueue::~AGFCurEventQueue() {
  for (AGFCurEvent* event : list) delete event;
}

// ---- CurrentEventProcessor ----

CurrentEventProcessor::CurrentEventProcessor(VXInterface* connection, PCFMessageQueue* eventMessages,
                                             MonitoredResourceQueue* queues, ZVX_GetManager_Data* summary,
                                             SystemCommandServer* server)
    : connection_(connection), eventMessages_(eventMessages), queues_(queues), summary_(summary), server_(server) {}

// Positions outside the list give null, which callers can meet when events were closed after they
// took the count.
AGFCurEvent* CurrentEventProcessor::GetCurEvent(int position) const {
  if (position < 0 || static_cast<size_t>(position) >= events_.list.size()) return nullptr;
  return events_.list[static_cast<size_t>(position)];
}

// The messages are handled in list order, so a closing message affects only events opened before
// it. The queue itself is not emptied here; handling the same message twice would open its event
// twice.
void CurrentEventProcessor::MaintainCurrentEvents() {
  if (eventMessages_ == nullptr) return;
  RWTPtrDlistIterator<PCFMessage> next(eventMessages_->list);
  while (PCFMessage* message = next()) {
    // Must come before the switch: the closing calls, skipChannelStopped and AddCurrentEvent all
    // work on the data of the current message in scratch_.
    scratch_.Populate(message);
    switch (message->Reason()) {
      case kQueueFull:
        AddCurrentEvent(kQueueFull, kQueueNotFullReason, message);
        break;
      case kDepthHigh:
        AddCurrentEvent(kDepthHigh, kDepthLow, message);
        break;
      case kDepthLow:
        // A low depth ends two conditions at once, so it closes the queue's full events as well as
        // its depth high events.
        DeleteCurrentEvent(kQueueNotFullReason, scratch_);
        DeleteCurrentEvent(kDepthLow, scratch_);
        break;
      case kServiceHigh:
        AddCurrentEvent(kServiceHigh, kServiceOK, message);
        break;
      case kServiceOK:
        DeleteCurrentEvent(kServiceOK, scratch_);
        break;
      case kChannelStopped:
        if (!skipChannelStopped(message)) AddCurrentEvent(kChannelStopped, kChannelStarted, message);
        break;
      case kChannelStarted:
        DeleteCurrentEvent(kChannelStarted, scratch_);
        break;
      case kChannelNotActivated:
        AddCurrentEvent(kChannelNotActivated, kChannelActivated, message);
        break;
      case kChannelActivated:
        DeleteCurrentEvent(kChannelActivated, scratch_);
        break;
      case kBridgeStopped:
        AddCurrentEvent(kBridgeStopped, kBridgeStarted, message);
        break;
      case kBridgeStarted:
        DeleteCurrentEvent(kBridgeStarted, scratch_);
        break;
      default:
        break;
    }
  }
}

// A channel stopped by the user is always opened; any other stop is skipped
// when it is already open or when its error identifier ends in 9514 or 9519.
bool CurrentEventProcessor::skipChannelStopped(PCFMessage* message) const {
  // Tested first, so a stop by the user opens an event even if an identical one is in the list.
  if (scratch_.GetReasonQualifier() == kQualifierStoppedByUser) return false;
  if (IsEventQueued(message)) return true;
  if (scratch_.GetErrorId() == 0) return false;
  char text[16];
  // Eight digits with leading zeros make text + 4 the last four: 0x9514 gives 00009514 and so
  // 9514.
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(scratch_.GetErrorId()));
  return std::strcmp(text + 4, "9514") == 0 || std::strcmp(text + 4, "9519") == 0;
}

// Adds without looking for duplicates, so two queue full messages for one queue give two events.
// The event data comes from scratch_, which must have been filled from the same message.
void CurrentEventProcessor::AddCurrentEvent(long eventType, long resetType, PCFMessage* message) {
  // Room for any counter value; an id keeps the form C and seven digits while the counter allows.
  char id[16];
  // Counter 12 gives C0000012. The counter grows with each event and is not reused when one
  // closes.
  std::snprintf(id, sizeof id, "C%07d", idCounter_);
  ++idCounter_;
  auto* event = new AGFCurEvent(id, eventType, resetType, message, scratch_);
  if (event == nullptr) {
    errors().TerminateOnNew("PCFMessage");
    return;
  }
  events_.list.push_back(event);
}

// Closes every event that waits for this reset type and has the same resource and queue manager.
// The closing data must not belong to an event in the list, because it is still read after
// matching events have been deleted.
void CurrentEventProcessor::DeleteCurrentEvent(long resetType, const AGFEventData& closing) {
  const char* connection = closing.GetSubRname();
  // The connection counts only when a started channel names one. Without a name, the start closes
  // the stopped events of that channel for all connections.
  const bool byConnection = resetType == kChannelStarted && connection[0] != '\0' && connection[0] != ' ';
  auto closes = [&](const AGFCurEvent* event) {
    const AGFEventData& open = event->GetEventData();
    return event->IsResetEventType(resetType) && open.IsResourceName(closing.GetResourceName()) &&
           open.IsQManager(closing.GetQManagerName()) && (!byConnection || open.IsSubRname(connection));
  };
  auto& list = events_.list;
  // Closes up the list in one pass and keeps its order. With A, B, C and B closing, A stays, B is
  // deleted, C moves to the second place and the erase cuts off the rest. Until that erase the
  // list can hold pointers to deleted events.
  auto kept = list.begin();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (closes(*it))
      delete *it;
    else
      *kept++ = *it;
  }
  list.erase(kept, list.end());
}

// Two messages are the same when their data has equal length and equal bytes. Two empty messages
// count as equal without a comparison of their addresses.
int CurrentEventProcessor::IsEventQueued(PCFMessage* message) const {
  const long length = message->DataLength();
  for (const AGFCurEvent* event : events_.list) {
    const PCFMessage* copy = event->GetPCFRef();
    if (copy->DataLength() == length &&
        (length == 0 || std::memcmp(copy->Address(), message->Address(), static_cast<size_t>(length)) == 0))
      return 1;
  }
  return 0;
}

// The buffer must take kNameWidth + 1 bytes, for a full name and its terminator.
void CurrentEventProcessor::managerName(char* out) const {
  AGF_CopyUnpad(out, summary_ != nullptr ? summary_->GetQMgrName() : nullptr, kNameWidth);
}

// Looks at open queue full events of the monitored queue manager only, since neither the samples
// nor the connection can speak for another one.
void CurrentEventProcessor::ProcessQNotFullEvents() {
  char qmgr[kNameWidth + 1];
  managerName(qmgr);
  const size_t count = events_.list.size();
  // An error that stays registered ends the walk: the next inquiry could not register its own.
  for (size_t i = 0; i < count && errors().IsOK(); ++i) {
    AGFCurEvent* event = events_.list[i];
    const AGFEventData& data = event->GetEventData();
    if (data.IsEventType(kQueueFull) && data.IsQManager(qmgr) &&
        IsQueueNotFull(data.GetResourceName(), *event->GetPCFRef()) == 1)
      GenerateQNotFullEvent(event);
  }
  // Comes after the walk because a processed reply can remove events from the list, which would
  // shift the positions the loop uses.
  if (server_ != nullptr) server_->ProcessSysCommandMessages(1);
}

int CurrentEventProcessor::IsQueueNotFull(const char* queueName, PCFMessage& message) {
  return queueNotFull(queueName, message, false);
}

// Returns 1 when the queue is known not to be full, and 0 when it is full or cannot be judged.
// aliasFollowed limits the recursion to one step from an alias to its base queue.
int CurrentEventProcessor::queueNotFull(const char* queueName, PCFMessage& message, bool aliasFollowed) {
  // The resources' keys begin with the name blank padded to its full width.
  char padded[kNameWidth + 1];
  // Pads and cuts in one step: a name of 3 characters gets 45 blanks, and a longer name than 48 is
  // cut.
  std::snprintf(padded, sizeof padded, "%-*.*s", kNameWidth, kNameWidth, queueName);
  MonitoredResource* queue = queues_ != nullptr ? queues_->Find(padded, kNameWidth, 0) : nullptr;
  // Without a monitored resource there is no sample, so the queue manager is asked directly.
  if (queue == nullptr) return inquireNotFull(queueName, message, aliasFollowed);

  const Sample* sample = queue->getLastSample();
  switch (queue->ResourceSubtype()) {
    case kQueueTypeLocal: {
      // A sample without a reply yet cannot show that the queue emptied.
      PCFMessage* reply = sample->GetPCFRef();
      // The sample counts only if the event message was put before the sample's reply. Otherwise
      // the depth may date from before the queue filled up.
      if (reply == nullptr || message.ComparePutDateTime(*reply) >= 0) return 0;
      long depth = 0, maxDepth = 0;
      if (!sample->Find(kParmCurrentDepth, &depth) || !sample->Find(kParmMaxDepth, &maxDepth)) return 0;
      // A depth of 4999 with a maximum of 5000 gives 1, while 5000 of 5000 gives 0.
      return depth < maxDepth ? 1 : 0;
    }
    case kQueueTypeAlias: {
      if (aliasFollowed) return 0;
      char* text = nullptr;
      const int length = sample->Find(kParmBaseQueueName, &text);
      if (length <= 0 || text == nullptr) return 0;
      char base[kNameWidth + 1];
      AGF_CopyUnpad(base, text, std::min(length, kNameWidth));
      // An alias that names itself as its base is left undecided.
      if (AGFEventData::CompareStr(base, queueName)) return 0;
      return queueNotFull(base, message, true);
    }
    default:
      return 0;
  }
}

namespace {

// Holds the error state's lock while an inquiry's expected errors are examined
// and cleared, so that no other thread (a quiesce signal) registers an error
// of its own in between.
class ErrorStateHold {
 public:
  ErrorStateHold() { errors().Lock(nullptr, __LINE__); }
  ~ErrorStateHold() { errors().Unlock(nullptr, __LINE__); }
  ErrorStateHold(const ErrorStateHold&) = delete;
  ErrorStateHold& operator=(const ErrorStateHold&) = delete;
};

}  // namespace

int CurrentEventProcessor::inquireNotFull(const char* queueName, PCFMessage& message, bool aliasFollowed) {
  if (connection_ == nullptr) return 0;
  char base[kNameWidth + 1];
  {
    // The hold ends with this block, before queueNotFull is called, since that call can lead back
    // here and take the lock again.
    ErrorStateHold hold;
    // With an earlier error registered, the checks after the inquiry could not tell whose error
    // they see.
    if (!errors().IsOK()) return 0;
    const int result = inquireLocked(queueName, base);
    if (result != kFollowBase) return result;
  }
  // An alias is followed once: an alias of an alias, or of itself, is not decided.
  if (aliasFollowed || AGFEventData::CompareStr(base, queueName)) return 0;
  return queueNotFull(base, message, true);
}

// Returns 1 for not full, 0 for full or undecided, and kFollowBase with the base queue's name in
// base. It is called with the error state held, because it examines and removes the error its own
// inquiry registers.
int CurrentEventProcessor::inquireLocked(const char* queueName, char* base) {
  // The order matters: the three integer selectors fill values as depth, maximum depth and type,
  // and the base queue name goes to the character buffer.
  long selectors[4] = {kParmCurrentDepth, kParmMaxDepth, kParmQueueType, kParmBaseQueueName};
  // Zeros mean that values left unset compare as 0 < 0 and do not report the queue as not full.
  long values[3] = {0, 0, 0};
  std::memset(base, ' ', kNameWidth);
  base[kNameWidth] = '\0';
  connection_->QueueInquire(queueName, 4, selectors, 3, values, kNameWidth, base);
  if (errors().IsOK()) return values[0] < values[1] ? 1 : 0;

  const int type = errors().GetExpType();
  auto* error = dynamic_cast<VXException*>(errors().GetCurExp());
  // An error of another kind stays registered, which makes ProcessQNotFullEvents stop its walk.
  if ((type != ExpVX && type != ExpQueue) || error == nullptr) return 0;
  const long cc = error->GetCC();
  const long reason = error->GetRC();
  if (error->GetType() == kOpOpen) {
    // A queue that does not exist cannot be full, so the answer is 1 and the open event can be
    // closed.
    if (cc == kCompletionFailed && (reason == kReasonUnknownObject || reason == kReasonQueueDeleted)) {
      errors().Remove();
      return 1;
    }
    errors().HandleAndRemove(0);
    return 0;
  }
  // Expected with this set of selectors: a local queue has no base queue name and an alias has no
  // depth. The values that do apply are still returned, so the type decides how to go on.
  if (cc == kCompletionWarning && reason == kReasonSelectorNotForType) {
    if (values[2] == kQueueTypeLocal) {
      errors().Remove();
      return values[0] < values[1] ? 1 : 0;
    }
    if (values[2] == kQueueTypeAlias) {
      errors().Remove();
      return kFollowBase;
    }
    errors().HandleAndRemove(0);
    return 0;
  }
  // The queue was deleted after it had been opened for the inquiry; it is treated like one that
  // could not be found.
  if (cc == kCompletionFailed && reason == kReasonQueueDeleted) {
    errors().Remove();
    return 1;
  }
  errors().HandleAndRemove(0);
  return 0;
}

// Turns a copy of the queue full message into a not-full message, passes it to the pure events and
// builds the command from it. The open event stays in the list until the command's reply is
// processed.
void CurrentEventProcessor::GenerateQNotFullEvent(AGFCurEvent* event) {
  auto* message = new PCFMessage(*event->GetPCFRef());
  if (message == nullptr) {
    errors().TerminateOnNew("PCFMessage");
    return;
  }
  // The error is handled and removed here, so the walk can go on with the next event.
  if (PopulatePCF(message, event) == 0) {
    errors().HandleAndRemove(0);
    delete message;
    return;
  }
  if (pZVX_PureEvents != nullptr && summary_ != nullptr)
    pZVX_PureEvents->ProcessEvent(message, summary_->GetQMgrName(), summary_->GetHostName(), summary_->GetPlatform());
  auto* command = new AlterQMaxDepthEvent(event->GetEventData().GetResourceName(), message, this, kAlterTimeout);
  if (command == nullptr) {
    delete message;
    errors().TerminateOnNew("AlterQMaxDepthEvent");
    return;
  }
  // A command that was not accepted, or that has no server to go to, is still owned here and must
  // be deleted.
  if (server_ == nullptr || server_->Submit(command, 1) == 0) delete command;
  delete message;
}

// Reuses the copied message but drops its content, then sets the reason, the current time and the
// two names. Returns 0 if an error was registered on the way.
int CurrentEventProcessor::PopulatePCF(PCFMessage* message, AGFCurEvent* event) {
  message->Reset();
  message->SetReasonCode(kQueueNotFullReason);
  message->SetPutDateTime(RWTime());
  char qmgr[kNameWidth + 1];
  managerName(qmgr);
  message->NewParameter(kParmQMgrName, qmgr);
  if (errors().IsOK()) {
    const AGFEventData& data = event->GetEventData();
    // The name goes under the same parameter number as in the open event, so that both messages
    // describe the resource in the same way.
    message->NewParameter(data.GetResourceNameParm(), data.GetResourceName());
  }
  return errors().IsOK() ? 1 : 0;
}

// ---- AlterQMaxDepthEvent ----

AlterQMaxDepthEvent::AlterQMaxDepthEvent(const char* queueName, PCFMessage* message, CurrentEventProcessor* processor,
                                         int timeout)
    : SystemCommand(timeout), processor_(processor), eventData_(message) {
  std::snprintf(queueName_, sizeof queueName_, "%s", queueName);
}

// Builds a change command for a local queue that sets the queue full event attribute to 1. Each
// parameter is added only while no error is registered, and FinishCommandMessage decides what is
// returned.
PCFMessage* AlterQMaxDepthEvent::PCFCommand() const {
  PCFMessage* message = NewCommandMessage(kChangeQueue);
  if (message == nullptr) {
    errors().TerminateOnNew("PCFMessage");
    return nullptr;
  }
  message->NewParameter(kParmQueueName, queueName_);
  if (errors().IsOK()) message->NewParameter(kParmQueueType, kQueueTypeLocal);
  if (errors().IsOK()) message->NewParameter(kParmQueueFullEvent, 1L);
  return FinishCommandMessage(message);
}

int AlterQMaxDepthEvent::Process(VXMessage& reply) {
  // The reply is read in the agent's encoding, from a copy of exactly its data.
  PCFMessage answer(0, kPCFSizeLimit);
  // The smaller of the two lengths is used, so a reply of 900 bytes read into a buffer of 500 is
  // copied as 500.
  VXMessage copy(reply.Address(), std::min(reply.DataLength(), reply.Size()));
  copy.CopyDescriptor(reply);
  answer << copy;
  if (!errors().IsOK() || !answer.LengthOK()) return 1;
  // Control value 1 marks the last reply in PCF, so its sequence number tells how many replies
  // there are: a last reply numbered 2 means two.
  if (answer.Control() == 1) SetRepliesExpected(answer.SequenceNumber());
  const long cc = answer.CompCode();
  const long reason = answer.Reason();
  // A failed command is logged and its event stays open, so the next cycle can try again. The
  // unknown object reason is the exception and goes on to close the event.
  if (cc != 0) {
    if (Logger != nullptr) Logger->LogError(9, cc, reason);
    // A queue that no longer exists is not raised again in every cycle.
    if (reason != kReasonUnknownObject) return 1;
  }
  // Closes all queue full events of this queue, not just the one that led to the command.
  if (processor_ != nullptr) processor_->DeleteCurrentEvent(kQueueNotFullReason, eventData_);
  return 1;
}

int AlterQMaxDepthEvent::ProcessSample(Sample&) { return 1; }

}  // namespace zvx
