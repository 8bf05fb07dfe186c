/*
 * Turns error objects into numbered log messages and makes heap copies of them. The LogError
 * overrides first pass markLogged, which lets an object through once, and then hand their own
 * message number and inserts to the logger. HandleError is the other way in and ends in the same
 * LogError. Errors from queue-manager calls take their connection, manager name and queue name
 * through the hooks in MiddlewareLinks, which are tested for null before use, so an error can
 * still be built and logged without them.
 */
#include "zvx/runtime/exceptions.h"

#include <cstring>

#include "zvx/runtime/log.h"
#include "zvx/runtime/signals.h"
#include "zvx/runtime/trace.h"

namespace zvx {

// The row order is fixed by the type codes the constructors pass: 7 from PCFOverflowException
// gives "PCFMessage Overflow", 23 from MessageTranException gives the last row. A row inserted in
// the middle would shift the texts after it.
const char ExceptionTypeChar[kExceptionTypeRows][40] = {
    "Undefined",
    "Bad VX API Return Code",
    "External Signal Received",
    "Memory Allocation Failure",
    "Bad Server",
    "Bad EventOpenOption from PCF",
    "Bad Command from PCF header",
    "PCFMessage Overflow",
    "Bad VXOpenQueue",
    "VXOpenQueue creation failed",
    "VXInterface creation failed",
    "SystemCommandServer creation failed",
    "ServerRequestProcessor creation failed",
    "QueueMask creation failed",
    "PCFMessageIterator creation failed",
    "EventQueueSet creation failed",
    "MessageManQueue creation failed",
    "ChannelMask creation failed",
    "Bad PCFMessage No Queuename defined",
    "Bad PCFMessage No MsgTag defined",
    "Bad PCFMessage No MsgId defined",
    "Bad PCFMessage No CorrelId defined",
    "Command Server not responding",
    "Message Translation Exception",
};

const char OperType[10][8] = {"VXPUT", "VXGET", "VXOPEN", "VXCLOSE", "VXINQ",
                              "VXCONN", "VXDISC", "VXCMIT", "VXBACK", "TIMEOUT"};

namespace {

constexpr int kNamedClasses = 23;
const char kClassNames[kNamedClasses][30] = {
    "Unknown", "QueueResource", "PCFMessage", "VXMessage", "Sample", "VXManagerResource",
    "VXOpenQueue", "VXBuffer", "ChannelResource", "ChannelConnectionResource",
    "EventQueueSet ", "QueueMask", "ChannelMask", "DisplayQueueCommand",
    "DisplayChannelCommand", "DisplayChannelStatusCommand", "MessageManQueue",
    "VXMessageUniqueifier", "VXInterface", "SystemCommandServer", "ServerRequestProcessor",
    "PCFMessageIterator", "TestCommandServer"};

TracePoint kQueueLog = RAS1_POINT("zvxexp", "VXQueueException::LogError");

// Without a Logger the message is dropped; the callers have set the logged mark by then, so it is
// not written later either.
void logError(int number, auto... inserts) {
  if (Logger != nullptr) Logger->LogError(number, inserts...);
}

const char* typeName(int code) {
  return code >= 0 && code < kExceptionTypeRows ? ExceptionTypeChar[code] : ExceptionTypeChar[0];
}

}  // namespace

const char* NewExceptionClassName(int index) {
  if (index < 0 || index >= kClassNameRows) return kClassNames[0];
  // Two fallbacks: an index inside the 243 rows but past the 23 names gives an empty string (30
  // gives ""), one outside the rows gives "Unknown" (300 or -1).
  return index < kNamedClasses ? kClassNames[index] : "";
}

// The mark is set before anything is written and is copied with the object, so a copy of a logged
// error stays silent too.
bool MAGFException::markLogged() {
  if (logged_) return false;
  logged_ = 1;
  return true;
}

void MAGFException::LogError() {
  if (markLogged()) logError(5, typeName(typeCode_));
}

void MAGFException::HandleError(int) { LogError(); }

void VXNewException::HandleError(int classNameIndex) {
  // The first nonzero index wins, and it must be set before LogError uses it: HandleError(6)
  // followed by HandleError(2) logs "VXOpenQueue" once and keeps 6.
  if (classIndex_ == 0) classIndex_ = classNameIndex;
  LogError();
}

void VXNewException::LogError() {
  if (markLogged()) logError(3, NewExceptionClassName(classIndex_));
}

VXException::VXException(long completionCode, long reasonCode, VXInterface* connection, int operation)
    : MAGFException(1),
      completionCode_(static_cast<int32_t>(completionCode)),
      reasonCode_(static_cast<int32_t>(reasonCode)),
      operation_(operation),
      connection_(connection) {
  const MiddlewareLinks& links = GetMiddlewareLinks();
  if (connection_ != nullptr && links.managerName != nullptr) {
    const char* name = links.managerName(connection_);
    // Copies at most 48 characters into the zero-filled 49-byte array, so the last byte stays the
    // terminator even for a longer name.
    if (name != nullptr) std::strncpy(managerName_, name, sizeof managerName_ - 1);
  }
}

VXException::~VXException() {
  const MiddlewareLinks& links = GetMiddlewareLinks();
  if (connection_ != nullptr && links.expCleanUp != nullptr) links.expCleanUp(connection_);
}

const char* VXException::Operation() const {
  // Operations count from 1 and the table from 0: operation 3 gives row 2, "VXOPEN"; 0 or 11 gives
  // an empty string.
  return operation_ >= 1 && operation_ <= 10 ? OperType[operation_ - 1] : "";
}

void VXException::LogError() {
  if (markLogged()) logError(1, Operation(), static_cast<int>(completionCode_), static_cast<int>(reasonCode_));
}

// The base class needs the connection before queue_ is set, so it is fetched from the parameter. A
// null queue or hook gives a null connection, and the manager name then stays empty.
VXQueueException::VXQueueException(VXOpenQueue* queue, int operation, long completionCode, long reasonCode)
    : VXException(completionCode, reasonCode,
                  queue != nullptr && GetMiddlewareLinks().queueConnection != nullptr
                      ? GetMiddlewareLinks().queueConnection(queue)
                      : nullptr,
                  operation),
      queue_(queue) {}

void VXQueueException::LogError() {
  if (!markLogged()) return;
  const char* name = " ";
  if (queue_ != nullptr) {
    const MiddlewareLinks& links = GetMiddlewareLinks();
    const char* own = links.queueName ? links.queueName(queue_) : nullptr;
    // An empty or blank-led name counts as no name, and the dynamic name is tried instead; if that
    // is null too, the single blank set above is logged.
    if (own == nullptr || own[0] == '\0' || own[0] == ' ')
      own = links.queueDynamicName ? links.queueDynamicName(queue_) : nullptr;
    if (own != nullptr) name = own;
  }
  // The agent's own queue may not exist yet; not finding it is no error.
  if (std::strstr(name, "ZVX.AGF.AGENT.QUEUE") != nullptr && std::strcmp(Operation(), "VXOPEN") == 0 &&
      completionCode_ == 2 && reasonCode_ == 2085) {
    // The error is already marked as logged here, so a later LogError will not write message 2 for
    // it.
    TracePrintf(kQueueLog, kTraceError, "(Info Only) Can't open queue %s as it is not known.\n", name);
    return;
  }
  logError(2, name, Operation(), static_cast<int>(completionCode_), static_cast<int>(reasonCode_));
}

void VXShutdown::LogError() {
  if (!markLogged()) return;
  // Operation 10 is the "TIMEOUT" row of OperType; it gets two messages without inserts in place
  // of the codes.
  if (operation_ == 10) {
    logError(16);
    logError(26);
  } else {
    logError(96, managerName_, Operation(), static_cast<int>(completionCode_), static_cast<int>(reasonCode_));
  }
}

void MessageTranException::LogError() {
  if (markLogged()) logError(22, static_cast<int>(ccsid_));
}

void MAGFQuiescing::LogError() {
  if (markLogged()) logError(ignored_ ? 14 : 4, QuiesceReasonName(reason_));
}

MAGFException* CopyException(const MAGFException& error) {
  // The casts rely on IsA naming the exact class. A subclass that keeps its parent's IsA would be
  // copied as the parent and lose its own fields, so a new copyable class needs its own code and a
  // case here. ExpNoMemory has no case and gives null.
  switch (error.IsA()) {
    case ExpGeneric: return new MAGFException(error);
    case ExpQueue: return new VXQueueException(static_cast<const VXQueueException&>(error));
    case ExpVX: return new VXException(static_cast<const VXException&>(error));
    case ExpPCFOverflow: return new PCFOverflowException(static_cast<const PCFOverflowException&>(error));
    case ExpTranslation: return new MessageTranException(static_cast<const MessageTranException&>(error));
    case ExpQuiesce: return new MAGFQuiescing(static_cast<const MAGFQuiescing&>(error));
    case ExpShutdown: return new VXShutdown(static_cast<const VXShutdown&>(error));
    default: return nullptr;
  }
}

}  // namespace zvx
