/*
 * Builds PCF messages in place: a header first, then parameter structures appended one after
 * another at the current data length. The builders share one path: work out the padded size, ask
 * makeRoom for space, fill a copy of the default structure, copy it to the end and let
 * finishAppend move the count and the data length. Nothing counts as part of the message until
 * finishAppend has run. Failure shows in the shared exception handler, not in a return value.
 */
#include "zvx/runtime/pcf_message.h"

#include <climits>
#include <cstring>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_iterator.h"

namespace zvx {

const VXCFH VXCFHDefault = {1, 36, 1, 0, 1, 1, 0, 0, 0};
// The first number is the type code and the second the size of the fixed part; the string and list
// builders overwrite the latter with the full length.
const VXCFIN VXCFINDefault = {3, 16, 0, 0};
const VXCFST VXCFSTDefault = {4, 20, 0, 0, 0};
const VXCFBS VXCFBSDefault = {9, 16, 0, 0};
const VXCFIL VXCFILDefault = {5, 16, 0, 0};

namespace {

// Strings are stored in whole 4-byte words.
long long storedLength(long length) { return length <= 0 ? 0 : (static_cast<long long>(length) + 3) / 4 * 4; }

}  // namespace

// Both tests are needed: the cast turns a negative size into a huge value, which only the Size()
// test can then stop.
PCFMessage::PCFMessage(long size, long limit) : VXMessage(size), sizeLimit_(static_cast<int32_t>(limit)) {
  if (static_cast<unsigned long>(size) > 35 && Size() >= kPCFHeaderLength) {
    Reset();
    SetMsgType(VXMT_REQUEST);
    SetFeedback(0);
    SetFormat(VXFMT_ADMIN);
    SetPersistence(VXPER_NOT_PERSISTENT);
  }
}

// The object-name cursor is not copied: it starts null and is found again on demand, so the two
// destructors never delete the same one.
PCFMessage::PCFMessage(const PCFMessage& other) : CMMemoryManager(), VXMessage(other), sizeLimit_(other.sizeLimit_) {}

PCFMessage::PCFMessage(VXMessage& message) : CMMemoryManager(), VXMessage(message), sizeLimit_(kPCFSizeLimit) {}

PCFMessage::~PCFMessage() { dropResourceNameCursor(); }

void PCFMessage::dropResourceNameCursor() {
  delete pResourceNameStruct;
  pResourceNameStruct = nullptr;
}

int PCFMessage::headerField(size_t offset) const {
  // Without this test the read could run past a buffer that holds less than a header.
  if (!LengthOK()) return 0;
  VXLONG value;
  std::memcpy(&value, Address() + offset, sizeof value);
  return value;
}

void PCFMessage::setHeaderField(size_t offset, long value) {
  if (!LengthOK()) return;
  const VXLONG v = static_cast<VXLONG>(value);
  std::memcpy(Address() + offset, &v, sizeof v);
}

void PCFMessage::Reset() {
  // Dropped before the size test, so a buffer too small for a header loses its cursor too.
  dropResourceNameCursor();
  if (Size() < kPCFHeaderLength) return;
  std::memcpy(Address(), &VXCFHDefault, sizeof VXCFHDefault);
  SetDataLength(kPCFHeaderLength);
}

// Passing the limit only registers the overflow; the buffer still grows unless the size exceeds
// INT32_MAX. A limit of 0 switches the check off.
unsigned char* PCFMessage::ReAllocate(long size) {
  if ((sizeLimit_ != 0 && size > sizeLimit_) || size > INT32_MAX) {
    PCFOverflowException overflow(this, size);
    MAGFExceptionHandler::Get()->Create(overflow);
  }
  // A size the buffer cannot describe is never allocated; the overflow is registered.
  if (size > INT32_MAX) return Address();
  return VXMessage::ReAllocate(size);
}

bool PCFMessage::makeRoom(long long structureLength) {
  if (!LengthOK()) return false;
  const long long need = DataLength() + structureLength;
  // Asking for twice the need keeps repeated appends from growing each time: 1020 bytes plus a
  // 16-byte structure need 1036, so 2072 are requested. The limit is therefore tested against the
  // doubled figure.
  if (Size() < need) ReAllocate(static_cast<long>(2 * need));
  // The error state is tested even when no growth was needed, so an earlier error blocks the
  // append as well.
  return MAGFExceptionHandler::Get()->IsOK() && Size() >= need;
}

void PCFMessage::finishAppend(long long structureLength) {
  setHeaderField(offsetof(VXCFH, ParameterCount), NumberParameters() + 1);
  SetDataLength(static_cast<long>(DataLength() + structureLength));
}

int PCFMessage::NewParameter(long id, long value) {
  const long long size = sizeof(VXCFIN);
  if (!makeRoom(size)) return 1;
  VXCFIN s = VXCFINDefault;
  s.StrucLength = static_cast<VXLONG>(size);
  s.Parameter = static_cast<VXLONG>(id);
  s.Value = static_cast<VXLONG>(value);
  // Address() is read after makeRoom, since growing may move the buffer.
  std::memcpy(Address() + DataLength(), &s, sizeof s);
  finishAppend(size);
  return 1;
}

int PCFMessage::NewParameter(long id, const char* text) {
  // NULL text becomes an empty string of 20 bytes. The CCSID 0 stands for the message's own when
  // the structure is translated.
  return NewParameter(id, text, text != nullptr ? static_cast<long>(std::strlen(text)) : 0, 0);
}

namespace {

// Writes a string structure's fixed part and its stored bytes: blanks, then the data over their start.
template <class Fixed>
void writeString(unsigned char* at, const Fixed& fixed, const void* data, long length, long long stored) {
  std::memcpy(at, &fixed, sizeof fixed);
  // Blanks fill the whole stored area first, so the padding is defined: "ABCDE" is stored as 8
  // bytes with three blanks at the end.
  std::memset(at + sizeof fixed, ' ', static_cast<size_t>(stored));
  if (length > 0 && data != nullptr) std::memcpy(at + sizeof fixed, data, static_cast<size_t>(length));
}

}  // namespace

int PCFMessage::NewParameter(long id, const void* data, long length, long ccsid) {
  const long long stored = storedLength(length);
  const long long size = sizeof(VXCFST) + stored;
  if (!makeRoom(size)) return 1;
  VXCFST s = VXCFSTDefault;
  s.StrucLength = static_cast<VXLONG>(size);
  s.Parameter = static_cast<VXLONG>(id);
  s.CodedCharSetId = static_cast<VXLONG>(ccsid);
  // The padded length is recorded, not the caller's: 5 bytes give StringLength 8 and StrucLength
  // 28.
  s.StringLength = static_cast<VXLONG>(stored);
  writeString(Address() + DataLength(), s, data, length, stored);
  finishAppend(size);
  return 1;
}

int PCFMessage::NewCFBSParameter(long id, const void* data, long length) {
  const long long stored = storedLength(length);
  const long long size = sizeof(VXCFBS) + stored;
  if (!makeRoom(size)) return 1;
  VXCFBS s = VXCFBSDefault;
  s.StrucLength = static_cast<VXLONG>(size);
  s.Parameter = static_cast<VXLONG>(id);
  s.StringLength = static_cast<VXLONG>(stored);
  writeString(Address() + DataLength(), s, data, length, stored);
  finishAppend(size);
  return 1;
}

int PCFMessage::NewParameterList(long id, long count, const long* values) {
  // A negative count or NULL values yields a valid empty list of 16 bytes.
  if (count < 0 || values == nullptr) count = 0;
  const long long size = sizeof(VXCFIL) + 4LL * count;
  if (!makeRoom(size)) return 1;
  VXCFIL s = VXCFILDefault;
  s.StrucLength = static_cast<VXLONG>(size);
  s.Parameter = static_cast<VXLONG>(id);
  s.Count = static_cast<VXLONG>(count);
  unsigned char* at = Address() + DataLength();
  std::memcpy(at, &s, sizeof s);
  for (long i = 0; i < count; ++i) {
    const VXLONG v = static_cast<VXLONG>(values[i]);
    std::memcpy(at + sizeof s + 4 * i, &v, sizeof v);
  }
  finishAppend(size);
  return 1;
}

void CopyString(char* dst, const char* src, int capacity, int length) {
  // 999 is a marker, so a source of exactly that many bytes cannot be described by its length.
  if (length == 999) length = static_cast<int>(std::strlen(src));
  // The cut comes before the trimming, so blanks left at the end by the cut are removed too.
  int n = length < capacity ? length : capacity;
  if (n < 0) n = 0;
  while (n > 0 && (src[n - 1] == '\0' || src[n - 1] == ' ')) --n;
  dst[n] = '\0';
  if (n > 0) std::memcpy(dst, src, static_cast<size_t>(n));
}

}  // namespace zvx
