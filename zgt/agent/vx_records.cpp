/*
 * Keeps message bytes in one owned heap block beside a fixed-layout descriptor record, and
 * converts received integers and text to this machine's form. A message counts its data separately
 * from the size of its block, so resizing, appending and handing over have to keep the two in
 * step. Text fields of the descriptor are padded with blanks and carry no NUL; CopyString turns
 * such a field back into a C string. The Translate functions work in place, led by the encoding or
 * CCSID the caller passes.
 */
#include "zgt/agent/vx_records.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace zgt {

// ---- VXBuffer ----------------------------------------------------------------

VXBuffer::VXBuffer(int32_t length) { Alloc(length); }

VXBuffer::~VXBuffer() { Release(); }

void VXBuffer::Alloc(int32_t length) {
  // The trailing () zero-fills the block. A length of 0 or less gives a null block of size 0,
  // which the VXMessage constructor tests through Address().
  data_ = length > 0 ? new uint8_t[static_cast<size_t>(length)]() : nullptr;
  allocatedSize_ = length > 0 ? length : 0;
  bufferLength_ = allocatedSize_;
}

void VXBuffer::Release() {
  delete[] data_;
  data_ = nullptr;
  allocatedSize_ = 0;
  bufferLength_ = 0;
}

void VXBuffer::ReAllocate(int32_t length) {
  // Releasing first leaves the buffer empty, not pointing at freed memory, if the allocation
  // throws.
  Release();
  Alloc(length);
}

void VXBuffer::ReAllocate(int32_t length, int32_t keep) {
  // Alloc overwrites data_, so the old block is held here until its bytes are copied. With 5 bytes
  // held, a new length of 2 and keep 5, min(5, 5, 2) copies 2.
  uint8_t* old = data_;
  const int32_t oldSize = allocatedSize_;
  Alloc(length);
  // Never more than either block holds, whatever the caller asked to keep.
  keep = std::min({keep, oldSize, allocatedSize_});
  if (old != nullptr && data_ != nullptr && keep > 0) std::memcpy(data_, old, static_cast<size_t>(keep));
  delete[] old;
}

void VXBuffer::ReAssignBuffer(VXBuffer& other) {
  other.Release();
  other.data_ = data_;
  other.allocatedSize_ = allocatedSize_;
  other.bufferLength_ = bufferLength_;
  // Two buffers pointing at one block would both delete it, so this one lets go.
  data_ = nullptr;
  allocatedSize_ = 0;
  bufferLength_ = 0;
}

// ---- MessageDescriptor -------------------------------------------------------

namespace {

// Fills the field with blanks and copies the text's characters, cut to the field.
void SetText(char* field, size_t size, const char* text) {
  std::memset(field, ' ', size);
  if (text == nullptr) return;
  // strnlen stops at the field's width, so a longer text is cut. "AB" in the 8-byte Format leaves
  // six blanks behind it, and a null text leaves all blanks.
  size_t length = strnlen(text, size);
  std::memcpy(field, text, length);
}

}  // namespace

MessageDescriptor::MessageDescriptor() : md_(VXMD_DEFAULT) {}

MessageDescriptor::MessageDescriptor(const VXMD& record) : md_(record) {}

void MessageDescriptor::SetFormat(const char* text) { SetText(md_.Format, sizeof md_.Format, text); }
void MessageDescriptor::SetReplyToQ(const char* text) { SetText(md_.ReplyToQ, sizeof md_.ReplyToQ, text); }
void MessageDescriptor::SetReplyToQMgr(const char* text) {
  SetText(md_.ReplyToQMgr, sizeof md_.ReplyToQMgr, text);
}
void MessageDescriptor::SetUserIdentifier(const char* text) {
  SetText(md_.UserIdentifier, sizeof md_.UserIdentifier, text);
}
void MessageDescriptor::SetPutApplName(const char* text) {
  SetText(md_.PutApplName, sizeof md_.PutApplName, text);
}
void MessageDescriptor::SetPutDate(const char* text) { SetText(md_.PutDate, sizeof md_.PutDate, text); }
void MessageDescriptor::SetPutTime(const char* text) { SetText(md_.PutTime, sizeof md_.PutTime, text); }
void MessageDescriptor::SetApplOriginData(const char* text) {
  SetText(md_.ApplOriginData, sizeof md_.ApplOriginData, text);
}

