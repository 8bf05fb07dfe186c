/*
 * Keeps the state of one queue across opens: names, options, handle and descriptor, with the
 * middleware calls left to the connection given to VXOpenQ. VXOpenQ checks the names, builds the
 * descriptor and calls VXQueueOpen, which sets handle_; the get, put and inquire methods then pass
 * this object on to the same connection. The connection lists the queue once it is open and
 * deletes those still listed when it ends, so a queue must not outlive its connection.
 */
#include "zgt/agent/vx_open_queue.h"

#include <cstring>
#include <string>

#include "zgt/agent/vx_exceptions.h"
#include "zgt/agent/vx_interface.h"
#include "zgt/agent/vx_object_descriptor.h"
#include "zgt/agent/vx_records.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCVXIF";

// N comes from the array, and copying at most N - 1 characters leaves a NUL at the end. The field
// is cleared first, so text must not point into it.
template <size_t N>
void copyField(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  if (text != nullptr) std::strncpy(field, text, N - 1);
}

// True when the name, trailing blanks not counted, fits a descriptor field.
bool fits(const std::string& name, size_t width) {
  // With width 48, the last nonblank of a 48-letter name is at index 47 and fits; a 49th letter at
  // index 48 does not. A blank or empty name fits.
  const size_t last = name.find_last_not_of(' ');
  return last == std::string::npos || last < width;
}

}  // namespace

VXOpenQueue::~VXOpenQueue() {
  delete descriptor_;
  descriptor_ = nullptr;
  // The close has to run while the members still exist, as it reads them and takes the queue off
  // the connection's list.
  if (connection_ != nullptr && handle_ != 0) connection_->VXCloseQueue(*this, 0);
}

bool VXOpenQueue::operator==(const VXOpenQueue& other) const {
  // Handles are compared only within one connection, and only while this queue has one; otherwise
  // the names decide.
  if (connection_ != other.connection_) return false;
  if (handle_ != 0) return handle_ == other.handle_;
  return std::strcmp(queueName_, other.queueName_) == 0;
}

bool VXOpenQueue::isEqual(const RWCollectable* other) const {
  return other != nullptr && other->isA() == VXOpenQueueID && *this == *static_cast<const VXOpenQueue*>(other);
}

VXOD* VXOpenQueue::GetOpenDescriptor() const {
  return descriptor_ != nullptr ? descriptor_->getObjectDescriptor() : nullptr;
}

int32_t VXOpenQueue::VXOpenQ(VXInterface* connection, const char* queueName, VXLONG openOptions,
                             const char* modelQueueName, const char* qmgrName, const char* alternateUserId) {
  ZGT_TRACE_FUNCTION(kUnit, "VXOpenQueue::VXOpenQ", ZDW_TRACE_PUBLIC);
  connection_ = connection;
  openOptions_ = openOptions;
  // The caller's texts may be this queue's own fields: copy them first.
  const std::string name = queueName != nullptr ? queueName : "";
  const std::string qmgr = qmgrName != nullptr ? qmgrName : "";
  const char* objectName = name.c_str();
  const char* dynamicName = nullptr;
  // With a model queue, the model is the object to open and the caller's name becomes the name, or
  // pattern, for the queue created from it.
  if (modelQueueName != nullptr) {
    objectName = modelQueueName;
    dynamicName = name.c_str();
  }
  // Cut to the descriptor's fields, a longer name would open another queue,
  // or a queue of another queue manager: refused, nothing is opened.
  VXLONG nameError = 0;
  if (!fits(qmgr, VX_Q_MGR_NAME_LENGTH)) nameError = VXRC_Q_MGR_NAME_ERROR;
  else if (!fits(objectName, VX_Q_NAME_LENGTH)) nameError = VXRC_UNKNOWN_OBJECT_NAME;
  else if (dynamicName != nullptr && !fits(dynamicName, VX_Q_NAME_LENGTH)) nameError = VXRC_DYNAMIC_Q_NAME_ERROR;
  if (nameError != 0) {
    ZGT_TRACE_LINE("Name too long to open queue %s at queue manager %s", name.c_str(), qmgr.c_str());
    completionCode_ = VXCC_FAILED;
    reasonCode_ = nameError;
    return ZGT_TRACE_RESULT(reasonCode_);
  }
  copyField(qmgrName_, qmgr.c_str());
  if (alternateUserId != nullptr && alternateUserId[0] != '\0') {
    // The temporary string is a copy made before copyField clears the field, which matters when
    // the caller passes alternateUserId_ itself.
    copyField(alternateUserId_, std::string(alternateUserId).substr(0, VX_USER_ID_LENGTH).c_str());
    openOptions_ |= VXOO_ALTERNATE_USER_AUTHORITY;
  } else {
    copyField(alternateUserId_, nullptr);
    // Options kept from an earlier open may still carry the bit, so it is cleared when there is no
    // user id.
    openOptions_ &= ~VXOO_ALTERNATE_USER_AUTHORITY;
  }
  if (descriptor_ == nullptr) {
    descriptor_ = new VXObjectDescriptor(VXOT_Q, objectName, qmgrName_, dynamicName,
                                         alternateUserId_[0] != '\0' ? alternateUserId_ : nullptr);
  }
  if (connection_ == nullptr) {
    completionCode_ = VXCC_FAILED;
    reasonCode_ = kVXNotConnected;
    return ZGT_TRACE_RESULT(reasonCode_);
  }
  VXException* exception = nullptr;
  connection_->VXQueueOpen(*this, exception);
  if (exception == nullptr) {
    // The descriptor now holds the created queue's name; the caller's text may have been just a
    // pattern.
    if (modelQueueName != nullptr) {
      descriptor_->ReturnQueueName(queueName_, sizeof queueName_);
    } else {
      copyField(queueName_, name.c_str());
    }
    completionCode_ = VXCC_OK;
    reasonCode_ = 0;
  } else {
    exception->LogError();
    completionCode_ = exception->CompletionCode();
    reasonCode_ = exception->ReasonCode();
    delete exception;
  }
  return ZGT_TRACE_RESULT(reasonCode_);
}

