/*
 * Carries one on-demand inquiry from the submitting thread to the command server and its replies
 * back. Execute hands the request to the request server and waits; ProcessRequest then submits the
 * command, and the command's Process gathers replies until the expected count is reached, the read
 * fails or the deadline passes. Request and command point at each other, so the link is cut before
 * either is deleted or the request is completed by its command. Failures end up in RC0, RC1 and
 * RC2, where all zero means success.
 */
#include "zvx/requests/demand_request.h"

#include "agf/ras1.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/request_server.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/exceptions.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {

constexpr long kInactiveRC0 = 9, kInactiveCompCode = 2, kInactiveReason = 2059;
constexpr long kNoCommand = 9012, kSendFailedNoError = 9005, kConnectionLostWhileSending = 9011;
constexpr long kTimedOut = 9009;
constexpr int kLastReplyOfAnswer = 1;
constexpr int kClassNamePCFMessage = 2;

// Gives the trace an empty name while there is no manager resource, so that its %s never receives
// a null pointer from that case.
const char* managerName() { return pAGFVXManagerResource != nullptr ? pAGFVXManagerResource->ManagerName : ""; }

// Whether the command server still lists the command (compared by address only).
bool isRegistered(const SystemCommandServer& server, const SystemCommand* command) {
  const QueueMessageProcessorQueue& commands = server.Commands();
  for (size_t i = 0; i < commands.entries(); ++i) {
    // The command may already have been deleted when this is asked, so the pointer must not be
    // followed.
    if (commands(i) == command) return true;
  }
  return false;
}

}  // namespace

DemandRequest::DemandRequest(DemandCommand* command) : Request(1), command_(command) {}

DemandRequest::~DemandRequest() {
  replies_.clearAndDestroy();
  if (ownsCommand_ && command_ != nullptr) {
    // Detached first, because the command's destructor would otherwise call CommandWithdrawn and
    // complete a request that is itself being destroyed.
    command_->SetRequest(nullptr);
    delete command_;
  }
}

int DemandRequest::Execute() {
  // Linked before the handover, since the collection thread may submit the command and receive
  // replies before this thread runs again.
  if (command_ != nullptr) command_->SetRequest(this);
  RequestServer* server = pAGFVXManagerResource != nullptr ? pAGFVXManagerResource->GetRequestServer() : nullptr;
  if (server == nullptr) {
    // No collection thread has started yet: nobody could serve the request.
    setCodes(kInactiveRC0, kInactiveCompCode, kInactiveReason);
  } else if (!(*server << this)) {
    return kGivenUp;  // the server's now: not touched again
  }
  // A refusal by the queue manager also gives 0: a reply with CompCode 2 and reason 2085 leaves
  // RC0 at 0 but sets RC1 and RC2.
  return rc0_ == 0 && rc1_ == 0 && rc2_ == 0 ? 1 : 0;
}

PCFMessage* DemandRequest::NextResponseMessage() { return replies_.get(); }

// The first failure wins, and each code is guarded on its own. After replies with CompCode 1 and
// then 2, RC1 stays 1.
DemandRequest& DemandRequest::SetRC0(long value) {
  if (rc0_ == 0) rc0_ = static_cast<int32_t>(value);
  return *this;
}

DemandRequest& DemandRequest::SetRC1(long value) {
  if (rc1_ == 0) rc1_ = static_cast<int32_t>(value);
  return *this;
}

DemandRequest& DemandRequest::SetRC2(long value) {
  if (rc2_ == 0) rc2_ = static_cast<int32_t>(value);
  return *this;
}

void DemandRequest::NewResponse(PCFMessage* reply) { replies_.insert(reply); }

// Unlike the SetRC methods, this replaces whatever the codes held.
void DemandRequest::setCodes(long rc0, long rc1, long rc2) {
  rc0_ = static_cast<int32_t>(rc0);
  rc1_ = static_cast<int32_t>(rc1);
  rc2_ = static_cast<int32_t>(rc2);
}

// The submitter may wake and destroy the request from here on, so callers make this their last use
// of it.
void DemandRequest::Complete() { Server()->RequestCompleted(this); }

