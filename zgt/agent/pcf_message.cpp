/*
 * Builds, searches, compares and converts PCF messages, which are a header followed by structures
 * that carry their own length in their second word. New parameters go through append(), which
 * grows the buffer and keeps the parameter count and data length in step. An iterator holds an
 * offset instead of an address, so it outlives a move of the buffer. The search for the object
 * name keeps its hit in cursor_, which is dropped when the content is reset, replaced or
 * reallocated. Conversion relies on the encoding and character set recorded in the message and
 * updates both at its end.
 */
#include "zgt/agent/pcf_message.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "agf/nls2.h"
#include "agf/ras1.h"
#include "vx/vxpcf.h"
#include "zgt/agent/parm_text.h"
#include "zgt/agent/pcf_structure.h"
#include "zgt/agent/vx_exceptions.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

using pcf::read32;
using pcf::write32;

namespace {

constexpr const char* kUnit = "ZGTCVXPC";
constexpr VXLONG kNoFeedback = 0;

// String lengths are padded to the next multiple of 4.
int64_t padded(int64_t length) { return (length + 3) / 4 * 4; }


}  // namespace

// The arguments of a traced call, formatted only when the detail trace is on.
#define TRACE_PARAMETERS(...)                                                                  \
  do {                                                                                         \
    if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) ZGT_TRACE_LINE("%s", zdwsprintf(__VA_ARGS__).get()); \
  } while (0)

// The character set that PCFMessage::Translate() converts to. It is worked out on the first call
// and kept, so a later change of locale has no effect. No locale, or a code page of 0, gives
// VXCCSI_DEFAULT.
VXLONG PCFTargetCcsid() {
  static const VXLONG ccsid = [] {
    int rc = 0;
    NLS2_LOCALE* locale = NLS2_GetLocale(nullptr, nullptr, 0, &rc);
    VXLONG value = locale != nullptr ? NLS2_GetLocaleCodepageId(locale) : VXCCSI_DEFAULT;
    if (locale != nullptr) NLS2_ReleaseLocale(locale);
    return value != 0 ? value : VXCCSI_DEFAULT;
  }();
  return ccsid;
}

// ---- PCFMessageIterator ------------------------------------------------------

PCFMessageIterator::PCFMessageIterator(PCFMessage* message) : message_(message) { Reset(); }

// An offset of -1 is the state without a structure; current() turns it into nullptr.
void PCFMessageIterator::Reset() {
  offset_ = message_ != nullptr && message_->LengthOK() ? pcf::kHeaderLength : -1;
}

// Checks the structure again on every call, because the message can be cut, overwritten or moved
// between two accesses. An offset at or past the data, or a checked length of 0, gives nullptr,
// and the accessors then return 0 or nullptr.
uint8_t* PCFMessageIterator::current() const {
  if (message_ == nullptr || offset_ < pcf::kHeaderLength) return nullptr;
  const int32_t size = message_->dataSize();
  if (offset_ >= size) return nullptr;
  uint8_t* p = message_->Address() + offset_;
  return pcf::checkedLength(p, size - offset_) != 0 ? p : nullptr;
}

// Steps by the length word of the current structure, which current() has just checked, and returns
// the type of the next one. At the end it returns 0 and stays there until Reset().
VXLONG PCFMessageIterator::operator++() {
  const uint8_t* p = current();
  if (p == nullptr) {
    offset_ = -1;
    return 0;
  }
  offset_ += read32(p + 4);
  const uint8_t* next = current();
  if (next == nullptr) {
    offset_ = -1;
    return 0;
  }
  return read32(next);
}

VXLONG PCFMessageIterator::Type() const {
  const uint8_t* p = current();
  return p != nullptr ? read32(p) : 0;
}

VXLONG PCFMessageIterator::Parameter() const {
  const uint8_t* p = current();
  return p != nullptr ? read32(p + 8) : 0;
}

// A 0 may be the stored value as well as the answer for another type or no structure; Type() tells
// them apart.
VXLONG PCFMessageIterator::Value() const {
  const uint8_t* p = current();
  return p != nullptr && read32(p) == VXCFT_INTEGER ? read32(p + 12) : 0;
}