// Ids are raw bytes that may contain zeros: the field's full width is read from id, which must not
// be null.
void MessageDescriptor::SetMsgId(const VXBYTE* id) { std::memcpy(md_.MsgId, id, sizeof md_.MsgId); }
void MessageDescriptor::SetCorrelId(const VXBYTE* id) { std::memcpy(md_.CorrelId, id, sizeof md_.CorrelId); }
void MessageDescriptor::SetAccountingToken(const VXBYTE* token) {
  std::memcpy(md_.AccountingToken, token, sizeof md_.AccountingToken);
}
// Unlike the text setters this neither stops at a NUL nor pads: data must hold the full field.
void MessageDescriptor::SetApplIdentityData(const char* data) {
  std::memcpy(md_.ApplIdentityData, data, sizeof md_.ApplIdentityData);
}
void MessageDescriptor::ClearMsgId() { std::memset(md_.MsgId, 0, sizeof md_.MsgId); }
void MessageDescriptor::ClearCorrelId() { std::memset(md_.CorrelId, 0, sizeof md_.CorrelId); }

// ---- VXMessage -----------------------------------------------------------------

VXMessage::VXMessage(int32_t length) : VXBuffer(length) {}

VXMessage::VXMessage(const uint8_t* bytes, int32_t length) : VXBuffer(length) {
  if (Address() != nullptr) {
    std::memcpy(Address(), bytes, static_cast<size_t>(length));
    dataLength_ = length;
  }
}

VXMessage::VXMessage(const VXMessage& other)
    : VXBuffer(other.BufferLength()), MessageDescriptor(other),
      dataLength_(other.dataLength_) {
  // A data length set beyond the buffer copies what the buffer holds.
  const int32_t copied = std::min(dataLength_, BufferLength());
  if (copied > 0) std::memcpy(Address(), other.Address(), static_cast<size_t>(copied));
}

void VXMessage::ReAllocate(int32_t length) {
  if (dataLength_ > 0) {
    if (dataLength_ > length) dataLength_ = length;
    VXBuffer::ReAllocate(length, dataLength_);
  } else {
    // The qualifier matters: a plain ReAllocate(length) here would call this method again without
    // end.
    VXBuffer::ReAllocate(length);
  }
}

VXMessage& VXMessage::operator+(const VXMessage& other) {
  int32_t sum = dataLength_ + other.dataLength_;
  // Doubling leaves room for later appends: 5 + 5 bytes in a block of 5 grow it to 20. Address()
  // is read after the growth and the length set last, so a message can be appended to itself.
  if (BufferLength() < sum) VXBuffer::ReAllocate(2 * sum, dataLength_);
  if (other.dataLength_ > 0) {
    std::memcpy(Address() + dataLength_, other.Address(), static_cast<size_t>(other.dataLength_));
  }
  dataLength_ = sum;
  return *this;
}

void VXMessage::ReAssignMessage(VXMessage& other) {
  ReAssignBuffer(other);
  other.dataLength_ = dataLength_;
  other.CopyDescriptor(*this);
  dataLength_ = 0;
}

// ---- Options -------------------------------------------------------------------

VXGetMessageOptions::VXGetMessageOptions(VXLONG options, VXLONG waitInterval) : gmo_(VXGMO_DEFAULT) {
  gmo_.Options = options;
  gmo_.WaitInterval = waitInterval;
}

VXPutMessageOptions::VXPutMessageOptions(VXLONG options, VXLONG context) : pmo_(VXPMO_DEFAULT) {
  pmo_.Options = options;
  pmo_.Context = context;
}

// ---- Conversions -------------------------------------------------------------