// Either leaves the request open, with the registered command to complete it later, or sets the
// codes and completes it here. Each path must do exactly one of the two, or the submitter waits
// for ever or is completed twice.
void DemandRequest::ProcessRequest() {
  static TracePoint point = RAS1_POINT("zvxdemnd", "DemandRequest::ProcessRequest");
  if (command_ == nullptr) {
    TracePrintf(point, kTraceFlow, "Demand Command pointer is 0; cannot process request.\n");
    setCodes(kNoCommand, 0, 0);
    Complete();
    return;
  }
  SystemCommandServer* server = pAGFVXManagerResource != nullptr ? pAGFVXManagerResource->CommandServer : nullptr;
  if (server == nullptr) {
    ProcessManagerInactive();
    return;
  }
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  // Not sent once the agent stops: answered as every request the stop finds.
  if (MeetsTheStop(ExpNone)) {
    ProcessManagerInactive();
    return;
  }
  const int taken = server->Submit(command_, 0);
  // Read straight after Submit, because ownership of the command and the choice of codes both
  // depend on it.
  const int errorClass = errors->GetExpType();
  if (taken != 0) {
    // The command is the server's to delete from now on, so this request's destructor must leave
    // it alone.
    ownsCommand_ = false;
    if (errorClass == ExpNone) return;  // registered: its replies complete the request
    // Taken yet failed: either registered (detach it from this request) or
    // already deleted by the server (never touched again).
    if (isRegistered(*server, command_)) command_->SetRequest(nullptr);
    // LogCompletion and the destructor both test this pointer and must not reach a command that
    // may be gone.
    command_ = nullptr;
  }
  if (MeetsTheStop(errorClass)) {
    ProcessManagerInactive();
    return;
  }
  if (errorClass == ExpQueue) {
    MAGFException* error = errors->GetCurExp();
    if (error != nullptr) {
      // Passes on the codes of the queue error: CC 2 with RC 2059 is answered as 3, 2, 2059. They
      // are read before the error is removed below.
      setCodes(3, error->GetCC(), error->GetRC());
    } else {
      setCodes(3, kSendFailedNoError, kSendFailedNoError);
    }
  } else if (errorClass == ExpShutdown) {
    setCodes(kInactiveRC0, kConnectionLostWhileSending, kConnectionLostWhileSending);
  } else {
    // Also reached when the server did not take the command and no error was registered. RC0 is 3
    // here, whereas a request without a command has 9012 in RC0.
    setCodes(3, kNoCommand, kNoCommand);
  }
  if (errorClass != ExpNone) errors->HandleAndRemove(0);
  Complete();
}

void DemandRequest::ProcessManagerInactive() {
  setCodes(kInactiveRC0, kInactiveCompCode, kInactiveReason);
  Complete();
}

void DemandRequest::CommandWithdrawn() {
  command_ = nullptr;
  ownsCommand_ = false;
  // Codes from earlier replies survive: a request that already holds RC1 1 and RC2 2101 ends as 9,
  // 1, 2101.
  SetRC0(kInactiveRC0).SetRC1(kInactiveCompCode).SetRC2(kInactiveReason);
  Complete();
}

void DemandRequest::LogCompletion() {
  static TracePoint point = RAS1_POINT("zvxdemnd", "DemandRequest::LogCompletion");
  // Tested first so that no description is built when nothing would be written.
  if (!TraceOn(point, kTraceFlow)) return;
  if (command_ != nullptr) {
    char* description = command_->GetCommandDescription();
    TracePrintf(point, kTraceFlow, "On-demand command issued to queue manager %s: %s\n", managerName(),
                description != nullptr ? description : "");
    delete[] description;
  } else {
    // Applies as well to a command that was withdrawn or lost in a failed submission.
    TracePrintf(point, kTraceFlow, "On-demand command missing; to be issued to queue manager %s\n", managerName());
  }
  TracePrintf(point, kTraceFlow, "On-demand request return code: %d; VX completion code: %d; VX reason: %d\n", rc0_,
              rc1_, rc2_);
}