// In a list the count stands between the character set and the length, which moves the length from
// byte 16 to byte 20. For a list it is the length of each single string.
VXLONG PCFMessageIterator::StringLength() const {
  const uint8_t* p = current();
  if (p == nullptr) return 0;
  switch (read32(p)) {
    case VXCFT_STRING:
      return read32(p + 16);
    case VXCFT_STRING_LIST:
      return read32(p + 20);
  }
  return 0;
}

VXLONG PCFMessageIterator::CodedCharSetId() const {
  const uint8_t* p = current();
  if (p == nullptr) return 0;
  const VXLONG type = read32(p);
  return type == VXCFT_STRING || type == VXCFT_STRING_LIST ? read32(p + 12) : 0;
}

// An integer list has no character set, so its count stands at byte 12, where a string list keeps
// the character set. A single integer or string gives 0, not 1.
VXLONG PCFMessageIterator::Count() const {
  const uint8_t* p = current();
  if (p == nullptr) return 0;
  switch (read32(p)) {
    case VXCFT_INTEGER_LIST:
      return read32(p + 12);
    case VXCFT_STRING_LIST:
      return read32(p + 16);
  }
  return 0;
}

// Points into the message buffer, so the address must not be kept across a call that may grow the
// message. Count() gives the number of values.
VXLONG* PCFMessageIterator::IntValues() const {
  uint8_t* p = current();
  return p != nullptr && read32(p) == VXCFT_INTEGER_LIST ? reinterpret_cast<VXLONG*>(p + 16) : nullptr;
}

// The text has no terminator: a string runs for StringLength() bytes, a list for Count() times
// StringLength().
unsigned char* PCFMessageIterator::Strings() const {
  uint8_t* p = current();
  if (p == nullptr) return nullptr;
  switch (read32(p)) {
    case VXCFT_STRING:
      return p + 20;
    case VXCFT_STRING_LIST:
      return p + 24;
  }
  return nullptr;
}

// A type outside this range gives 0 even where current() accepts the structure, so
// NewParameter(iterator) does not copy it.
VXLONG PCFMessageIterator::Length() const {
  const uint8_t* p = current();
  if (p == nullptr) return 0;
  const VXLONG type = read32(p);
  return type >= VXCFT_INTEGER && type <= VXCFT_STRING_LIST ? read32(p + 4) : 0;
}

PCFMessageIterator::operator unsigned char*() const { return current(); }

// Compares the bytes of the structures, not their positions, so equal structures in two messages
// match. Two lengths of 0 are equal without a look at the data; a length above 0 means that
// current() is not null on either side.
int PCFMessageIterator::operator==(const PCFMessageIterator& other) const {
  const VXLONG length = Length();
  if (length != other.Length()) return 0;
  if (length == 0) return 1;
  return std::memcmp(current(), other.current(), static_cast<size_t>(length)) == 0 ? 1 : 0;
}

void PCFMessageIterator::Translate() {
  // Does not go through current(), because before the conversion the length word may be in the
  // other byte order and fail the check there. The encoding and character set of the message are
  // left as they are.
  if (message_ == nullptr || offset_ < pcf::kHeaderLength || offset_ >= message_->dataSize()) return;
  pcf::translateStructure(message_->Address() + offset_, message_->dataSize() - offset_, message_->Encoding(),
                          message_->CodedCharSetId());
}

// ---- PCFMessage ----------------------------------------------------------------

PCFMessage::PCFMessage(int32_t size, uint32_t maximum) : VXMessage(size), maximum_(maximum) {
  // From 36 bytes on the message starts as an empty command; a smaller one gets no header until
  // Reset() or operator<< provides it.
  if (size > 35) {
    Reset();
    SetMsgType(VXMT_REQUEST);
    SetFeedback(kNoFeedback);
    SetFormat(VXFMT_ADMIN);
    SetPersistence(VXPER_NOT_PERSISTENT);
  }
}

// The cursor is not taken over: it refers to the other message, and each destructor deletes its
// own.
PCFMessage::PCFMessage(const PCFMessage& other) : VXMessage(other), maximum_(other.maximum_) {}

