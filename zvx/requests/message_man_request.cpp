#include "zvx/requests/message_man_request.h"

#include <algorithm>
#include <cstring>

#include "agf/ras1.h"
#include "vx/vxc.h"
#include "zvx/requests/message_man_server.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/exceptions.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/signals.h"
#include "zvx/runtime/trace.h"
#include "zvx/runtime/vx_connection.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_message_tag.h"
#include "zvx/runtime/vx_open_queue.h"

namespace zvx {

namespace {

TracePoint kRetryTrace = RAS1_POINT("zvxmsgmn", "MessageManRequest::RetryMessage");

// Open options.
constexpr long kOpenBrowse = VXOO_BROWSE | VXOO_FAIL_IF_QUIESCING;                                  // 8200
constexpr long kOpenAction = VXOO_INPUT_EXCLUSIVE | VXOO_BROWSE | VXOO_FAIL_IF_QUIESCING;           // 8204
constexpr long kOpenPurge = VXOO_INPUT_SHARED | VXOO_BROWSE | VXOO_FAIL_IF_QUIESCING;               // 8202
// Get options.
constexpr long kBrowseNext = VXGMO_BROWSE_NEXT | VXGMO_NO_SYNCPOINT | VXGMO_FAIL_IF_QUIESCING;      // 8228
constexpr long kReadConverted =
    VXGMO_CONVERT | VXGMO_FAIL_IF_QUIESCING | VXGMO_BROWSE_MSG_UNDER_CURSOR | VXGMO_NO_SYNCPOINT;  // 26628
static_assert(kOpenBrowse == 8200 && kOpenAction == 8204 && kOpenPurge == 8202);
static_assert(kBrowseNext == 8228 && kReadConverted == 26628);

constexpr long kWorkMessageSize = 1024;
// A storage error of these operations is logged naming VXMessageUniqueifier.
constexpr int kStorageClassName = 17;
constexpr size_t kDeadLetterDestQName = 12, kDeadLetterDestQMgrName = 60;
// A message that reaches the command queue runs as a command of whoever it runs as.
constexpr char kCommandQueue[] = "SYSTEM.ADMIN.COMMAND.QUEUE";

MAGFExceptionHandler* errors() { return MAGFExceptionHandler::Get(); }

VXMessage* newWorkMessage() {
  auto* message = new VXMessage(kWorkMessageSize);
  if (message == nullptr && Logger != nullptr) Logger->LogError(3, "VXMessage");
  return message;
}

// Reason of the registered error, 0 when none.
long registeredReason() {
  MAGFException* error = errors()->GetCurExp();
  return error != nullptr ? error->GetRC() : 0;
}

long registeredCompletion() {
  MAGFException* error = errors()->GetCurExp();
  return error != nullptr ? error->GetCC() : 0;
}

// A blank-padded 48-character name field into a terminated name without the blanks.
void copyNameField(char* out, const unsigned char* field) {
  std::memcpy(out, field, VX_Q_NAME_LENGTH);
  out[VX_Q_NAME_LENGTH] = '\0';
  for (int i = VX_Q_NAME_LENGTH - 1; i >= 0 && (out[i] == ' ' || out[i] == '\0'); --i) out[i] = '\0';
}

// Whether the opened destination is the command queue, named so or reached through an alias.
bool reachesCommandQueue(VXOpenQueue& destination, const char* requested) {
  if (std::strcmp(requested, kCommandQueue) == 0) return true;
  const VXOD* od = destination.VXOpenDescriptor();
  if (od == nullptr) return false;
  char resolved[VX_Q_NAME_LENGTH + 1];
  copyNameField(resolved, reinterpret_cast<const unsigned char*>(od->ResolvedQName));
  return std::strcmp(resolved, kCommandQueue) == 0;
}

}  // namespace

MessageManRequest::MessageManRequest(int code, const char* queueName, const unsigned char* msgId,
                                     const unsigned char* correlId, const char* tag, const char* alternateUserId,
                                     short commandLevel, const unsigned char* groupId, const char* destQMgr,
                                     const char* destQueue)
    : commandLevel_(commandLevel) {
  SetRequest(code);
  std::strncpy(queueName_, queueName != nullptr ? queueName : "", sizeof queueName_ - 1);
  if (msgId != nullptr) std::memcpy(msgId_, msgId, sizeof msgId_);
  if (correlId != nullptr) std::memcpy(correlId_, correlId, sizeof correlId_);
  if (tag != nullptr) std::memcpy(tag_, tag, sizeof tag_);
  std::memset(alternateUserId_, ' ', 12);
  if (alternateUserId != nullptr) {
    const size_t length = strnlen(alternateUserId, 12);
    std::memcpy(alternateUserId_, alternateUserId, length);
  }
  alternateUserId_[12] = '\0';
  if (groupId != nullptr) std::memcpy(groupId_, groupId, sizeof groupId_);
  if (destQMgr != nullptr) std::strncpy(destQMgr_, destQMgr, 48);
  if (destQueue != nullptr) std::strncpy(destQueue_, destQueue, 48);
  completion_.reset();
}

MessageManRequest::~MessageManRequest() {
  results_.clearAndDestroy();
  // A browse handle is closed on the collection thread, the only user of its connection.
  if (MessageManServer* server = browseServer_.load()) server->Abandon(this);
  delete openQueue_;
}

VXOpenQueue* MessageManRequest::TakeBrowseHandle() {
  VXOpenQueue* handle = openQueue_;
  openQueue_ = nullptr;
  return handle;
}

MessageManRequest* MessageManRequest::SetRequest(int code) {
  requestCode_ = code;
  return this;
}

long MessageManRequest::withAlternateUser(long options) const {
  return alternateUserId_[0] != ' ' ? options | VXOO_ALTERNATE_USER_AUTHORITY : options;
}

const char* MessageManRequest::alternateUserArgument() const {
  return alternateUserId_[0] != ' ' ? alternateUserId_ : nullptr;
}

void MessageManRequest::closeQueue() {
  delete openQueue_;
  openQueue_ = nullptr;
}

void MessageManRequest::setCodes(int32_t completion, int32_t reason) {
  completionCode_ = completion;
  reasonCode_ = reason;
}

void MessageManRequest::record() {
  setCodes(static_cast<int32_t>(registeredCompletion()), static_cast<int32_t>(registeredReason()));
}

bool MessageManRequest::openForReading(VXInterface* connection, long options, ReadKind kind) {
  openQueue_ = new VXOpenQueue(connection, queueName_, withAlternateUser(options), nullptr, nullptr,
                               alternateUserArgument());
  if (openQueue_ != nullptr && errors()->IsOK()) return true;
  switch (errors()->GetExpType()) {
    case ExpNoMemory:
      errors()->HandleAndRemove(kStorageClassName);
      if (kind == kReading) reasonCode_ = kReasonInternalError;
      break;
    case ExpQueue:
      record();
      errors()->HandleAndRemove(kStorageClassName);
      break;
    case ExpShutdown:
      record();
      break;
    default:
      if (kind == kReading) reasonCode_ = kReasonInternalError;
      break;
  }
  closeQueue();
  return false;
}

bool MessageManRequest::openForAction(VXInterface* connection, long options) {
  openQueue_ = new VXOpenQueue(connection, queueName_, withAlternateUser(options), nullptr, nullptr,
                               alternateUserArgument());
  if (openQueue_ != nullptr && errors()->IsOK()) return true;
  if (openQueue_ == nullptr && errors()->IsOK()) errors()->CreateNewException();
  closeQueue();
  return false;
}

void MessageManRequest::GetMessageList(VXInterface* connection) {
  if (!openForReading(connection, kOpenBrowse, kListing)) return;
  VXGetMessageOptions options(kBrowseNext, VXWI_UNLIMITED);
  int listed = 0;
  // A quiescing agent's get returns at once with neither a message nor an error:
  // the listing ends then (IsQuiescing also covers a registered error).
  while (!IsQuiescing()) {
    VXMessage* work = newWorkMessage();
    if (work == nullptr) {
      closeQueue();
      return;
    }
    work->ClearMsgId();
    work->ClearCorrelId();
    openQueue_->GetLocateHeaders(options, *work);
    if (errors()->IsOK()) {
      results_.append(work);
      ++listed;
    } else {
      delete work;
    }
  }
  const int kind = errors()->GetExpType();
  if (kind == ExpQueue && registeredCompletion() == VXCC_FAILED && registeredReason() == VXRC_NO_MSG_AVAILABLE) {
    if (listed == 0) setCodes(VXCC_FAILED, VXRC_NO_MSG_AVAILABLE);
    errors()->Remove();
  } else if (kind == ExpQueue || kind == ExpTranslation) {
    record();
    errors()->HandleAndRemove(kStorageClassName);
  } else if (kind == ExpShutdown) {
    record();
  } else {
    errors()->HandleAndRemove(kStorageClassName);
  }
  closeQueue();
}

VXMessage* MessageManRequest::findTagged(VXMessage* work) {
  VXGetMessageOptions options(kBrowseNext, VXWI_UNLIMITED);
  VXMessageUniqueifier uniqueifier;
  for (;;) {
    // A stopping agent's get returns neither a message nor an error: the walk
    // ends here instead of going round for ever.
    if (IsQuiescing()) {
      if (errors()->IsOK()) ProcessManagerInactive();
      return nullptr;
    }
    work->SetMsgId(msgId_);
    work->SetCorrelId(correlId_);
    openQueue_->GetLocateHeaders(options, *work);
    if (!errors()->IsOK()) return nullptr;
    uniqueifier.SetMessageTag(*work);
    if (std::memcmp(static_cast<const char*>(uniqueifier), tag_, sizeof tag_) == 0) return work;
  }
}

void MessageManRequest::finishRead() {
  switch (errors()->GetExpType()) {
    case ExpNone: break;
    case ExpQueue:
      record();
      errors()->Remove();
      break;
    case ExpTranslation:
      record();
      errors()->HandleAndRemove(kStorageClassName);
      break;
    case ExpShutdown: record(); break;
    default: reasonCode_ = kReasonInternalError; break;
  }
}

void MessageManRequest::GetMessage(VXInterface* connection) {
  if (!openForReading(connection, kOpenBrowse, kReading)) return;
  VXMessage* work = newWorkMessage();
  if (work == nullptr) {
    closeQueue();
    reasonCode_ = kReasonInternalError;
    return;
  }
  if (findTagged(work) != nullptr) {
    results_.append(work);
  } else {
    finishRead();
    delete work;
  }
  closeQueue();
}

void MessageManRequest::GetMessageContents(VXInterface* connection) {
  if (!openForReading(connection, kOpenBrowse, kReading)) return;
  VXMessage* work = newWorkMessage();
  VXMessage* converted = newWorkMessage();
  if (work == nullptr || converted == nullptr) {
    delete work;
    delete converted;
    closeQueue();
    reasonCode_ = kReasonInternalError;
    return;
  }
  if (findTagged(work) == nullptr) {
    finishRead();
    delete work;
    delete converted;
    closeQueue();
    return;
  }
  results_.append(work);
  VXGetMessageOptions options(kReadConverted, VXWI_UNLIMITED);
  converted->SetMsgId(msgId_);
  converted->SetCorrelId(correlId_);
  openQueue_->GetLocateHeaders(options, *converted);
  if (errors()->IsOK()) {
    results_.append(converted);
    convertStatus_ = 0;
  } else {
    delete converted;
    switch (errors()->GetExpType()) {
      case ExpQueue:
        record();
        convertStatus_ = reasonCode_;
        errors()->Remove();
        break;
      case ExpTranslation:
        record();
        convertStatus_ = reasonCode_;
        errors()->HandleAndRemove(kStorageClassName);
        break;
      case ExpShutdown:
        record();
        convertStatus_ = reasonCode_;
        break;
      default:
        reasonCode_ = kReasonInternalError;
        convertStatus_ = kReasonInternalError;
        break;
    }
  }
  closeQueue();
}

void MessageManRequest::commitAction(VXInterface* connection, int result) {
  if (result == 0) return;
  // The group scan ends at the end of the queue: a clean end, not a failure.
  if (errors()->GetExpType() == ExpQueue && registeredReason() == VXRC_NO_MSG_AVAILABLE) errors()->Remove();
  // A commit under a registered failure would register a second one; the
  // final step backs the unit out instead.
  if (errors()->IsOK()) connection->Commit();
}

void MessageManRequest::finishAction(VXInterface* connection, int result, bool unitStarted) {
  VXInterface* backout = unitStarted ? connection : nullptr;
  switch (errors()->GetExpType()) {
    case ExpNone: break;
    case ExpNoMemory: errors()->HandleAndRemove(kStorageClassName); break;
    case ExpQueue:
      if (result != 0 && registeredReason() == VXRC_NO_MSG_AVAILABLE) {
        errors()->Remove();
        break;
      }
      record();
      errors()->HandleQueueExp(3, nullptr, backout);
      break;
    case ExpTranslation:
      record();
      errors()->HandleQueueExp(3, nullptr, backout);
      break;
    case ExpShutdown:
      record();
      if (backout != nullptr) errors()->HandleQueueExp(0, nullptr, backout);
      break;
    default: break;
  }
}

void MessageManRequest::DeleteMessage(VXInterface* connection) {
  int result = 0;
  bool found = false;
  if (openForAction(connection, kOpenAction)) {
    if (VXMessage* message = openQueue_->findMessage(msgId_, correlId_, tag_)) {
      found = true;
      if (const unsigned char* group = message->MessageGroupId()) std::memcpy(groupId_, group, sizeof groupId_);
      connection->Commit();
      if (errors()->IsOK()) {
        result = openQueue_->GetMessageForAction(2, groupId_, commandLevel_, nullptr);
        commitAction(connection, result);
      }
      delete message;
    }
  }
  finishAction(connection, result, found);
  closeQueue();
}

bool MessageManRequest::retryDestination(const VXMessage& message, char* queue, char* manager) {
  if (destQueue_[0] != '\0') {
    std::strcpy(queue, destQueue_);
    std::strcpy(manager, destQMgr_);
    return true;
  }
  const unsigned char* header = message.HeaderAt(VXMessage::DeadLetterHeader);
  if (header == nullptr) {
    setCodes(VXCC_FAILED, kReasonRetryImpossible);
    return false;
  }
  copyNameField(queue, header + kDeadLetterDestQName);
  copyNameField(manager, header + kDeadLetterDestQMgrName);
  std::strncpy(destQueue_, queue, 48);
  std::strncpy(destQMgr_, manager, 48);
  return true;
}

void MessageManRequest::RetryMessage(VXInterface* connection) {
  int result = 0;
  bool found = false;
  VXOpenQueue* destination = nullptr;
  if (openForAction(connection, kOpenAction)) {
    if (VXMessage* message = openQueue_->findMessage(msgId_, correlId_, tag_)) {
      found = true;
      connection->Commit();
      const bool deadLetter = std::memcmp(message->Format(), VXFMT_DEAD_LETTER_HEADER, 8) == 0;
      char queue[49] = {}, manager[49] = {};
      bool go = errors()->IsOK();
      if (go && deadLetter && message->HeaderAt(VXMessage::DeadLetterHeader) == nullptr) {
        setCodes(VXCC_FAILED, kReasonRetryImpossible);
        go = false;
      }
      if (go && destQueue_[0] == '\0' && !deadLetter) {
        setCodes(VXCC_FAILED, kReasonRetryImpossible);
        go = false;
      }
      go = go && retryDestination(*message, queue, manager);
      if (go) {
        destination = new VXOpenQueue(connection, queue, withAlternateUser(VXOO_OUTPUT), nullptr, manager,
                                      alternateUserArgument());
        if (destination != nullptr && !errors()->IsOK()) {
          delete destination;
          destination = nullptr;
        }
        if (destination != nullptr && alternateUserId_[0] == ' ' && reachesCommandQueue(*destination, queue)) {
          // Under the agent's own identity a message must not become a command.
          TracePrintf(kRetryTrace, RAS1_DETAIL, "Retry to %s without an alternate user refused\n", queue);
          setCodes(VXCC_FAILED, kReasonAccessDenied);
          delete destination;
          destination = nullptr;
        }
        if (const unsigned char* group = message->MessageGroupId()) std::memcpy(groupId_, group, sizeof groupId_);
        if (destination != nullptr) {
          result = openQueue_->GetMessageForAction(1, groupId_, commandLevel_, destination);
          commitAction(connection, result);
        }
      }
      delete message;
    }
  }
  finishAction(connection, result, found);
  delete destination;
  closeQueue();
}

void MessageManRequest::PurgeMessages(VXInterface* connection) {
  int result = 0;
  const bool opened = openForAction(connection, kOpenPurge);
  if (opened) {
    connection->Commit();
    if (errors()->IsOK()) {
      result = openQueue_->PurgeMessages(requestCode_ == kMsgManPurgeLimited ? 1 : 0);
      commitAction(connection, result);
    }
  }
  finishAction(connection, result, opened);
  closeQueue();
}

void MessageManRequest::StartBrowse(VXInterface* connection) {
  if (!openForReading(connection, kOpenBrowse, kReading)) return;
  getOptions_.SetOptions(kBrowseNext);
}

void MessageManRequest::GetNext() {
  if (openQueue_ == nullptr) return;
  VXMessage* work = newWorkMessage();
  if (work == nullptr) {
    closeQueue();
    return;
  }
  work->ClearMsgId();
  work->ClearCorrelId();
  openQueue_->GetLocateHeaders(getOptions_, *work);
  if (errors()->IsOK()) {
    results_.append(work);
    return;
  }
  delete work;
  const int kind = errors()->GetExpType();
  if (kind == ExpQueue && registeredCompletion() == VXCC_FAILED && registeredReason() == VXRC_NO_MSG_AVAILABLE) {
    errors()->Remove();
  } else if (kind == ExpQueue || kind == ExpTranslation) {
    record();
    errors()->HandleAndRemove(kStorageClassName);
  } else if (kind == ExpShutdown) {
    record();
  } else {
    errors()->HandleAndRemove(kStorageClassName);
  }
}

void MessageManRequest::EndBrowse() { closeQueue(); }

void MessageManRequest::ProcessManagerInactive() { setCodes(VXCC_FAILED, kReasonManagerInactive); }

}  // namespace zvx
