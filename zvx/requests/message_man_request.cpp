#include "zvx/requests/message_man_request.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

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
// A message that reaches a command input runs as a command of whoever put it
// there: the agent, or the alternate user it acts for.
constexpr const char* kCommandQueues[] = {"SYSTEM.ADMIN.COMMAND.QUEUE", "SYSTEM.COMMAND.INPUT"};
// Definitions followed at most, so that definitions that lead round in a circle end.
constexpr int kMaxResolveSteps = 16;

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

// A 48-byte name attribute without its trailing blanks and NULs.
std::string nameOf(const char* field) {
  size_t length = strnlen(field, VX_Q_NAME_LENGTH);
  while (length > 0 && field[length - 1] == ' ') --length;
  return std::string(field, length);
}

// One queue's definition as the queue manager holds it.
struct QueueDefinition {
  bool known = false;  // false: the queue manager knows no queue of that name
  long type = 0;
  long usage = 0;
  std::string base;         // alias
  std::string remoteQueue;  // remote
  std::string remoteQMgr;   // remote
};

// Inquires a definition under the agent's own identity. False with the error
// left registered when an inquiry failed; an unknown name is no failure.
bool inquireDefinition(VXInterface* connection, const std::string& name, QueueDefinition& definition) {
  definition = QueueDefinition{};
  long selector = VXIA_Q_TYPE;
  connection->QueueInquire(name.c_str(), 1, &selector, 1, &definition.type, 0, nullptr);
  if (!errors()->IsOK()) {
    connection->ExpCleanUp();
    if (errors()->GetExpType() == ExpShutdown || registeredReason() != VXRC_UNKNOWN_OBJECT_NAME) return false;
    errors()->Remove();
    return true;
  }
  definition.known = true;
  char names[2 * VX_Q_NAME_LENGTH] = {};
  if (definition.type == VXQT_ALIAS) {
    selector = VXCA_BASE_Q_NAME;
    connection->QueueInquire(name.c_str(), 1, &selector, 0, nullptr, VX_Q_NAME_LENGTH, names);
    definition.base = nameOf(names);
  } else if (definition.type == VXQT_REMOTE) {
    long selectors[] = {VXCA_REMOTE_Q_NAME, VXCA_REMOTE_Q_MGR_NAME};
    connection->QueueInquire(name.c_str(), 2, selectors, 0, nullptr, sizeof names, names);
    definition.remoteQueue = nameOf(names);
    definition.remoteQMgr = nameOf(names + VX_Q_NAME_LENGTH);
  } else if (definition.type == VXQT_LOCAL) {
    selector = VXIA_USAGE;
    connection->QueueInquire(name.c_str(), 1, &selector, 1, &definition.usage, 0, nullptr);
  }
  if (errors()->IsOK()) return true;
  connection->ExpCleanUp();
  return false;
}

enum class Landing { kElsewhere, kRefused, kFailed };

// Where a message put to queue on manager would land, followed through the
// queue manager's definitions as a put resolves them: a queue-manager alias
// (a remote definition without a remote queue, named as the manager), an
// alias queue to its target, a remote definition to its remote queue and
// manager. Refused when it reaches a command input (either command queue, or
// the one the queue manager names, of whichever queue manager) or a
// transmission queue, whose messages go where the header in their data says.
// kFailed leaves the inquiry's error registered.
Landing whereRetryLands(VXInterface* connection, std::string queue, std::string manager) {
  const std::string local = nameOf(connection->GetVXManagerName());
  std::vector<std::string> inputs(std::begin(kCommandQueues), std::end(kCommandQueues));
  long selector = VXCA_COMMAND_INPUT_Q_NAME;
  char named[VX_Q_NAME_LENGTH] = {};
  connection->ManagerInquire(1, &selector, 0, nullptr, sizeof named, named);
  if (!errors()->IsOK()) return Landing::kFailed;
  if (!nameOf(named).empty()) inputs.push_back(nameOf(named));
  for (int step = 0; step < kMaxResolveSteps; ++step) {
    if (std::find(inputs.begin(), inputs.end(), queue) != inputs.end()) return Landing::kRefused;
    QueueDefinition definition;
    if (!manager.empty() && manager != local) {
      if (!inquireDefinition(connection, manager, definition)) return Landing::kFailed;
      if (!definition.known || definition.type != VXQT_REMOTE || !definition.remoteQueue.empty())
        return Landing::kElsewhere;  // another queue manager's queue, its name checked above
      manager = definition.remoteQMgr;
      continue;
    }
    if (!inquireDefinition(connection, queue, definition)) return Landing::kFailed;
    if (!definition.known) return Landing::kElsewhere;  // the open reports the unknown name
    switch (definition.type) {
      case VXQT_ALIAS:
        queue = definition.base;
        break;
      case VXQT_REMOTE:
        if (!definition.remoteQueue.empty()) queue = definition.remoteQueue;
        manager = definition.remoteQMgr;
        break;
      case VXQT_LOCAL:
        return definition.usage == VXUS_TRANSMISSION ? Landing::kRefused : Landing::kElsewhere;
      default:
        return Landing::kElsewhere;  // a model queue: a new local queue
    }
  }
  return Landing::kRefused;
}

}  // namespace

