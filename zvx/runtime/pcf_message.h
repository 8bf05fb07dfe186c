// A PCF command, reply or event message: a 36-byte header followed by typed
// parameter structures, built and read in place in a message buffer.
#pragma once

#include <cstdint>

#include "vx/vxc.h"
#include "zvx/runtime/vx_message.h"

namespace zvx {

class PCFMessageIterator;

// Parameter structures (all fields 32-bit, this machine's byte order once converted).
struct VXCFIN {
  VXLONG Type, StrucLength, Parameter, Value;
};
struct VXCFST {
  VXLONG Type, StrucLength, Parameter, CodedCharSetId, StringLength;
};
struct VXCFIL {
  VXLONG Type, StrucLength, Parameter, Count;
};
struct VXCFSL {
  VXLONG Type, StrucLength, Parameter, CodedCharSetId, Count, StringLength;
};
struct VXCFBS {
  VXLONG Type, StrucLength, Parameter, StringLength;
};
struct VXCFGR {
  VXLONG Type, StrucLength, Parameter, ParameterCount;
};
static_assert(sizeof(VXCFIN) == 16 && sizeof(VXCFST) == 20 && sizeof(VXCFIL) == 16 && sizeof(VXCFSL) == 24 &&
              sizeof(VXCFBS) == 16 && sizeof(VXCFGR) == 16);

enum : int {
  kPCFInteger = 3,
  kPCFString = 4,
  kPCFIntegerList = 5,
  kPCFStringList = 6,
  kPCFByteString = 9,
  kPCFGroup = 20,
  kPCFInteger64 = 23,
  kPCFInteger64List = 25,
};
inline constexpr int kPCFHeaderLength = 36;
inline constexpr long kPCFSizeLimit = 524288;
inline constexpr long kPCFBinaryCCSID = -1000;
inline constexpr long kPCFEscapeText = 3014;

extern const VXCFH VXCFHDefault;
extern const VXCFIN VXCFINDefault;
extern const VXCFST VXCFSTDefault;
extern const VXCFBS VXCFBSDefault;
extern const VXCFIL VXCFILDefault;

class PCFMessage : public VXMessage {
 public:
  // size > 35: a fresh command (header, request descriptor); else an empty receiver.
  PCFMessage(long size, long limit);
  PCFMessage(const PCFMessage& other);
  // A copy of a received message, limit 512 KiB, nothing converted.
  explicit PCFMessage(VXMessage& message);
  PCFMessage& operator=(const PCFMessage&) = delete;
  ~PCFMessage();

  // Header fields; 0 without a header.
  int Type() const { return headerField(offsetof(VXCFH, Type)); }
  int Command() const { return headerField(offsetof(VXCFH, Command)); }
  int SequenceNumber() const { return headerField(offsetof(VXCFH, MsgSeqNumber)); }
  int Control() const { return headerField(offsetof(VXCFH, Control)); }
  int CompCode() const { return headerField(offsetof(VXCFH, CompCode)); }
  int Reason() const { return headerField(offsetof(VXCFH, Reason)); }
  int NumberParameters() const { return headerField(offsetof(VXCFH, ParameterCount)); }
  // Written only when there is a header.
  void SetCommand(long value) { setHeaderField(offsetof(VXCFH, Command), value); }
  void SetCompCode(long value) { setHeaderField(offsetof(VXCFH, CompCode), value); }
  void SetReasonCode(long value) { setHeaderField(offsetof(VXCFH, Reason), value); }

  bool LengthOK() const { return static_cast<unsigned long>(DataLength()) > 35; }
  unsigned char* getLastBufferPosition() const { return Address() + DataLength(); }
  long SizeLimit() const { return sizeLimit_; }
  // The default header over the first 36 bytes, data length 36, object-name cursor dropped.
  void Reset();

  // Builders: each returns 1; success is read from the error state. Nothing is
  // appended while an error is registered or to a message without a header.
  int NewParameter(long id, long value);
  int NewParameter(long id, const char* text);
  int NewParameter(long id, const void* data, long length, long ccsid);
  int NewCFBSParameter(long id, const void* data, long length);
  int NewParameterList(long id, long count, const long* values);

  // Grows the buffer, registering PCFOverflowException past the size limit.
  unsigned char* ReAllocate(long size);

  // ---- Reading ----
  // The first top-level structure of the type and parameter id; its cursor copied to *found.
  int FindStruc(long type, long id, PCFMessageIterator* found);
  // The object-name parameter of the header's command; 0 when none.
  int ResourceType() const;
  int FindResourceNameStruc();
  // dst holds capacity + 1 bytes; empty when there is no object name.
  void ResourceName(char* dst, long capacity);
  // A new[] copy of the escape text (parameter 3014), terminated; NULL when none.
  char* EscapeText();
  int IsPCFEventMessage() const;
  // Takes over a received message and converts it to the agent's encoding and CCSID.
  PCFMessage& operator<<(VXMessage& received);
  // Converts the whole message to this machine's encoding and the connection's CCSID.
  int Translate();

 private:
  int headerField(size_t offset) const;
  void setHeaderField(size_t offset, long value);
  void dropResourceNameCursor();
  // Room for size more bytes; false (nothing to write) when the message cannot take them.
  bool makeRoom(long long structureLength);
  void finishAppend(long long structureLength);

  int32_t sizeLimit_;
  PCFMessageIterator* pResourceNameStruct = nullptr;
};

// Copies a fixed-width, blank-padded string into a terminated one without its
// trailing blanks and NULs. length 999: src is terminated. dst holds capacity + 1 bytes.
void CopyString(char* dst, const char* src, int capacity, int length);

}  // namespace zvx
