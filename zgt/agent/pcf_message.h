// PCFMessage: a middleware message whose data is one PCF message (the 36-byte
// header and its parameter structures), built in native encoding; and
// PCFMessageIterator, a cursor over its structures. Every walk stays inside
// the data: a structure that does not fit what is left, or whose lengths and
// counts do not fit inside it, ends the walk (the iterator becomes null).
#pragma once

#include <cstdint>

#include "vx/vxc.h"
#include "zgt/agent/vx_records.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

class PCFMessage;
class PCFOverflowException;

// The size limit every message of the agent is created with.
inline constexpr uint32_t kPCFMaximumSize = 524288;

class PCFMessageIterator : public CMMemoryManager {
 public:
  // On the first parameter, or null when the message has no header.
  explicit PCFMessageIterator(PCFMessage* message);
  PCFMessageIterator(const PCFMessageIterator& other) = default;
  PCFMessageIterator& operator=(const PCFMessageIterator& other) = default;
  ~PCFMessageIterator() override = default;

  void Reset();
  int IsNull() const { return current() == nullptr ? 1 : 0; }
  // Steps over the current structure (of any type, by its StrucLength);
  // returns the new current Type, or 0 (and the iterator is null) at the end
  // or at a malformed structure.
  VXLONG operator++();

  VXLONG Type() const;
  VXLONG Parameter() const;
  VXLONG Value() const;
  VXLONG StringLength() const;
  VXLONG CodedCharSetId() const;
  VXLONG Count() const;
  VXLONG* IntValues() const;
  unsigned char* Strings() const;
  // StrucLength of an integer, string, integer list or string list; 0 otherwise.
  VXLONG Length() const;
  // The current structure's bytes; null when the iterator is null.
  operator unsigned char*() const;

  int operator==(const PCFMessageIterator& other) const;
  int operator!=(const PCFMessageIterator& other) const { return *this == other ? 0 : 1; }

  // Converts the current structure to native encoding from the message's.
  void Translate();

 private:
  friend class PCFMessage;

  // The well-formed structure at the position, or null.
  uint8_t* current() const;

  PCFMessage* message_;
  // Offset of the position in the message's data (so that growth of the
  // buffer never leaves it dangling); -1 for none.
  int32_t offset_ = -1;
};

class PCFMessage : public VXMessage {
 public:
  // A buffer of `size` bytes; above 35 a command header and descriptor.
  // maximum 0: no limit on growth.
  PCFMessage(int32_t size, uint32_t maximum);
  PCFMessage(const PCFMessage& other);
  // A copy of a received message (nothing converted), maximum kPCFMaximumSize.
  explicit PCFMessage(const VXMessage& received);
  PCFMessage& operator=(const PCFMessage&) = delete;
  ~PCFMessage() override;

  // True when the data holds a header (more than 35 bytes).
  bool LengthOK() const { return dataSize() > 35; }
  VXLONG Type() const;
  VXLONG StrucLength() const;
  VXLONG Command() const;
  VXLONG SequenceNumber() const;
  VXLONG Control() const;
  VXLONG CompCode() const;
  VXLONG Reason() const;
  VXLONG NumberParameters() const;
  void SetType(VXLONG value);
  void SetCommand(VXLONG value);
  void SetStrucLength(VXLONG value);
  void SetSeqNumber(VXLONG value);
  void SetControl(VXLONG value);
  void SetCompCode(VXLONG value);
  void SetReasonCode(VXLONG value);

  // Appends return 1, or 0 when the message has no header, an argument is
  // unusable (negative length or count, missing data) or growth would pass
  // the maximum (message 25; the message is unchanged).
  int NewParameter(VXLONG parameter, VXLONG value);
  // An empty text goes as one blank.
  int NewParameter(VXLONG parameter, const char* text);
  int NewParameter(VXLONG parameter, const void* bytes, VXLONG length, VXLONG ccsid);
  // A copy of the integer, string, integer list or string list under the iterator.
  int NewParameter(const PCFMessageIterator& it);
  int NewParameterList(VXLONG parameter, VXLONG count, const VXLONG* values);
  // count strings lying `length` bytes apart, each padded to a multiple of 4.
  int NewParameterList(VXLONG parameter, VXLONG count, VXLONG length, const unsigned char* strings, VXLONG ccsid);

  int FindStruc(VXLONG type, VXLONG parameter, PCFMessageIterator* found = nullptr);
  int TestDup(VXLONG type, VXLONG parameter) { return FindStruc(type, parameter); }
  // The parameter that names the object of the header's command; 0 when none.
  VXLONG ResourceType() const;
  int FindResourceNameStruc();
  VXLONG ResourceNameLength();
  // The object's name up to its first blank, at most capacity - 1 characters.
  char* ResourceName(char* buffer, VXLONG capacity);

  // Equal data; the descriptors are not compared.
  int operator==(const PCFMessage& other) const;
  // The default command header; data length 36.
  void Reset();
  // Takes over a received message that holds a header, and converts it.
  PCFMessage& operator<<(VXMessage& received);
  // Converts the data to native encoding and the locale's character set.
  void Translate();
  using VXMessage::ReAllocate;
  // Grows to newSize keeping the data, unless that passes the maximum: then
  // error holds a PCFOverflowException and nothing changes.
  void ReAllocate(int64_t newSize, PCFOverflowException*& error);

  uint32_t MaximumSize() const { return maximum_; }

 private:
  friend class PCFMessageIterator;

  // The data length, never more than the buffer holds.
  int32_t dataSize() const;
  VXLONG headerField(int32_t offset) const;
  void setHeaderField(int32_t offset, VXLONG value);
  // Reserves `length` bytes at the end (growing when needed) and lets write
  // fill them; counts the parameter.
  template <class Write>
  int append(int64_t length, Write write);
  void dropCursor();

  uint32_t maximum_;
  PCFMessageIterator* cursor_ = nullptr;
};

// The CCSID messages are converted to: the process locale's.
VXLONG PCFTargetCcsid();

}  // namespace zgt
