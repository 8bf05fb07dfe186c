/*
 * Turns error objects into numbered log messages, with type and operation codes mapped to words
 * through two fixed tables. The dynamic type of the object picks the LogError override, and with
 * it the message number and arguments. An override first claims the object's single log slot
 * through markLogged() and only then looks at the global Logger, so an error logged while Logger
 * is null counts as logged and stays silent afterwards.
 */
#include "zgt/agent/vx_exceptions.h"

#include <cstring>
#include <iterator>

#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/vx_object_descriptor.h"
#include "zgt/agent/vx_open_queue.h"

namespace zgt {

namespace {

// Indexed directly by type code, so the order is fixed: kBadVXReturnCode (1) and
// kPCFMessageOverflow (7) must keep finding their texts at those positions.
constexpr char kTypeNames[][40] = {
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
};

constexpr char kOperationNames[][8] = {"VXPUT", "VXGET", "VXOPEN", "VXCLOSE", "VXINQ",
                                       "VXCONN", "VXDISC", "VXCMIT", "VXBACK"};

}  // namespace

const char* MAGFException::TypeName(int32_t type) {
  if (type < 0 || type >= static_cast<int32_t>(std::size(kTypeNames))) return kTypeNames[0];
  return kTypeNames[type];
}

bool MAGFException::markLogged() {
  if (logged_ != 0) return false;
  logged_ = 1;
  return true;
}

void MAGFException::LogError() {
  if (markLogged() && Logger != nullptr) Logger->LogError(25, TypeName(type_));
}

const char* VXException::Operation() const {
  // Operations count from 1 and the table from 0: 9 reads index 8, "VXBACK", while 0 and 10 give
  // "".
  if (operation_ < 1 || operation_ > static_cast<int32_t>(std::size(kOperationNames))) return "";
  return kOperationNames[operation_ - 1];
}

void VXException::LogError() {
  if (markLogged() && Logger != nullptr) {
    Logger->LogError(21, Operation(), static_cast<unsigned>(completionCode_), static_cast<unsigned>(reasonCode_));
  }
}

void VXQueueException::LogError() {
  if (!markLogged() || Logger == nullptr) return;
  // The queue's name, or the dynamic name its descriptor asked for.
  char name[VX_Q_NAME_LENGTH + 1] = "   ";
  if (queue_ != nullptr) {
    const char* queueName = static_cast<const char*>(*queue_);
    if (queueName[0] != '\0' && queueName[0] != ' ') {
      // The scan is bounded because a name that fills the whole field need not end in a NUL; the
      // buffer's extra byte leaves room for the one added below.
      const size_t length = strnlen(queueName, VX_Q_NAME_LENGTH);
      std::memcpy(name, queueName, length);
      name[length] = '\0';
    } else if (VXObjectDescriptor* od = queue_->GetOpenDescriptorInstance()) {
      std::memcpy(name, od->getObjectDescriptor()->DynamicQName, VX_Q_NAME_LENGTH);
      name[VX_Q_NAME_LENGTH] = '\0';
    }
  }
  Logger->LogError(22, name, Operation(), static_cast<unsigned>(CompletionCode()),
                   static_cast<unsigned>(ReasonCode()));
}

}  // namespace zgt
