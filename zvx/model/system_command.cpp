/*
 * Sends PCF commands and turns their answers into samples for the command that asked. Submit
 * obtains the request from the command, and TryBlock1 puts it and records its message identifier,
 * which OKToProcess later looks for in a reply. Process parses a reply, lends it to ProcessSample
 * and counts it until the answer is complete. Failures travel through the shared error state of
 * MAGFExceptionHandler rather than through return values alone, so its checks also decide who
 * frees the request and the command.
 */
#include "zvx/model/system_command.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/sample.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_options.h"

namespace zvx {

namespace {
TracePoint kCommandTrace = RAS1_POINT("zvxcmdsv", "SystemCommandServer");

// The trailing blank belongs to the format: OKToProcess compares eight bytes without a terminator.
constexpr char kAdminFormat[] = "VXADMIN ";
constexpr long kOpenOutput = 16 + 8192;
constexpr long kPutNoSyncpoint = 4;
constexpr long kRequestMessage = 1;
constexpr long kSelectorOpenInputCount = 17;
constexpr int kLastReplyOfAnswer = 1;
constexpr long kReasonCommandAccessError = 33844;
constexpr long kReasonObjectChanged = 2101;
constexpr int kClassNamePCFMessage = 2;
constexpr int kClassNameSample = 4;
constexpr int kClassNameOpenQueue = 6;

// These reasons are only kept out of the log. A reply carrying one still ends the command in
// Process.
bool isQuietReason(long reason) { return reason == 2085 || reason == 3008 || reason == 4032 || reason == 3065; }
}  // namespace

// A blank first character means that no alternate user was set, and TryBlock1 then passes a null
// user to the put.
SystemCommand::SystemCommand(int timeout) : QueueMessageProcessor(timeout) {
  std::memset(alternateUserId_, ' ', 12);
  alternateUserId_[12] = '\0';
}

SystemCommand::~SystemCommand() = default;

// Keeps at most 12 characters, the 13th byte being the terminator, so a 15-character id loses its
// last three.
void SystemCommand::SetAlternateUserId(const char* userId) {
  size_t n = std::min<size_t>(std::strlen(userId), 12);
  std::memcpy(alternateUserId_, userId, n);
  alternateUserId_[n] = '\0';
}

void SystemCommand::SetRequestId(const unsigned char* messageId) { std::memcpy(requestId_, messageId, 24); }

// Both fields are compared as raw bytes, since an identifier may contain zero bytes that would end
// a string comparison early.
int SystemCommand::OKToProcess(const VXMessage& message) const {
  const VXMD& descriptor = message.GetMessageDescriptor();
  return std::memcmp(descriptor.CorrelId, requestId_, sizeof requestId_) == 0 &&
                 std::memcmp(descriptor.Format, kAdminFormat, 8) == 0
             ? 1
             : 0;
}

// Returns 1 when the command needs no further replies, either because the answer is complete or
// because an error ended it, and 0 to go on waiting.
int SystemCommand::Process(VXMessage& message) {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  PCFMessage* reply = new PCFMessage(0, kPCFSizeLimit);
  if (reply != nullptr) {
    // The reply takes over a copy of exactly its data: the message server
    // keeps its buffer for the next get.
    VXMessage copy(message.Address(), std::min(message.DataLength(), message.Size()));
    // The copy was built from address and length only, so the descriptor has to be brought over
    // separately.
    copy.CopyDescriptor(message);
    *reply << copy;
  }
  // Memory shortage is tested first because it is handled here. Other errors stay registered as
  // they are and just end the command.
  if (reply == nullptr || errors->GetExpType() == ExpNoMemory) {
    errors->HandleAndKeep(kClassNamePCFMessage);
    delete reply;
    return 1;
  }
  if (!errors->IsOK()) {
    delete reply;
    return 1;
  }
  // The last reply's sequence number is the size of the answer: if it is 5, five replies are
  // expected. Until that reply arrives the count is 0 and the command keeps waiting.
  if (reply->Control() == kLastReplyOfAnswer) repliesExpected_ = reply->SequenceNumber();
  if (reply->CompCode() != 0) {
    long reason = reply->Reason();
    if (!isQuietReason(reason) && Logger != nullptr) Logger->LogError(9, reply->CompCode(), reply->Reason());
    if (reason == kReasonCommandAccessError && pAGFVXManagerResource != nullptr)
      pAGFVXManagerResource->Reason33844 = 1;
    // A reply with this reason is still used as a sample, while other failed replies finish the
    // command at once.
    if (reason != kReasonObjectChanged) {
      delete reply;
      return 1;
    }
  }
  // From here the sample owns the reply, so only one of the two may be deleted below. The sample
  // dies at the end of this call: a ProcessSample that wants to keep the message must take it over
  // with Sample's operator<<.
  Sample* sample = new Sample(reply);
  if (sample != nullptr && errors->IsOK()) ProcessSample(*sample);
  if (sample == nullptr || errors->GetExpType() == ExpNoMemory) errors->HandleAndKeep(kClassNameSample);
  if (sample != nullptr)
    delete sample;
  else
    delete reply;
  if (!errors->IsOK()) return 1;
  ++repliesReceived_;
  // Reaching (not only equalling) the count: a duplicated reply must not
  // leave the command waiting into a false time-out.
  return repliesExpected_ != 0 && repliesReceived_ >= repliesExpected_ ? 1 : 0;
}

// An error while opening the reply queue, or one already registered, leaves commandQueue_ null,
// which HasCommandQueue reports.
SystemCommandServer::SystemCommandServer(const char* commandQueueName, const char* replyQueueName,
                                         const char* modelQueueName, VXInterface* connection)
    : QueueMessageServer(replyQueueName, connection, modelQueueName) {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  if (!errors->IsOK()) return;
  commandQueue_ = new VXOpenQueue(connection, commandQueueName, kOpenOutput, nullptr, nullptr, nullptr);
  if (commandQueue_ == nullptr) {
    errors->TerminateOnNew("VXOpenQueue");
    return;
  }
  if (!errors->IsOK()) {
    errors->HandleAndKeep(kClassNameOpenQueue);
    delete commandQueue_;
    commandQueue_ = nullptr;
  }
}

SystemCommandServer::~SystemCommandServer() {
  delete commandQueue_;
  commandQueue_ = nullptr;
  commandList_.clearAndDestroy();
  delete pcfBeingSent_;
}

// Needs pcfBeingSent_ to be set. On false the request is still held there for Submit to free; on
// true it is gone and the command is in the list.
bool SystemCommandServer::TryBlock1(SystemCommand* command) {
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  if (!errors->IsOK()) return false;
  VXPutMessageOptions options(kPutNoSyncpoint, 0);
  PCFMessage& request = *pcfBeingSent_;
  request.SetReplyToQ(static_cast<const char*>(*this));
  request.SetMsgType(kRequestMessage);
  // The expiry counts tenths of a second in 32 bits: a longer time-out is held
  // at the largest expiry instead of turning negative.
  if (command->Timeout() != 0) {
    // A time-out of 60 seconds becomes an expiry of 600.
    request.SetExpiry(std::min<long>(static_cast<long>(command->Timeout()) * 10, std::numeric_limits<int32_t>::max()));
  }
  request.SetFormat(kAdminFormat);
  const char* userId = command->AlternateUserId()[0] != ' ' ? command->AlternateUserId() : nullptr;
  if (commandQueue_ == nullptr) return false;
  commandQueue_->Put(request, options, nullptr, nullptr, userId);
  if (!errors->IsOK()) return false;
  // The identifier is read after the put and stored before the command joins the list, since
  // replies are matched against it.
  command->SetRequestId(request.MsgId());
  delete pcfBeingSent_;
  pcfBeingSent_ = nullptr;
  commandList_ << command;
  return true;
}

int SystemCommandServer::Submit(SystemCommand* command, int handleQueueError) {
  pcfBeingSent_ = command->PCFCommand();
  if (pcfBeingSent_ == nullptr) return 0;
  bool queued = TryBlock1(command);
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  int errorClass = errors->GetExpType();
  if (errorClass == ExpNone) return 1;
  // TryBlock1 clears the pointer once the command is queued, so this frees a request only when it
  // was not sent.
  delete pcfBeingSent_;
  pcfBeingSent_ = nullptr;
  // The error state is shared by all threads: an error registered by another
  // thread after the command was queued leaves the command to the list.
  if (errorClass == ExpQueue) {
    if (handleQueueError) errors->HandleAndRemove(0);
    return queued ? 1 : 0;
  }
  if (errorClass == ExpShutdown) return queued ? 1 : 0;
  // Not queued, yet the caller takes 1 to mean "no longer yours": free it here.
  if (!queued) delete command;
  return 1;
}

void SystemCommandServer::ProcessSysCommandMessages(int wait) { ProcessMessages(wait, &commandList_, &serverList_); }

// The count starts at 0, so a missing queue or a failed inquiry also reads as not ready. The error
// is removed so that the probe leaves none behind.
int SystemCommandServer::TestCommandServer() {
  long selector = kSelectorOpenInputCount;
  long openInputCount = 0;
  MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
  if (commandQueue_ != nullptr) commandQueue_->inquire(1, &selector, 1, &openInputCount, 0, nullptr);
  if (!errors->IsOK()) errors->HandleAndRemove(0);
  if (openInputCount == 0) {
    TracePrintf(kCommandTrace, kTraceAlways, "FVX Command Server Possibly Not Ready...\n");
    return 0;
  }
  return 1;
}

}  // namespace zvx
