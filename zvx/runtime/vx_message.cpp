#include "zvx/runtime/vx_message.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "zvx/runtime/exception_handler.h"

namespace zvx {

namespace {

template <size_t N>
void fillField(char (&field)[N], const char* bytes, long n) {
  std::memset(field, ' ', N);
  if (bytes != nullptr && n > 0) std::memcpy(field, bytes, std::min<size_t>(N, static_cast<size_t>(n)));
}

template <size_t N>
void fillText(char (&field)[N], const char* text) {
  fillField(field, text, text != nullptr ? static_cast<long>(strnlen(text, N)) : 0);
}

}  // namespace

// ---- VXBuffer ----

VXBuffer::VXBuffer(long size) {
  if (size > 0) Alloc(size);
}

VXBuffer::~VXBuffer() { Free(); }

void VXBuffer::Alloc(long size) {
  data_ = static_cast<unsigned char*>(CMMemoryManager::operator new(static_cast<size_t>(size)));
  if (data_ == nullptr) {
    capacity_ = 0;
    MAGFExceptionHandler::Get()->TerminateOnNew("VXBuffer::Alloc");
    return;
  }
  capacity_ = static_cast<int32_t>(size);
}

void VXBuffer::Free() {
  if (data_ != nullptr) CMMemoryManager::operator delete(data_, static_cast<size_t>(capacity_));
  data_ = nullptr;
  capacity_ = 0;
}

unsigned char* VXBuffer::ReAllocate(long size) {
  Free();
  if (size > 0) Alloc(size);
  return data_;
}

unsigned char* VXBuffer::ReAllocate(long size, long keep) {
  unsigned char* old = data_;
  const int32_t oldCapacity = capacity_;
  data_ = nullptr;
  capacity_ = 0;
  if (size > 0) Alloc(size);
  if (old != nullptr) {
    const long n = std::min<long>({keep, size, oldCapacity});
    if (n > 0 && data_ != nullptr) std::memcpy(data_, old, static_cast<size_t>(n));
    CMMemoryManager::operator delete(old, static_cast<size_t>(oldCapacity));
  }
  return data_;
}

void VXBuffer::ReAssignBuffer(VXBuffer& target) {
  if (&target == this) return;
  target.Free();
  target.data_ = data_;
  target.capacity_ = capacity_;
  data_ = nullptr;
  capacity_ = 0;
}

// ---- MessageDescriptor ----

MessageDescriptor::MessageDescriptor() : md_(VXMD_DEFAULT) { md_.Persistence = VXPER_NOT_PERSISTENT; }

MessageDescriptor::MessageDescriptor(const MessageDescriptor& other) : CMMemoryManager(), md_(other.md_) {}

void MessageDescriptor::CopyDescriptor(const MessageDescriptor& other) { md_ = other.md_; }

MessageDescriptor& MessageDescriptor::SetMsgType(long value) {
  md_.MsgType = static_cast<VXLONG>(value);
  return *this;
}
MessageDescriptor& MessageDescriptor::SetExpiry(long value) {
  md_.Expiry = static_cast<VXLONG>(value);
  return *this;
}
MessageDescriptor& MessageDescriptor::SetFeedback(long value) {
  md_.Feedback = static_cast<VXLONG>(value);
  return *this;
}
MessageDescriptor& MessageDescriptor::SetEncoding(long value) {
  md_.Encoding = static_cast<VXLONG>(value);
  return *this;
}
MessageDescriptor& MessageDescriptor::SetCodedCharSetId(long value) {
  md_.CodedCharSetId = static_cast<VXLONG>(value);
  return *this;
}
MessageDescriptor& MessageDescriptor::SetPersistence(long value) {
  md_.Persistence = static_cast<VXLONG>(value);
  return *this;
}
MessageDescriptor& MessageDescriptor::SetPutApplType(long value) {
  md_.PutApplType = static_cast<VXLONG>(value);
  return *this;
}

void MessageDescriptor::SetMsgId(const void* id) { std::memcpy(md_.MsgId, id, sizeof md_.MsgId); }
void MessageDescriptor::SetCorrelId(const void* id) { std::memcpy(md_.CorrelId, id, sizeof md_.CorrelId); }
void MessageDescriptor::ClearMsgId() { std::memset(md_.MsgId, 0, sizeof md_.MsgId); }
void MessageDescriptor::ClearCorrelId() { std::memset(md_.CorrelId, 0, sizeof md_.CorrelId); }

void MessageDescriptor::SetFormat(const char* text) { fillText(md_.Format, text); }
void MessageDescriptor::SetReplyToQ(const char* text) { fillText(md_.ReplyToQ, text); }
void MessageDescriptor::SetUserIdentifier(const char* text) { fillText(md_.UserIdentifier, text); }
void MessageDescriptor::SetFormat(const char* bytes, long n) { fillField(md_.Format, bytes, n); }
void MessageDescriptor::SetPutApplName(const char* bytes, long n) { fillField(md_.PutApplName, bytes, n); }
void MessageDescriptor::SetPutDate(const char* bytes, long n) { fillField(md_.PutDate, bytes, n); }
void MessageDescriptor::SetPutTime(const char* bytes, long n) { fillField(md_.PutTime, bytes, n); }

void MessageDescriptor::SetPutDateTime(const RWTime& time) {
  const time_t seconds = time.unixSeconds();
  struct tm utc {};
  gmtime_r(&seconds, &utc);
  char text[17];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S00", &utc);
  std::memcpy(md_.PutDate, text, 8);
  std::memcpy(md_.PutTime, text + 8, 8);
}

int MessageDescriptor::ComparePutDateTime(MessageDescriptor& other) const {
  const int date = std::memcmp(md_.PutDate, other.md_.PutDate, sizeof md_.PutDate);
  if (date != 0) return date;
  return std::memcmp(md_.PutTime, other.md_.PutTime, sizeof md_.PutTime);
}

// ---- MessageDescriptorExtension ----

MessageDescriptorExtension::MessageDescriptorExtension() : mde_(VXMDE_DEFAULT) {}

MessageDescriptorExtension::MessageDescriptorExtension(const MessageDescriptorExtension& other)
    : CMMemoryManager(), mde_(other.mde_) {}

void MessageDescriptorExtension::SetVXMDE(const VXMDE& record) { std::memcpy(&mde_, &record, sizeof mde_); }

// ---- VXMessage ----

VXMessage::VXMessage(long size) : VXBuffer(size) { userData_ = 0; }

VXMessage::VXMessage(const void* bytes, long n) : VXBuffer(n) {
  if (Address() != nullptr && bytes != nullptr) {
    std::memcpy(Address(), bytes, static_cast<size_t>(n));
    dataLength_ = static_cast<int32_t>(n);
    SetUserData(0, n, kDescriptorFormat, Encoding(), CodedCharSetId());
  }
}

VXMessage::VXMessage(const VXMessage& other)
    : CMMemoryManager(), VXBuffer(other.Size()), MessageDescriptor(other), MessageDescriptorExtension(other) {
  const long n = std::min(other.DataLength(), Size());
  if (n > 0) {
    std::memcpy(Address(), other.Address(), static_cast<size_t>(n));
    dataLength_ = static_cast<int32_t>(n);
    // Offsets into the buffer carry over to the copy's own buffer as they are.
    std::copy(std::begin(other.headers_), std::end(other.headers_), headers_);
    userData_ = other.userData_;
    userDataLength_ = other.userDataLength_;
    userDataFormat_ = other.userDataFormat_;
    userDataEncoding_ = other.userDataEncoding_;
    userDataCcsid_ = other.userDataCcsid_;
  } else {
    userData_ = 0;
    userDataFormat_ = kDescriptorFormat;
    userDataEncoding_ = static_cast<int32_t>(Encoding());
    userDataCcsid_ = static_cast<int32_t>(CodedCharSetId());
  }
}

unsigned char* VXMessage::ReAllocate(long size) {
  if (dataLength_ != 0) return VXBuffer::ReAllocate(size, dataLength_);
  return VXBuffer::ReAllocate(size);
}

void VXMessage::ReAssignMessage(VXMessage& target) {
  if (&target == this) return;
  ReAssignBuffer(target);
  target.dataLength_ = dataLength_;
  target.CopyDescriptor(*this);
  dataLength_ = 0;
}

const unsigned char* VXMessage::MessageGroupId() const {
  const VXMD& md = GetMessageDescriptor();
  if (md.GroupId[0] != 0) return md.GroupId;
  if (const unsigned char* header = HeaderAt(ExtensionHeader)) return header + offsetof(VXMDE, GroupId);
  return nullptr;
}

unsigned char* VXMessage::HeaderAt(Header which) const {
  const int32_t offset = headers_[which];
  return offset >= 0 && Address() != nullptr ? Address() + offset : nullptr;
}

void VXMessage::SetHeader(Header which, long offset) { headers_[which] = static_cast<int32_t>(offset); }

void VXMessage::ClearHeaders() { std::fill(std::begin(headers_), std::end(headers_), kNone); }

unsigned char* VXMessage::UserData() const {
  return userData_ >= 0 && Address() != nullptr ? Address() + userData_ : nullptr;
}

const char* VXMessage::UserDataFormat() const {
  if (userDataFormat_ == kDescriptorFormat) return GetMessageDescriptor().Format;
  if (userDataFormat_ >= 0 && Address() != nullptr) return reinterpret_cast<const char*>(Address()) + userDataFormat_;
  return nullptr;
}

void VXMessage::ClearUserData() {
  userData_ = kNone;
  userDataLength_ = 0;
}

void VXMessage::SetUserData(long offset, long length, long formatOffset, long encoding, long ccsid) {
  userData_ = static_cast<int32_t>(offset);
  userDataLength_ = static_cast<int32_t>(length);
  userDataFormat_ = formatOffset < 0 ? kDescriptorFormat : static_cast<int32_t>(formatOffset);
  userDataEncoding_ = static_cast<int32_t>(encoding);
  userDataCcsid_ = static_cast<int32_t>(ccsid);
}

}  // namespace zvx