// Takes the data as it is; unlike operator<<, it converts nothing.
PCFMessage::PCFMessage(const VXMessage& received) : VXMessage(received), maximum_(kPCFMaximumSize) {}

PCFMessage::~PCFMessage() { dropCursor(); }

// The data length is set independently of the buffer and can be negative or too large. Readers go
// by this value instead: a length of 5000 in a buffer of 4096 bytes gives 4096.
int32_t PCFMessage::dataSize() const {
  const int32_t length = DataLength();
  if (length < 0) return 0;
  return length < BufferLength() ? length : BufferLength();
}

VXLONG PCFMessage::headerField(int32_t offset) const { return LengthOK() ? read32(Address() + offset) : 0; }

// Without a valid header the value is dropped silently, just as headerField() then reads 0.
void PCFMessage::setHeaderField(int32_t offset, VXLONG value) {
  if (LengthOK()) write32(Address() + offset, value);
}

VXLONG PCFMessage::Type() const { return headerField(pcf::kTypeOffset); }
VXLONG PCFMessage::StrucLength() const { return headerField(pcf::kStrucLengthOffset); }
VXLONG PCFMessage::Command() const { return headerField(pcf::kCommandOffset); }
VXLONG PCFMessage::SequenceNumber() const { return headerField(pcf::kSeqNumberOffset); }
VXLONG PCFMessage::Control() const { return headerField(pcf::kControlOffset); }
VXLONG PCFMessage::CompCode() const { return headerField(pcf::kCompCodeOffset); }
VXLONG PCFMessage::Reason() const { return headerField(pcf::kReasonOffset); }
VXLONG PCFMessage::NumberParameters() const { return headerField(pcf::kParameterCountOffset); }
void PCFMessage::SetType(VXLONG value) { setHeaderField(pcf::kTypeOffset, value); }
void PCFMessage::SetCommand(VXLONG value) { setHeaderField(pcf::kCommandOffset, value); }
void PCFMessage::SetStrucLength(VXLONG value) { setHeaderField(pcf::kStrucLengthOffset, value); }
void PCFMessage::SetSeqNumber(VXLONG value) { setHeaderField(pcf::kSeqNumberOffset, value); }
void PCFMessage::SetControl(VXLONG value) { setHeaderField(pcf::kControlOffset, value); }
void PCFMessage::SetCompCode(VXLONG value) { setHeaderField(pcf::kCompCodeOffset, value); }
void PCFMessage::SetReasonCode(VXLONG value) { setHeaderField(pcf::kReasonOffset, value); }

void PCFMessage::dropCursor() {
  delete cursor_;
  // Must be cleared, because the cursor is dropped in several places and tested for null before
  // use.
  cursor_ = nullptr;
}

void PCFMessage::Reset() {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::Reset", ZDW_TRACE_MINOR);
  dropCursor();
  if (BufferLength() < pcf::kHeaderLength) {
    SetDataLength(0);
    // Uses the base class version, so the maximum does not apply to the room for the header.
    VXMessage::ReAllocate(pcf::kHeaderLength);
  }
  // The command code and the parameter count start at 0; SetCommand() fills in the first and
  // append() raises the second.
  const VXCFH header = {VXCFT_COMMAND, pcf::kHeaderLength, VXCFH_VERSION_1, 0, 1, VXCFC_LAST, VXCC_OK, VXRC_NONE, 0};
  std::memcpy(Address(), &header, sizeof header);
  SetDataLength(pcf::kHeaderLength);
}

// On failure error points to a new exception that the caller has to delete, and buffer and cursor
// stay as they were; on success it is nullptr. A maximum of 0 leaves only the int32_t range as the
// limit.
void PCFMessage::ReAllocate(int64_t newSize, PCFOverflowException*& error) {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::ReAllocate", ZDW_TRACE_MINOR);
  error = nullptr;
  const bool overMaximum = maximum_ != 0 && static_cast<uint64_t>(newSize) > maximum_;
  if (newSize < 0 || overMaximum || newSize > std::numeric_limits<int32_t>::max()) {
    const uint64_t shown = static_cast<uint64_t>(newSize);
    // The exception takes 32 bits, so a larger size, or a negative one seen as unsigned, is shown
    // as 4294967295.
    error = new PCFOverflowException(
        this, shown > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                           : static_cast<uint32_t>(shown));
    return;
  }
  dropCursor();
  VXMessage::ReAllocate(static_cast<int32_t>(newSize));
}

