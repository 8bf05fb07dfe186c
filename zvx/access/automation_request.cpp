/*
 * Takes one script command to the queue manager and brings its outcome back as three codes.
 * Execute hands the request to the request server; ProcessRequest then wraps it in an
 * AutomationCommand and submits that, and Process moves each reply into the request's list and
 * codes. A reply with control 1, a reply that cannot be read, the deadline, a failed submission or
 * the deletion of the command leads to Complete, after which the request may no longer exist. The
 * command therefore drops its pointer to the request before completing it.
 */
#include "zvx/access/automation_request.h"

#include <cstring>
#include <memory>
#include <new>

#include "agf/ras1.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/request_server.h"
#include "zvx/requests/action_log.h"
#include "zvx/requests/demand_request.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/exceptions.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {

constexpr long kInactiveRC0 = 9, kInactiveCompCode = 2, kInactiveReason = 2059;
// RC0 tells how far the command got, and a failure without codes of its own puts the same value in
// RC1 and RC2, as in 3/9012/9012. A connection lost while sending pairs 9011 with the inactive RC0
// instead, giving 9/9011/9011.
constexpr long kNotSent = 3, kNoStorage = 9005, kConnectionLostWhileSending = 9011, kSendFailed = 9012;
constexpr long kCommandsDisabled = 9010, kTimedOut = 9009;
constexpr long kEscapeCommand = 38, kParamEscapeType = 1017, kEscapeTypeScript = 1;
constexpr long kCommandBuffer = 1024;
constexpr int kLastReplyOfAnswer = 1;
constexpr int kUserIdWidth = 12;
// Message 91 is written through a 1023-character buffer that also holds its
// catalogue text ("ZVXMI191I Response text: %s", 27 characters).
constexpr size_t kResponseTextLimit = 996;
constexpr const char* kInactiveText = "Queue manager is inactive.";

const char* managerName() { return pAGFVXManagerResource != nullptr ? pAGFVXManagerResource->ManagerName : ""; }

// Without a process log the message is dropped; no temporary log is made here, unlike in
// AccessLogMessage.
template <typename... Inserts>
void writeMessage(int number, Inserts... inserts) {
  if (Logger != nullptr) Logger->LogMessage(number, inserts...);
}

// Whether the command server still lists the command (compared by address only).
bool isRegistered(const SystemCommandServer& server, const SystemCommand* command) {
  // Only pointer values are compared, because the caller may ask about a command that has already
  // been deleted.
  const QueueMessageProcessorQueue& commands = server.Commands();
  for (size_t i = 0; i < commands.entries(); ++i) {
    if (commands(i) == command) return true;
  }
  return false;
}

// The action-log row of a reflex command, written when it completes.
void logReflexAction(const RWCString& userId, const RWCString& commandText, long reason) {
  ActiontLogCollector* collector = ActiontLogCollector::getInstance();
  if (collector == nullptr) return;
  auto sample = std::make_unique<ActionLogSample>();
  // Fields not filled below stay zero, including the three origin fields when no origin node is
  // found.
  std::memset(sample.get(), 0, sizeof(ActionLogSample));
  if (const ZVX_Originnode_Data* origin = ZVX_FindOriginNode(nullptr)) {
    std::memcpy(sample->originnode, origin->originnode, sizeof sample->originnode);
    std::memcpy(sample->qmname, origin->qmname, sizeof sample->qmname);
    std::memcpy(sample->host_name, origin->host_name, sizeof sample->host_name);
  }
  char stamp[17];
  SetSampleText(sample->log_dttm, sizeof sample->log_dttm, ActiontLogCollector::getTimeStamp(stamp));
  SetSampleText(sample->userid, sizeof sample->userid, userId.data());
  sample->acttype = kActionCommand;
  SetSampleText(sample->actcmd, sizeof sample->actcmd, commandText.data());
  sample->vxrsncode = static_cast<int32_t>(reason);
  collector->emitSample(*sample);
}

}  // namespace

// A null text becomes an empty string, so a null user id counts as the agent's own identity in the
// length checks of Execute and ProcessRequest.
AutomationRequest::AutomationRequest(const char* commandText, int synchronous, const char* userId)
    : Request(synchronous),
      commandText_(commandText != nullptr ? commandText : ""),
      userId_(userId != nullptr ? userId : "") {}

AutomationRequest::~AutomationRequest() { replies_.clearAndDestroy(); }

