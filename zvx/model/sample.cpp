#include "zvx/model/sample.h"

#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

namespace {
constexpr long kEmptySampleSize = 256;
constexpr long kParamConnectionName = 3506;
constexpr long kParamQueueType = 20;
constexpr long kParamDefinitionType = 7;
constexpr long kParamChannelType = 1511;
constexpr long kResourceQueue = 2016;
constexpr long kResourceChannel = 3501;
}  // namespace

Sample::Sample() : message_(new PCFMessage(kEmptySampleSize, kPCFSizeLimit)), type_(0) {}

Sample::Sample(PCFMessage* message) : message_(message), type_(message != nullptr ? message->Type() : 0) {}

Sample::~Sample() { delete message_; }

Sample& Sample::operator<<(Sample& other) {
  if (&other == this) return *this;
  delete message_;
  message_ = other.message_;
  time_ = other.time_;
  type_ = other.type_;
  other.message_ = nullptr;
  return *this;
}

void Sample::ResourceName(char* dst, long capacity) const {
  dst[0] = '\0';
  if (message_ != nullptr) message_->ResourceName(dst, capacity);
}

void Sample::ConnectionName(char* dst, long capacity) const {
  dst[0] = '\0';
  if (message_ == nullptr) return;
  PCFMessageIterator found(message_);
  if (message_->FindStruc(kPCFString, kParamConnectionName, &found))
    CopyString(dst, found.Strings(), static_cast<int>(capacity), found.StringLength());
}

int Sample::integerOf(long resourceType, long id) const {
  if (message_ == nullptr || message_->ResourceType() != resourceType) return 0;
  long value = 0;
  return Find(id, &value) ? static_cast<int>(value) : 0;
}

int Sample::QueueType() const { return integerOf(kResourceQueue, kParamQueueType); }
int Sample::QueueDefType() const { return integerOf(kResourceQueue, kParamDefinitionType); }
int Sample::ChannelType() const { return integerOf(kResourceChannel, kParamChannelType); }

int Sample::Find(long resourceType, long id) const { return integerOf(resourceType, id); }

int Sample::Find(long id, long* value) const {
  if (message_ == nullptr) return 0;
  PCFMessageIterator found(message_);
  if (!message_->FindStruc(kPCFInteger, id, &found)) return 0;
  *value = found.Value();
  return 1;
}

int Sample::Find(long id, char** text) const {
  *text = nullptr;
  if (message_ == nullptr) return 0;
  PCFMessageIterator found(message_);
  if (!message_->FindStruc(kPCFString, id, &found)) return 0;
  *text = found.Strings();
  return found.StringLength();
}

}  // namespace zvx
