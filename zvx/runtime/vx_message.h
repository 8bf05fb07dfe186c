// A message of the middleware: its data buffer, its message descriptor, its
// descriptor extension, and where the headers and the user data lie in the data.
#pragma once

#include <cstdint>

#include "rw/rwtime.h"
#include "vx/vxc.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

// The data buffer: owned storage and its capacity in bytes.
class VXBuffer : public virtual CMMemoryManager {
 public:
  explicit VXBuffer(long size);
  ~VXBuffer();
  VXBuffer(const VXBuffer&) = delete;
  VXBuffer& operator=(const VXBuffer&) = delete;

  unsigned char* Address() const { return data_; }
  long Size() const { return capacity_; }
  // Drops the content; allocates size bytes when size is not 0.
  unsigned char* ReAllocate(long size);
  // Allocates size bytes and keeps the first keep bytes of the old storage.
  unsigned char* ReAllocate(long size, long keep);
  // Gives this buffer's storage to the target (whose own is freed).
  void ReAssignBuffer(VXBuffer& target);

 protected:
  // Ends the process when the storage cannot be had.
  void Alloc(long size);
  void Free();

 private:
  unsigned char* data_ = nullptr;
  int32_t capacity_ = 0;
};

class MessageDescriptor : public virtual CMMemoryManager {
 public:
  MessageDescriptor();
  MessageDescriptor(const MessageDescriptor& other);
  MessageDescriptor& operator=(const MessageDescriptor&) = delete;
  void CopyDescriptor(const MessageDescriptor& other);

  VXMD& GetMessageDescriptor() { return md_; }
  const VXMD& GetMessageDescriptor() const { return md_; }

  long Report() const { return md_.Report; }
  long MsgType() const { return md_.MsgType; }
  long Expiry() const { return md_.Expiry; }
  long Feedback() const { return md_.Feedback; }
  long Encoding() const { return md_.Encoding; }
  long CodedCharSetId() const { return md_.CodedCharSetId; }
  long Priority() const { return md_.Priority; }
  long Persistence() const { return md_.Persistence; }
  long BackoutCount() const { return md_.BackoutCount; }
  long PutApplType() const { return md_.PutApplType; }

  char (&Format())[8] { return md_.Format; }
  VXBYTE (&MsgId())[24] { return md_.MsgId; }
  VXBYTE (&CorrelId())[24] { return md_.CorrelId; }
  char (&ReplyToQ())[48] { return md_.ReplyToQ; }
  char (&ReplyToQMgr())[48] { return md_.ReplyToQMgr; }
  char (&UserIdentifier())[12] { return md_.UserIdentifier; }
  VXBYTE (&AccountingToken())[32] { return md_.AccountingToken; }
  char (&ApplIdentityData())[32] { return md_.ApplIdentityData; }
  char (&PutApplName())[28] { return md_.PutApplName; }
  char (&PutDate())[8] { return md_.PutDate; }
  char (&PutTime())[8] { return md_.PutTime; }
  char (&ApplOriginData())[4] { return md_.ApplOriginData; }
  VXBYTE (&GroupId())[24] { return md_.GroupId; }

  MessageDescriptor& SetMsgType(long value);
  MessageDescriptor& SetExpiry(long value);
  MessageDescriptor& SetFeedback(long value);
  MessageDescriptor& SetEncoding(long value);
  MessageDescriptor& SetCodedCharSetId(long value);
  MessageDescriptor& SetPersistence(long value);
  MessageDescriptor& SetPutApplType(long value);

  void SetMsgId(const void* id);
  void SetCorrelId(const void* id);
  void ClearMsgId();
  void ClearCorrelId();

  // Blank-filled, then the text (at most the field's length) copied to the start.
  void SetFormat(const char* text);
  void SetReplyToQ(const char* text);
  void SetUserIdentifier(const char* text);
  // Blank-filled, then n bytes (at most the field's length) copied to the start.
  void SetFormat(const char* bytes, long n);
  void SetPutApplName(const char* bytes, long n);
  void SetPutDate(const char* bytes, long n);
  void SetPutTime(const char* bytes, long n);

  // PutDate and PutTime from the time in UTC: YYYYMMDD and HHMMSS00.
  void SetPutDateTime(const RWTime& time);
  // Negative, 0 or positive as this put date and time come before, with or after the other's.
  int ComparePutDateTime(MessageDescriptor& other) const;

 private:
  VXMD md_;
};

class MessageDescriptorExtension : public virtual CMMemoryManager {
 public:
  MessageDescriptorExtension();
  MessageDescriptorExtension(const MessageDescriptorExtension& other);
  MessageDescriptorExtension& operator=(const MessageDescriptorExtension&) = delete;
  void SetVXMDE(const VXMDE& record);
  const VXMDE& GetVXMDE() const { return mde_; }

 private:
  VXMDE mde_;
};

class VXMessage : public VXBuffer, public MessageDescriptor, public MessageDescriptorExtension {
 public:
  explicit VXMessage(long size);
  VXMessage(const void* bytes, long n);
  VXMessage(const VXMessage& other);
  VXMessage& operator=(const VXMessage&) = delete;
  ~VXMessage() = default;

  long DataLength() const { return dataLength_; }
  void SetDataLength(long length) { dataLength_ = static_cast<int32_t>(length); }

  // Grows the buffer, keeping the data held.
  unsigned char* ReAllocate(long size);
  // Moves buffer, data length and descriptor into the target.
  void ReAssignMessage(VXMessage& target);
  // The group identifier (24 bytes) of the descriptor or of a located extension header; NULL when none.
  const unsigned char* MessageGroupId() const;

  // Headers located at the start of the data (NULL when not found).
  enum Header { ExtensionHeader, TransmissionHeader, DeadLetterHeader, DistributionHeader, ReferenceHeader };
  unsigned char* HeaderAt(Header which) const;
  void SetHeader(Header which, long offset);
  void ClearHeader(Header which) { headers_[which] = kNone; }
  void ClearHeaders();

  // The user data behind the headers.
  unsigned char* UserData() const;
  long UserDataLength() const { return userDataLength_; }
  // The 8 format characters describing the user data; NULL when none.
  const char* UserDataFormat() const;
  long UserDataEncoding() const { return userDataEncoding_; }
  long UserDataCCSID() const { return userDataCcsid_; }
  void ClearUserData();
  // Offsets into the buffer; formatOffset < 0 refers to the descriptor's Format.
  void SetUserData(long offset, long length, long formatOffset, long encoding, long ccsid);

 private:
  static constexpr int32_t kNone = -1;
  static constexpr int32_t kDescriptorFormat = -2;

  int32_t dataLength_ = 0;
  int32_t headers_[5] = {kNone, kNone, kNone, kNone, kNone};
  int32_t userData_ = kNone;
  int32_t userDataLength_ = 0;
  int32_t userDataFormat_ = kNone;
  int32_t userDataEncoding_ = 0;
  int32_t userDataCcsid_ = 0;
};

}  // namespace zvx