int AutomationRequest::Execute() {
  AGFVXManagerResource* manager = pAGFVXManagerResource;
  // Commands disabled refuse a command run under a user id; one under the
  // agent's own identity (situation automation) still runs.
  if (manager != nullptr && manager->COMMAND == 0 && userId_.length() > 0) {
    // RC0 and RC1 stay 0, so a new request refused here ends as 0/0/9010.
    SetRC2(kCommandsDisabled);
    return 0;
  }
  RequestServer* server = manager != nullptr ? manager->GetRequestServer() : nullptr;
  if (server == nullptr) {
    // No collection thread has started yet: nobody could serve the request.
    setCodes(kInactiveRC0, kInactiveCompCode, kInactiveReason);
    return 0;
  }
  // Read before the hand-over: an asynchronous request may already be completed and deleted when
  // the operator returns, so no member may be read after it.
  const bool synchronous = IsSynchronous() != 0;
  if (!(*server << this)) return kGivenUp;  // the server's now: not touched again
  if (!synchronous) return 1;
  return rc0_ == 0 && rc1_ == 0 && rc2_ == 0 ? 1 : 0;
}

// The first failure wins: after replies with reasons 2085 and then 2035, RC2 is still 2085.
// Storing 0 has no effect, so a later good reply cannot clear an earlier failure.
void AutomationRequest::SetRC0(long value) {
  if (rc0_ == 0) rc0_ = static_cast<int32_t>(value);
}

void AutomationRequest::SetRC1(long value) {
  if (rc1_ == 0) rc1_ = static_cast<int32_t>(value);
}

void AutomationRequest::SetRC2(long value) {
  if (rc2_ == 0) rc2_ = static_cast<int32_t>(value);
}

void AutomationRequest::NewResponse(PCFMessage* reply) { replies_.append(reply); }

// Overwrites all three codes, unlike the SetRC methods, so the answer does not mix with values
// stored earlier.
void AutomationRequest::setCodes(long rc0, long rc1, long rc2) {
  rc0_ = static_cast<int32_t>(rc0);
  rc1_ = static_cast<int32_t>(rc1);
  rc2_ = static_cast<int32_t>(rc2);
}

// Must be the last use of the request on any path that does not know it is synchronous, since the
// server deletes an asynchronous one after completion.
void AutomationRequest::Complete() { Server()->RequestCompleted(this); }

void AutomationRequest::ProcessRequest() {
  SystemCommandServer* server = pAGFVXManagerResource != nullptr ? pAGFVXManagerResource->CommandServer : nullptr;
  if (server == nullptr) {
    ProcessManagerInactive();
    return;
  }
  // Not sent once the agent stops: answered as every request the stop finds.
  if (MeetsTheStop(ExpNone)) {
    ProcessManagerInactive();
    return;
  }
  // The command borrows the text held by this request and does not copy it.
  auto* command = new AutomationCommand(commandText_.data(), this, 0);
  if (command == nullptr) {
    setCodes(kNotSent, kNoStorage, kNoStorage);
    Complete();
    return;
  }
  // The zeroed array has one byte more than strncpy may fill, so the id is always terminated; a
  // 14-character id loses its last two characters. An empty id sets no alternate user.
  if (userId_.length() > 0) {
    char alternate[kUserIdWidth + 1] = {};
    std::strncpy(alternate, userId_.data(), kUserIdWidth);
    command->SetAlternateUserId(alternate);
  }
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  const int taken = server->Submit(command, 0);
  const int errorClass = errors->GetExpType();
  if (taken != 0) {
    if (errorClass == ExpNone) return;  // registered: its replies complete the request
    // Taken yet failed: registered (it no longer reports here) or already deleted.
    if (isRegistered(*server, command)) command->Detach();
  } else {
    // Detached first, because the destructor of a command with a request attached completes that
    // request as inactive, before the codes of the real failure are set below.
    command->Detach();
    delete command;
  }
  if (MeetsTheStop(errorClass)) {
    ProcessManagerInactive();
    return;
  }
  // The error's own codes are copied before HandleAndRemove takes it off the handler. A queue
  // error with CC 2 and RC 2085 gives 3/2/2085.
  if (errorClass == ExpQueue) {
    MAGFException* error = errors->GetCurExp();
    if (error != nullptr) {
      setCodes(kNotSent, error->GetCC(), error->GetRC());
    } else {
      setCodes(kNotSent, kNoStorage, kNoStorage);
    }
  } else if (errorClass == ExpShutdown) {
    setCodes(kInactiveRC0, kConnectionLostWhileSending, kConnectionLostWhileSending);
  } else {
    setCodes(kNotSent, kSendFailed, kSendFailed);
  }
  if (errorClass != ExpNone) errors->HandleAndRemove(0);
  Complete();
}

void AutomationRequest::LogCompletion() {
  writeMessage(88, managerName());
  writeMessage(89, commandText_.data());
  writeMessage(90, managerName());
  for (size_t i = 0; i < replies_.entries(); ++i) {
    // EscapeText returns an array that the caller must delete. Null means the reply has no text to
    // log, so it gets no message 91.
    char* text = replies_.at(i)->EscapeText();
    if (text == nullptr) continue;
    if (std::strlen(text) > kResponseTextLimit) text[kResponseTextLimit] = '\0';
    writeMessage(91, text);
    delete[] text;
  }
  writeMessage(92, static_cast<int>(rc0_), static_cast<int>(rc1_), static_cast<int>(rc2_));
  // Only an asynchronous request gets an action-log row, and its reason is RC2 alone.
  if (IsSynchronous() == 0) logReflexAction(userId_, commandText_, rc2_);
}