int32_t VXOpenQueue::UseAlternateUserId(const char* userId) {
  ZGT_TRACE_FUNCTION(kUnit, "VXOpenQueue::UseAlternateUserId", ZDW_TRACE_PUBLIC);
  const char* wanted = userId != nullptr ? userId : "";
  if (std::strcmp(wanted, alternateUserId_) == 0 || connection_ == nullptr) return ZGT_TRACE_RESULT(0);
  connection_->VXCloseQueue(*this, 0);
  // VXOpenQ builds a descriptor only when there is none, so the old one has to go or the new user
  // id would not reach it.
  delete descriptor_;
  descriptor_ = nullptr;
  const std::string name = queueName_;
  const std::string qmgr = qmgrName_;
  return ZGT_TRACE_RESULT(VXOpenQ(connection_, name.c_str(), openOptions_, nullptr, qmgr.c_str(), wanted));
}

int32_t VXOpenQueue::Get(VXGetMessageOptions& options, VXMessage& message) {
  return connection_ != nullptr ? connection_->VXGetQueue(*this, options, message) : 0;
}

int32_t VXOpenQueue::GetAny(VXGetMessageOptions& options, VXMessage& message) {
  if (connection_ == nullptr) return 0;
  // Ids left from an earlier get would limit this one to matching messages.
  message.ClearMsgId();
  message.ClearCorrelId();
  return connection_->VXGetQueue(*this, options, message);
}

namespace {

void setIds(VXMessage& message, const VXBYTE* msgId, const VXBYTE* correlId) {
  // A null id clears the field, so nothing stays from the message's earlier use.
  if (msgId != nullptr) message.SetMsgId(msgId); else message.ClearMsgId();
  if (correlId != nullptr) message.SetCorrelId(correlId); else message.ClearCorrelId();
}

}  // namespace

int32_t VXOpenQueue::GetSpecific(VXGetMessageOptions& options, VXMessage& message, const VXBYTE* msgId,
                                 const VXBYTE* correlId) {
  if (connection_ == nullptr) return 0;
  setIds(message, msgId, correlId);
  return connection_->VXGetQueue(*this, options, message);
}

int32_t VXOpenQueue::Put(VXMessage& message, VXPutMessageOptions& options, const VXBYTE* msgId,
                         const VXBYTE* correlId) {
  if (connection_ == nullptr) return 0;
  setIds(message, msgId, correlId);
  return connection_->VXPutQueue(*this, options, message);
}

void VXOpenQueue::inquire(VXLONG selectorCount, const VXLONG* selectors, VXLONG intAttrCount, VXLONG* intAttrs,
                          VXLONG charAttrLength, char* charAttrs, VXException*& exception) {
  exception = nullptr;
  if (connection_ != nullptr)
    connection_->QueueInquire(*this, selectorCount, selectors, intAttrCount, intAttrs, charAttrLength, charAttrs,
                              exception);
}

}  // namespace zgt