void Translate(VXLONG& value, VXLONG encoding) {
  VXLONG integerPart = encoding & VXENC_INTEGER_MASK;
  if (integerPart == VXENC_INTEGER_UNDEFINED || integerPart == (VXENC_NATIVE & VXENC_INTEGER_MASK)) return;
  uint32_t v = static_cast<uint32_t>(value);
  // Unsigned shifts bring in zeros, not copies of the sign bit: 0x01020304 becomes 0x04030201.
  v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  value = static_cast<VXLONG>(v);
}

namespace {

constexpr std::array<VXLONG, 10> kEbcdicCcsids = {37, 273, 277, 278, 280, 284, 285, 297, 500, 871};

// EBCDIC (code page 037) to ASCII for letters, digits and the listed signs;
// 0x79 becomes an apostrophe; every other byte a blank, 0x00 stays.
constexpr std::array<char, 256> MakeEbcdicTable() {
  std::array<char, 256> table{};
  for (auto& entry : table) entry = ' ';
  table[0x00] = '\0';
  constexpr std::string_view upper1 = "ABCDEFGHI", upper2 = "JKLMNOPQR", upper3 = "STUVWXYZ";
  constexpr std::string_view lower1 = "abcdefghi", lower2 = "jklmnopqr", lower3 = "stuvwxyz";
  for (size_t i = 0; i < 9; ++i) {
    table[0xC1 + i] = upper1[i];
    table[0xD1 + i] = upper2[i];
    table[0x81 + i] = lower1[i];
    table[0x91 + i] = lower2[i];
  }
  for (size_t i = 0; i < 8; ++i) {
    table[0xE2 + i] = upper3[i];
    table[0xA2 + i] = lower3[i];
  }
  for (size_t i = 0; i < 10; ++i) table[0xF0 + i] = static_cast<char>('0' + i);
  struct Sign {
    unsigned char code;
    char ascii;
  };
  constexpr Sign signs[] = {{0x4B, '.'}, {0x4C, '<'}, {0x4D, '('}, {0x4E, '+'}, {0x4F, '|'}, {0x50, '&'},
                            {0x5A, '!'}, {0x5B, '$'}, {0x5C, '*'}, {0x5D, ')'}, {0x5E, ';'}, {0x60, '-'},
                            {0x61, '/'}, {0x6B, ','}, {0x6C, '%'}, {0x6D, '_'}, {0x6E, '>'}, {0x6F, '?'},
                            {0x7A, ':'}, {0x7B, '#'}, {0x7C, '@'}, {0x7D, '\''}, {0x7E, '='}, {0x7F, '"'},
                            {0xA1, '~'}, {0xC0, '{'}, {0xD0, '}'}, {0xE0, '\\'}, {0x79, '\''}};
  for (const Sign& sign : signs) table[sign.code] = sign.ascii;
  return table;
}

constexpr std::array<char, 256> kEbcdicToAscii = MakeEbcdicTable();

}  // namespace

char* Translate(char* buffer, int32_t length, VXLONG ccsid) {
  bool ebcdic = false;
  for (VXLONG known : kEbcdicCcsids) ebcdic = ebcdic || known == ccsid;
  if (!ebcdic) return buffer;
  // Without the cast a byte such as 0xC1 could be a negative index where char is signed. One pass
  // only: a second would read ASCII A (0x41) as EBCDIC and make it a blank.
  for (int32_t i = 0; i < length; ++i) buffer[i] = kEbcdicToAscii[static_cast<unsigned char>(buffer[i])];
  return buffer;
}

char* CopyString(char* destination, const char* source, int32_t capacity, int32_t length) {
  char* out = destination;
  // Stopping at capacity 1 keeps the place for the NUL, so capacity must be at least 1. Length is
  // tested before the source is read, so a field with no blank or NUL is not overrun.
  while (capacity > 1 && length != 0 && *source != '\0' && *source != ' ') {
    *out++ = *source++;
    --capacity;
    --length;
  }
  *out = '\0';
  return destination;
}

}  // namespace zgt