// The request is logged twice: Complete leads to LogCompletion, which writes the first set with
// the codes just stored, and the second set adds the fixed inactive text.
void AutomationRequest::ProcessManagerInactive() {
  setCodes(kInactiveRC0, kInactiveCompCode, kInactiveReason);
  // An asynchronous request is gone after its completion, and a synchronous
  // one may be deleted by its woken submitter: the second set is written from copies.
  const RWCString commandText = commandText_;
  const int rc0 = rc0_, rc1 = rc1_, rc2 = rc2_;
  Complete();
  writeMessage(88, managerName());
  writeMessage(89, commandText.data());
  writeMessage(91, kInactiveText);
  writeMessage(92, rc0, rc1, rc2);
}

// Uses the first-value setters, so codes from replies already received survive: a command deleted
// after a first reply with 2/2085 leaves 9/2/2085.
void AutomationRequest::CommandWithdrawn() {
  SetRC0(kInactiveRC0);
  SetRC1(kInactiveCompCode);
  SetRC2(kInactiveReason);
  Complete();
}

// ---- EscapeCommand ----

EscapeCommand::EscapeCommand(const char* commandText, int timeout) : SystemCommand(timeout), commandText_(commandText) {}

PCFMessage* EscapeCommand::PCFCommand() const {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  auto* message = new PCFMessage(kCommandBuffer, kPCFSizeLimit);
  if (message == nullptr) errors->TerminateOnNew("AutomationServer");
  message->SetCommand(kEscapeCommand);
  message->NewParameter(kParamEscapeType, kEscapeTypeScript);
  const char* text = commandText_ != nullptr ? commandText_ : "";
  // The length excludes the terminating null, so "DISPLAY QMGR" is passed as 12.
  message->NewParameter(kPCFEscapeText, text, static_cast<long>(std::strlen(text)), 0);
  if (errors->GetExpType() != ExpNone) {
    delete message;
    return nullptr;
  }
  return message;
}

// ---- AutomationCommand ----

AutomationCommand::AutomationCommand(const char* commandText, AutomationRequest* request, int timeout)
    : EscapeCommand(commandText, timeout), request_(request) {}

AutomationCommand::~AutomationCommand() {
  // Holds only when neither Detach nor completeRequest has run; both clear request_, so a finished
  // request is not completed again.
  if (request_ != nullptr) {
    AutomationRequest* request = request_;
    request_ = nullptr;
    request->CommandWithdrawn();
  }
}

int AutomationCommand::MessageHandled(const VXMessage& message) { return OKToProcess(message); }

void AutomationCommand::completeRequest() {
  // The member is cleared before Complete, which may delete the request, so neither a later reply
  // nor the destructor can reach it again.
  AutomationRequest* request = request_;
  request_ = nullptr;
  request->Complete();
}

int AutomationCommand::Process(VXMessage& message) {
  static TracePoint point = RAS1_POINT("zvxactn", "AutomationCommand::Process");
  // A detached command has nobody to report to, so it answers 1, finished, without reading the
  // reply.
  if (request_ == nullptr) return 1;
  int errorClass = ExpNone;
  PCFMessage* reply = ReadCommandReply(message, &errorClass);
  // With no reply to take codes from, the error class goes into RC0, and the request ends without
  // waiting for further messages.
  if (reply == nullptr) {
    request_->SetRC0(errorClass);
    completeRequest();
    return 1;
  }
  TracePrintf(point, RAS1_DETAIL, "Reply to escape command; control=%d, CompCode=%d, Reason=%d\n", reply->Control(),
              reply->CompCode(), reply->Reason());
  if (reply->CompCode() != 0) {
    request_->SetRC1(reply->CompCode());
    request_->SetRC2(reply->Reason());
  }
  // Control is read before the request takes ownership, since completing the request can delete it
  // together with its replies. Any control other than 1 keeps the command waiting.
  const int control = reply->Control();
  request_->NewResponse(reply);
  if (control == kLastReplyOfAnswer) {
    completeRequest();
    return 1;
  }
  return 0;
}

int AutomationCommand::TestTimeout() {
  // A deadline of 0 seconds means none is set, so the command does not expire. A deadline equal to
  // the current time has already passed.
  if (Deadline().seconds() == 0 || Deadline() > RWTime::now()) return 0;
  if (request_ != nullptr) {
    request_->SetRC0(kTimedOut);
    completeRequest();
  }
  // Also reached when no request is attached, so a detached command still expires.
  return 1;
}

int AutomationCommand::ProcessSample(Sample&) { return 0; }

}  // namespace zvx
