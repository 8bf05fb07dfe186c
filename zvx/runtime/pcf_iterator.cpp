/*
 * Keeps the cursor as a byte offset into the message, with -1 for no structure, and checks each
 * step against limit(). Entering a group narrows that limit to the group's own bytes, so the same
 * increment then walks its members. The typed readers first test the type and the length and
 * answer 0 or null otherwise. The message is not owned and must outlive the iterator.
 */
#include "zvx/runtime/pcf_iterator.h"

#include <algorithm>
#include <cstring>

#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/pcf_structure.h"

namespace zvx {

using pcf::read32;

PCFMessageIterator::PCFMessageIterator(PCFMessage* message) : message_(message) {
  ClearGroup();
  Reset();
}

// The group window is left alone. After entering a group, call ClearGroup as well, or the walk
// from the header still ends where that group ends.
int PCFMessageIterator::Reset() {
  const bool header = message_ != nullptr && message_->LengthOK();
  position_ = header ? kPCFHeaderLength : -1;
  return header ? 1 : 0;
}

PCFMessageIterator& PCFMessageIterator::ClearGroup() {
  groupStart_ = -1;
  groupLength_ = 0;
  return *this;
}

const unsigned char* PCFMessageIterator::base() const { return message_ != nullptr ? message_->Address() : nullptr; }

long PCFMessageIterator::limit() const {
  if (message_ == nullptr) return 0;
  long end = std::min(message_->DataLength(), message_->Size());
  // A group at offset 36 with length 48 ends the walk at 84, even if more structures follow.
  if (groupStart_ >= 0) end = std::min<long>(end, static_cast<long>(groupStart_) + groupLength_);
  return end;
}

int32_t PCFMessageIterator::field(int offset) const { return read32(base() + position_ + offset); }

int PCFMessageIterator::IsNull() const {
  // A structure whose Type and StrucLength do not fit the data is no structure.
  if (position_ < 0 || base() == nullptr) return 1;
  return static_cast<long>(position_) + 8 > limit() ? 1 : 0;
}

int PCFMessageIterator::Type() const { return IsNull() ? 0 : field(0); }

int PCFMessageIterator::Parameter() const {
  // The parameter id follows Type and StrucLength: it must fit the data too.
  return IsNull() || static_cast<long>(position_) + 12 > limit() ? 0 : field(8);
}

int PCFMessageIterator::Length() const {
  if (IsNull()) return 0;
  const long available = limit() - position_;
  const unsigned char* p = base() + position_;
  // A group's length includes its members, so stepping over it lands on the next structure of the
  // same level.
  if (field(0) == kPCFGroup) return static_cast<int>(pcf::groupLength(p, available));
  return static_cast<int>(pcf::checkedLength(p, available));
}

bool PCFMessageIterator::wellFormed() const { return Length() > 0; }

int PCFMessageIterator::operator++() {
  if (IsNull()) return 0;
  const int length = Length();
  if (length == 0) {
    // An unknown type keeps the cursor where it is; a malformed known one ends the walk.
    if (pcf::isKnownType(field(0))) position_ = -1;
    return Type();
  }
  position_ += length;
  return Type();
}

// Offsets are compared, so becoming null counts as a move: stepping off the last structure returns
// true, and only the call after that returns false.
bool PCFMessageIterator::Advance() {
  const int32_t before = position_;
  ++*this;
  return position_ != before;
}

PCFMessageIterator::operator unsigned char*() const {
  return position_ < 0 || base() == nullptr ? nullptr : const_cast<unsigned char*>(base()) + position_;
}

// Does nothing on a structure that is not a group. Windows are not stacked: entering a nested
// group overwrites the outer one, so a caller that wants to go on behind the group should enter it
// with a copy.
void PCFMessageIterator::MapInnerGroup() {
  if (Type() != kPCFGroup) return;
  const int length = Length();
  if (length == 0) {
    ClearGroup();
    position_ = -1;
    return;
  }
  groupStart_ = position_;
  groupLength_ = length;
  position_ += 16;
  // Tested against the window just set: in a group without members the cursor already stands at
  // its end and becomes null.
  if (IsNull()) {
    ClearGroup();
    position_ = -1;
  }
}

int PCFMessageIterator::GetPCFGroupLength(const unsigned char* group) const {
  const unsigned char* start = base();
  if (start == nullptr || group < start + kPCFHeaderLength) return 0;
  // Measured against the whole data, not the entered group, because the address may lie outside
  // the current window.
  const long end = std::min(message_->DataLength(), message_->Size());
  const long offset = group - start;
  if (offset >= end) return 0;
  return static_cast<int>(pcf::groupLength(group, end - offset));
}

void PCFMessageIterator::Translate() {
  if (IsNull()) return;
  pcf::translateStructure(base() == nullptr ? nullptr : message_->Address() + position_, limit() - position_,
                          message_->Encoding(), message_->CodedCharSetId());
}

// A 0 can be the stored value or the answer for another type; Type tells them apart.
int PCFMessageIterator::Value() const { return Type() == kPCFInteger && wellFormed() ? field(12) : 0; }

int64_t PCFMessageIterator::Int64Value() const {
  if (Type() != kPCFInteger64 || !wellFormed()) return 0;
  int64_t v;
  // Copied because structures are only 4-byte aligned: at offset 36 the value starts at 52, which
  // is no multiple of 8.
  std::memcpy(&v, base() + position_ + 16, sizeof v);
  return v;
}

int PCFMessageIterator::StringLength() const {
  if (!wellFormed()) return 0;
  // The length field moves with the layout: a string has its CCSID at 12 first, a list has CCSID
  // and count, a byte string has neither. For a list it is the length of one string.
  switch (Type()) {
    case kPCFString:
      return field(16);
    case kPCFStringList:
      return field(20);
    case kPCFByteString:
      return field(12);
  }
  return 0;
}

int PCFMessageIterator::CodedCharSetId() const {
  const int type = Type();
  return (type == kPCFString || type == kPCFStringList) && wellFormed() ? field(12) : 0;
}

int PCFMessageIterator::Count() const {
  if (!wellFormed()) return 0;
  switch (Type()) {
    case kPCFIntegerList:
    case kPCFGroup:
    case kPCFInteger64List:
      return field(12);
    case kPCFStringList:
      return field(16);
  }
  return 0;
}

int32_t* PCFMessageIterator::IntValues() {
  if (Type() != kPCFIntegerList || !wellFormed()) return nullptr;
  return reinterpret_cast<int32_t*>(message_->Address() + position_ + 16);
}

int64_t* PCFMessageIterator::Int64Values() {
  if (Type() != kPCFInteger64List || !wellFormed()) return nullptr;
  return reinterpret_cast<int64_t*>(message_->Address() + position_ + 16);
}

int64_t PCFMessageIterator::Int64At(int index) const {
  // The type and length tests must come before field(12), which is only then known to be a count
  // inside the data.
  if (Type() != kPCFInteger64List || !wellFormed() || index < 0 || index >= field(12)) return 0;
  int64_t v;
  std::memcpy(&v, base() + position_ + 16 + 8 * index, sizeof v);
  return v;
}

// The text is not terminated here; its extent is StringLength, times Count for a list.
char* PCFMessageIterator::Strings() {
  if (!wellFormed()) return nullptr;
  unsigned char* p = message_->Address() + position_;
  switch (Type()) {
    case kPCFString:
      return reinterpret_cast<char*>(p + 20);
    case kPCFStringList:
      return reinterpret_cast<char*>(p + 24);
    case kPCFByteString:
      return reinterpret_cast<char*>(p + 16);
  }
  return nullptr;
}

}  // namespace zvx