// ---- DemandCommand ----

DemandCommand::DemandCommand(int timeout) : SystemCommand(timeout) {}

DemandCommand::~DemandCommand() {
  if (request_ != nullptr) {
    DemandRequest* request = request_;
    // Cleared before the request is completed, as the submitter may delete it immediately
    // afterwards.
    request_ = nullptr;
    request->CommandWithdrawn();
  }
}

DemandCommand& DemandCommand::SetRequest(DemandRequest* request) {
  request_ = request;
  return *this;
}

// Needs an attached request. The link is cut before Complete, so a later reply or time-out finds
// no request instead of one its submitter has already freed.
void DemandCommand::completeRequest() {
  DemandRequest* request = request_;
  request_ = nullptr;
  request->Complete();
}

PCFMessage* ReadCommandReply(VXMessage& message, int* errorClass) {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  PCFMessage* reply = new PCFMessage(0, kPCFSizeLimit);
  // Skipped when an error is already registered, for example from the construction above; that
  // error's class then becomes the result.
  if (reply != nullptr && errors->IsOK()) *reply << message;
  *errorClass = reply == nullptr ? ExpNoMemory : errors->GetExpType();
  if (*errorClass == ExpNone) return reply;
  if (*errorClass == ExpNoMemory) {
    errors->HandleAndKeep(kClassNamePCFMessage);
  } else if (*errorClass == ExpTranslation) {
    errors->HandleAndRemove(0);
  }
  delete reply;
  return nullptr;
}

// Returns 1 when the command is finished, whether answered, failed or without a request, and 0
// while more replies are due.
int DemandCommand::Process(VXMessage& message) {
  static TracePoint point = RAS1_POINT("zvxdemnd", "DemandCommand::Process");
  if (request_ == nullptr) {
    TracePrintf(point, kTraceFlow, "Demand Request not set for Demand Command; cannot process replies.\n");
    return 1;
  }
  int errorClass = ExpNone;
  PCFMessage* reply = ReadCommandReply(message, &errorClass);
  if (reply == nullptr) {
    // An unreadable reply ends the whole inquiry, with the error class as RC0; replies gathered
    // earlier stay with the request.
    request_->SetRC0(errorClass);
    completeRequest();
    return 1;
  }
  TracePrintf(point, RAS1_DETAIL,
              "Reply to demand command; control=%d, sequence=%d, parameter count=%d, CompCode=%d, Reason=%d\n",
              reply->Control(), reply->SequenceNumber(), reply->NumberParameters(), reply->CompCode(),
              reply->Reason());
  if (reply->CompCode() != 0) {
    request_->SetRC1(reply->CompCode()).SetRC2(reply->Reason());
    // A failed reply without parameters is taken as the whole answer, so the count below is met by
    // this reply even if it isn't marked last.
    if (reply->NumberParameters() <= 0) SetRepliesExpected(1);
  }
  // Copied out first, because the request owns the reply once NewResponse has taken it.
  const int control = reply->Control();
  const int sequence = reply->SequenceNumber();
  request_->NewResponse(reply);
  // The sequence number of the last reply is the total, which makes arrival order irrelevant. For
  // 4, 1, 2, 3 the first reply sets the total to 4, and the answer completes at the fourth one
  // received.
  if (control == kLastReplyOfAnswer) SetRepliesExpected(sequence);
  CountReply();
  // A total below 1 means it isn't known yet. A last reply with sequence 0 therefore completes
  // nothing and leaves the request to the deadline.
  if (RepliesExpected() >= 1 && RepliesReceived() >= RepliesExpected()) {
    completeRequest();
    return 1;
  }
  return 0;
}

void DemandCommand::TimeoutProcessing() {
  if (request_ != nullptr) {
    // Replies received so far are kept, so a timed-out request can still hand out a partial
    // answer.
    request_->SetRC0(kTimedOut);
    completeRequest();
  }
  SystemCommand::TimeoutProcessing();
}

int DemandCommand::ProcessSample(Sample&) { return 0; }

}  // namespace zvx