// The common end of all functions that add a parameter. The callback gets the address of the new
// structure and must fill all of its length bytes, since nothing clears them first. A result of 0
// means that no parameter was added.
template <class Write>
int PCFMessage::append(int64_t length, Write write) {
  if (!LengthOK()) return 0;
  // Brings a data length beyond the buffer back to the buffer size, so that the new structure
  // follows bytes that exist.
  SetDataLength(dataSize());
  const int64_t needed = int64_t{dataSize()} + length;
  if (needed > BufferLength()) {
    PCFOverflowException* error = nullptr;
    // Asks for twice the need so that a run of additions does not reallocate each time: 120 bytes
    // of data and 28 new ones ask for 296. The maximum is compared with this doubled size.
    ReAllocate(2 * needed, error);
    if (error != nullptr) {
      error->LogError();
      delete error;
      return 0;
    }
  }
  // The address is taken only now, because growing may have moved the buffer.
  uint8_t* at = Address() + dataSize();
  write(at);
  write32(Address() + pcf::kParameterCountOffset, NumberParameters() + 1);
  SetDataLength(static_cast<int32_t>(needed));
  return 1;
}

int PCFMessage::NewParameter(VXLONG parameter, VXLONG value) {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::NewParameter", ZDW_TRACE_MINOR);
  TRACE_PARAMETERS("Parameter %d Value %d", parameter, value);
  const VXCFIN in = {VXCFT_INTEGER, sizeof(VXCFIN), parameter, value};
  return ZGT_TRACE_RESULT(append(sizeof in, [&](uint8_t* at) { std::memcpy(at, &in, sizeof in); }));
}

int PCFMessage::NewParameter(VXLONG parameter, const char* text) {
  // An empty text becomes one blank, which the padding extends to four, so the value never has
  // length 0.
  if (text == nullptr || text[0] == '\0') text = " ";
  return NewParameter(parameter, text, static_cast<VXLONG>(strnlen(text, kPCFMaximumSize + 1)), VXCCSI_Q_MGR);
}

int PCFMessage::NewParameter(VXLONG parameter, const void* bytes, VXLONG length, VXLONG ccsid) {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::NewParameter(string)", ZDW_TRACE_MINOR);
  TRACE_PARAMETERS("Parameter %d Length %d CCSID %d", parameter, length, ccsid);
  // A null pointer is accepted with length 0, which gives a structure without text.
  if (length < 0 || (bytes == nullptr && length > 0)) return ZGT_TRACE_RESULT(0);
  // Q.NAME.ONE has 10 characters, so n is 12 and the structure takes 20 + 12 = 32 bytes. The
  // stored string length is the padded 12, which makes the filling blanks part of the value.
  const int64_t n = padded(length);
  const int64_t strucLength = sizeof(VXCFST) + n;
  return ZGT_TRACE_RESULT(append(strucLength, [&](uint8_t* at) {
    const VXCFST st = {VXCFT_STRING, static_cast<VXLONG>(strucLength), parameter, ccsid, static_cast<VXLONG>(n)};
    std::memcpy(at, &st, sizeof st);
    std::memset(at + sizeof st, ' ', static_cast<size_t>(n));
    if (length > 0) std::memcpy(at + sizeof st, bytes, static_cast<size_t>(length));
  }));
}

int PCFMessage::NewParameter(const PCFMessageIterator& it) {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::NewParameter(iterator)", ZDW_TRACE_MINOR);
  const VXLONG length = it.Length();
  if (length == 0) return ZGT_TRACE_RESULT(0);
  // The structure may lie in this message, whose buffer may move.
  const uint8_t* source = it.current();
  std::vector<uint8_t> copy(source, source + length);
  return ZGT_TRACE_RESULT(append(length, [&](uint8_t* at) { std::memcpy(at, copy.data(), copy.size()); }));
}

