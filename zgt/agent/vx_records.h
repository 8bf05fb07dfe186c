// The configuration agent's message records: a growable data buffer, the
// message descriptor, a message (buffer plus descriptor) and the get- and
// put-message options. Each wraps the middleware's published record in its
// native layout and starts from the middleware's published default.
#pragma once

#include <cstdint>

#include "vx/vxc.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

class VXBuffer : public CMMemoryManager {
 public:
  explicit VXBuffer(int32_t length);
  VXBuffer(const VXBuffer&) = delete;
  VXBuffer& operator=(const VXBuffer&) = delete;
  ~VXBuffer() override;

  // Allocates a new block and records its size; the previous block is not released.
  void Alloc(int32_t length);
  // Releases the block and allocates `length` bytes; the content is lost.
  void ReAllocate(int32_t length);
  // Allocates `length` bytes keeping the first `keep` bytes (keep <= length).
  void ReAllocate(int32_t length, int32_t keep);
  // Hands this block to `other` (whose block is released); this buffer is left empty.
  void ReAssignBuffer(VXBuffer& other);

  uint8_t* Address() const { return data_; }
  int32_t BufferLength() const { return bufferLength_; }

 private:
  void Release();

  uint8_t* data_ = nullptr;
  int32_t allocatedSize_ = 0;
  int32_t bufferLength_ = 0;
};

// Exactly one message descriptor record: its address is the record's address.
class MessageDescriptor {
 public:
  MessageDescriptor();
  MessageDescriptor(const MessageDescriptor& other) = default;
  explicit MessageDescriptor(const VXMD& record);
  MessageDescriptor& operator=(const MessageDescriptor& other) = default;

  void SetFormat(const char* text);
  void SetReplyToQ(const char* text);
  void SetReplyToQMgr(const char* text);
  void SetUserIdentifier(const char* text);
  void SetPutApplName(const char* text);
  void SetPutDate(const char* text);
  void SetPutTime(const char* text);
  void SetApplOriginData(const char* text);

  void SetMsgId(const VXBYTE* id);
  void SetCorrelId(const VXBYTE* id);
  void SetAccountingToken(const VXBYTE* token);
  void SetApplIdentityData(const char* data);
  void ClearMsgId();
  void ClearCorrelId();

  void SetMsgType(VXLONG value) { md_.MsgType = value; }
  void SetFeedback(VXLONG value) { md_.Feedback = value; }
  void SetPersistence(VXLONG value) { md_.Persistence = value; }
  void SetExpiry(VXLONG value) { md_.Expiry = value; }
  void SetEncoding(VXLONG value) { md_.Encoding = value; }
  void SetCodedCharSetId(VXLONG value) { md_.CodedCharSetId = value; }

  VXBYTE* MsgId() { return md_.MsgId; }
  VXBYTE* CorrelId() { return md_.CorrelId; }
  VXLONG Encoding() const { return md_.Encoding; }
  VXLONG CodedCharSetId() const { return md_.CodedCharSetId; }
  VXMD* GetMessageDescriptor() { return &md_; }
  const VXMD* GetMessageDescriptor() const { return &md_; }

  void CopyDescriptor(const MessageDescriptor& other) { md_ = other.md_; }

 private:
  VXMD md_;
};
static_assert(sizeof(MessageDescriptor) == sizeof(VXMD) && sizeof(MessageDescriptor) == 364,
              "a descriptor object is exactly the record");

class VXMessage : public VXBuffer, public MessageDescriptor {
 public:
  explicit VXMessage(int32_t length);
  VXMessage(const uint8_t* bytes, int32_t length);
  VXMessage(const VXMessage& other);
  VXMessage& operator=(const VXMessage&) = delete;
  ~VXMessage() override = default;

  // Resizes the buffer, keeping the data when there is any.
  void ReAllocate(int32_t length);
  // Appends the other's data, growing to twice the sum when needed.
  VXMessage& operator+(const VXMessage& other);
  // Moves buffer and data length, and copies the descriptor, to `other`.
  void ReAssignMessage(VXMessage& other);

  int32_t DataLength() const { return dataLength_; }
  void SetDataLength(int32_t length) { dataLength_ = length; }

 private:
  int32_t dataLength_ = 0;
};

class VXGetMessageOptions : public CMMemoryManager {
 public:
  VXGetMessageOptions(VXLONG options, VXLONG waitInterval);
  VXGetMessageOptions(const VXGetMessageOptions& other) = default;
  ~VXGetMessageOptions() override = default;
  VXGMO* operator&() { return &gmo_; }

 private:
  VXGMO gmo_;
};

class VXPutMessageOptions : public CMMemoryManager {
 public:
  VXPutMessageOptions(VXLONG options, VXLONG context);
  VXPutMessageOptions(const VXPutMessageOptions& other) = default;
  ~VXPutMessageOptions() override = default;
  VXPMO* operator&() { return &pmo_; }

 private:
  VXPMO pmo_;
};

// Converts an integer read from a message to this machine's order, in place:
// unchanged when the encoding's integer part is 0 or native, reversed otherwise.
void Translate(VXLONG& value, VXLONG encoding);
// Converts text in place from EBCDIC to ASCII when the CCSID is one of the
// recognised EBCDIC ones; returns the buffer.
char* Translate(char* buffer, int32_t length, VXLONG ccsid);
// Copies the first word of a fixed-width field (at most capacity - 1
// characters; a negative length never runs out) and a NUL.
char* CopyString(char* destination, const char* source, int32_t capacity, int32_t length);

}  // namespace zgt