void LogStoppedShort(const char* operation, const char* queueName, const std::string& progress) {
  if (Logger != nullptr) Logger->LogError(120, operation, queueName != nullptr ? queueName : "", progress.c_str());
}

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
  if (stoppedShort()) {
    closeQueue();
    return false;
  }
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
  if (!stoppedShort() && openQueue_ == nullptr && errors()->IsOK()) errors()->CreateNewException();
  closeQueue();
  return false;
}

bool MessageManRequest::browsedWhole(VXMessage& work, VXGetMessageOptions& options) {
  // A message whose headers could not be converted is not handed out.
  return openQueue_->GetLocateHeaders(options, work) && errors()->GetExpType() != ExpTranslation;
}

void MessageManRequest::GetMessageList(VXInterface* connection) {
  if (!openForReading(connection, kOpenBrowse, kListing)) return;
  VXGetMessageOptions options(kBrowseNext, VXWI_UNLIMITED);
  int listed = 0;
  // A quiescing agent's get returns at once with neither a message nor an error:
  // the listing ends then (IsQuiescing also covers a registered error). A
  // message browsed just before the stop is listed.
  while (!IsQuiescing()) {
    VXMessage* work = newWorkMessage();
    if (work == nullptr) {
      closeQueue();
      return;
    }
    work->ClearMsgId();
    work->ClearCorrelId();
    if (browsedWhole(*work, options)) {
      results_.append(work);
      ++listed;
    } else {
      delete work;
    }
  }
  if (stoppedShort()) {
    closeQueue();
    return;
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
    if (stoppedShort() || IsQuiescing()) return nullptr;
    work->SetMsgId(msgId_);
    work->SetCorrelId(correlId_);
    openQueue_->GetLocateHeaders(options, *work);
    if (!errors()->IsOK()) return nullptr;
    uniqueifier.SetMessageTag(*work);
    if (std::memcmp(static_cast<const char*>(uniqueifier), tag_, sizeof tag_) == 0) return work;
  }
}

void MessageManRequest::finishRead() {
  // The stop's own error is left for the thread that ends the agent.
  if (reasonCode_ == kReasonAgentStopped) return;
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
  if (stoppedShort()) {
    delete converted;
  } else if (errors()->IsOK()) {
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

void MessageManRequest::commitAction(VXInterface* connection, int& result) {
  // Stopped part way: what the unit of work holds is backed out, and the
  // answer says the action did not finish.
  if (stoppedShort()) {
    if (errors()->IsOK()) {
      connection->Backout();
    } else {
      errors()->HandleQueueExp(0, nullptr, connection);  // backs out, the stop's error kept
    }
    result = 0;
    return;
  }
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
    } else {
      stoppedShort();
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

bool MessageManRequest::mayLandAt(VXInterface* connection, const char* queue, const char* manager) {
  switch (whereRetryLands(connection, queue, manager)) {
    case Landing::kElsewhere: return true;
    case Landing::kRefused:
      // No message becomes a command, whoever it would run as.
      TracePrintf(kRetryTrace, RAS1_DETAIL, "Retry to %s on %s refused: it reaches a command input\n", queue,
                  manager);
      setCodes(VXCC_FAILED, kReasonAccessDenied);
      return false;
    case Landing::kFailed:
      // What could not be resolved is not put; a lost connection stays registered.
      record();
      if (errors()->GetExpType() != ExpShutdown) errors()->HandleAndRemove(kStorageClassName);
      return false;
  }
  return false;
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
      if (go) go = mayLandAt(connection, queue, manager);
      if (go) {
        destination = new VXOpenQueue(connection, queue, withAlternateUser(VXOO_OUTPUT), nullptr, manager,
                                      alternateUserArgument());
        if (destination != nullptr && !errors()->IsOK()) {
          delete destination;
          destination = nullptr;
        }
        if (const unsigned char* group = message->MessageGroupId()) std::memcpy(groupId_, group, sizeof groupId_);
        if (destination != nullptr) {
          result = openQueue_->GetMessageForAction(1, groupId_, commandLevel_, destination);
          commitAction(connection, result);
        }
      }
      if (!go || destination == nullptr) stoppedShort();
      delete message;
    } else {
      stoppedShort();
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
      // The purge's gets are outside the unit of work: a stop keeps what was
      // taken off, and the answer says how far it got.
      result = openQueue_->PurgeMessages(requestCode_ == kMsgManPurgeLimited ? 1 : 0, &purged_, &depthAtStart_);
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
  // A message browsed just before a stop is handed out: the walk ends at its
  // next step, and counts every message it was given.
  if (browsedWhole(*work, getOptions_)) {
    results_.append(work);
    return;
  }
  delete work;
  if (stoppedShort()) return;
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

void MessageManRequest::ProcessAgentStop() { setCodes(VXCC_FAILED, kReasonAgentStopped); }

bool MessageManRequest::stoppedShort() {
  // A stop by signal (SIGQUIT, SIGINT ...) is registered as the quiesce
  // error; one asked of the framework (SIGTERM, shutdown) only marks the stop.
  const bool stopping = errors()->IsOK() ? IsQuiescing() != 0 : errors()->GetExpType() == ExpQuiesce;
  if (!stopping) return false;
  ProcessAgentStop();
  return true;
}

}  // namespace zvx