int PCFMessage::NewParameterList(VXLONG parameter, VXLONG count, const VXLONG* values) {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::NewParameterList", ZDW_TRACE_MINOR);
  TRACE_PARAMETERS("Parameter %d Count %d", parameter, count);
  if (count < 0 || (values == nullptr && count > 0)) return ZGT_TRACE_RESULT(0);
  // Counted in 64 bits: the 4294967296 bytes of 1073741824 values would wrap to 0 in 32 bits,
  // whereas here append() sees the real size and refuses it.
  const int64_t strucLength = sizeof(VXCFIL) + 4 * int64_t{count};
  return ZGT_TRACE_RESULT(append(strucLength, [&](uint8_t* at) {
    const VXCFIL il = {VXCFT_INTEGER_LIST, static_cast<VXLONG>(strucLength), parameter, count};
    std::memcpy(at, &il, sizeof il);
    if (count > 0) std::memcpy(at + sizeof il, values, 4 * static_cast<size_t>(count));
  }));
}

int PCFMessage::NewParameterList(VXLONG parameter, VXLONG count, VXLONG length, const unsigned char* strings,
                                 VXLONG ccsid) {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::NewParameterList(strings)", ZDW_TRACE_MINOR);
  TRACE_PARAMETERS("Parameter %d Count %d Length %d CCSID %d", parameter, count, length, ccsid);
  if (count < 0 || length < 0 || (strings == nullptr && count > 0 && length > 0)) return ZGT_TRACE_RESULT(0);
  // The source strings lie packed, the stored ones padded: three strings of 5 are read at 0, 5 and
  // 10 and written at 0, 8 and 16, which makes a structure of 24 + 24 = 48 bytes.
  const int64_t n = padded(length);
  const int64_t strucLength = sizeof(VXCFSL) + int64_t{count} * n;
  return ZGT_TRACE_RESULT(append(strucLength, [&](uint8_t* at) {
    const VXCFSL sl = {VXCFT_STRING_LIST, static_cast<VXLONG>(strucLength), parameter, ccsid, count,
                       static_cast<VXLONG>(n)};
    std::memcpy(at, &sl, sizeof sl);
    uint8_t* area = at + sizeof sl;
    std::memset(area, ' ', static_cast<size_t>(int64_t{count} * n));
    for (int64_t i = 0; i < count && length > 0; ++i)
      std::memcpy(area + i * n, strings + i * length, static_cast<size_t>(length));
  }));
}

// Returns the first match in message order. The iterator in found is optional and stays unchanged
// when nothing matches.
int PCFMessage::FindStruc(VXLONG type, VXLONG parameter, PCFMessageIterator* found) {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::FindStruc", ZDW_TRACE_MINOR);
  TRACE_PARAMETERS("Type %d Parameter %d", type, parameter);
  PCFMessageIterator it(this);
  // The header counts the structures; a group's members come on top of it.
  for (int64_t remaining = NumberParameters(); remaining > 0; --remaining) {
    const uint8_t* p = it.current();
    if (p == nullptr) break;
    if (read32(p) == type && read32(p + 8) == parameter) {
      if (found != nullptr) *found = it;
      return ZGT_TRACE_RESULT(1);
    }
    // With a header count of 2 and a first structure reporting 3 members, the loop visits up to 5
    // structures: the group, its members and one more.
    remaining += pcf::groupMembers(p);
    ++it;
  }
  return ZGT_TRACE_RESULT(0);
}

VXLONG PCFMessage::ResourceType() const {
  switch (Command()) {
    case VXCMD_INQUIRE_Q_MGR:
      return VXCA_Q_MGR_NAME;
    case VXCMD_INQUIRE_Q:
      return VXCA_Q_NAME;
    case VXCMD_INQUIRE_CHANNEL:
    case VXCMD_INQUIRE_CHANNEL_STATUS:
      return VXCACH_CHANNEL_NAME;
  }
  // Other commands have no known name parameter, so both name functions find nothing for them.
  return 0;
}

// Keeps the hit for ResourceName() and ResourceNameLength(), which search only while there is no
// cursor. A failed search leaves an existing cursor as it was.
int PCFMessage::FindResourceNameStruc() {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::FindResourceNameStruc", ZDW_TRACE_MINOR);
  const VXLONG resourceType = ResourceType();
  if (resourceType == 0) return ZGT_TRACE_RESULT(0);
  PCFMessageIterator it(this);
  if (FindStruc(VXCFT_STRING, resourceType, &it) == 0) return ZGT_TRACE_RESULT(0);
  if (cursor_ != nullptr) {
    *cursor_ = it;
  } else {
    cursor_ = new PCFMessageIterator(it);
  }
  return ZGT_TRACE_RESULT(1);
}

VXLONG PCFMessage::ResourceNameLength() {
  if (!LengthOK()) return 0;
  if (cursor_ == nullptr && FindResourceNameStruc() == 0) return 0;
  // The type is asked again because the data under the cursor may have been cut or overwritten
  // since the search.
  return cursor_->Type() == VXCFT_STRING ? cursor_->StringLength() : 0;
}

// Returns buffer in every case. It holds an empty string when no name is found, but is not written
// at all when the header is not valid or the capacity is below 1.
char* PCFMessage::ResourceName(char* buffer, VXLONG capacity) {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::ResourceName", ZDW_TRACE_MINOR);
  if (!LengthOK() || buffer == nullptr || capacity < 1) return buffer;
  buffer[0] = '\0';
  if (cursor_ == nullptr && FindResourceNameStruc() == 0) return buffer;
  if (cursor_->Type() != VXCFT_STRING) return buffer;
  return CopyString(buffer, reinterpret_cast<const char*>(cursor_->Strings()), capacity, cursor_->StringLength());
}

int PCFMessage::operator==(const PCFMessage& other) const {
  const int32_t size = dataSize();
  // The set lengths are compared too: with 64 bytes of buffer, lengths of 64 and 70 both read 64
  // bytes, yet the messages differ.
  if (size != other.dataSize() || DataLength() != other.DataLength()) return 0;
  return size == 0 || std::memcmp(Address(), other.Address(), static_cast<size_t>(size)) == 0 ? 1 : 0;
}

PCFMessage& PCFMessage::operator<<(VXMessage& received) {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::operator<<", ZDW_TRACE_MINOR);
  dropCursor();
  // Anything shorter than 36 bytes, or longer than its own buffer, is not taken over; this message
  // then keeps its content and loses only the cursor.
  if (received.DataLength() > 35 && received.DataLength() <= received.BufferLength()) {
    received.ReAssignMessage(*this);
    Translate();
  }
  return *this;
}

void PCFMessage::Translate() {
  ZGT_TRACE_FUNCTION(kUnit, "PCFMessage::Translate", ZDW_TRACE_MINOR);
  const VXLONG encoding = Encoding();
  const VXLONG ccsid = CodedCharSetId();
  const VXLONG target = PCFTargetCcsid();
  if ((encoding == VXENC_NATIVE && ccsid == target) || !LengthOK()) return;
  uint8_t* data = Address();
  // The header comes first because the loop below needs the parameter count in native byte order.
  for (int32_t offset = 0; offset < pcf::kHeaderLength; offset += 4) {
    VXLONG word = read32(data + offset);
    zgt::Translate(word, encoding);
    write32(data + offset, word);
  }
  const int32_t size = dataSize();
  int64_t offset = pcf::kHeaderLength;
  for (int64_t remaining = NumberParameters(); remaining > 0 && offset < size; --remaining) {
    const int64_t length = pcf::translateStructure(data + offset, size - offset, encoding, ccsid);
    // A length of 0 would leave the offset where it is, so the walk ends here.
    if (length == 0) break;
    // Has to follow the conversion, since the member count is read from the structure in native
    // byte order.
    remaining += pcf::groupMembers(data + offset);
    offset += length;
  }
  // Records the new state, so that a second call returns early instead of converting the words
  // again.
  SetEncoding(VXENC_NATIVE);
  SetCodedCharSetId(target);
}

}  // namespace zgt
