// A cursor over the parameter structures of a PCF message: walks the top level,
// enters groups, and reads the fields of the current structure by type. Every
// length, count and offset read from the message is checked against the data:
// a malformed structure ends the walk.
#pragma once

#include <cstdint>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

class PCFMessage;

class PCFMessageIterator : public CMMemoryManager {
 public:
  explicit PCFMessageIterator(PCFMessage* message);
  PCFMessageIterator(const PCFMessageIterator& other) = default;
  PCFMessageIterator& operator=(const PCFMessageIterator& other) = default;

  // Back to the first structure after the header; returns whether there is a header.
  int Reset();
  PCFMessageIterator& ClearGroup();
  int IsNull() const;
  int Type() const;
  int Parameter() const;
  // The structure's length (a group's with all its members); 0 for an unknown or malformed one.
  int Length() const;
  // Next structure; its type, or 0 when there is none. A malformed structure ends the walk.
  int operator++();
  // operator++ for a counted walk: false when the cursor stayed on its
  // structure (one of a type it does not know), which the walk's further
  // rounds would only read again.
  bool Advance();
  operator unsigned char*() const;
  void MapInnerGroup();
  // Length of the group at the address; 0 when it is not a group or does not fit the data.
  int GetPCFGroupLength(const unsigned char* group) const;
  // Converts the current structure in place to this machine's encoding and the message CCSID.
  void Translate();

  int Value() const;
  int64_t Int64Value() const;
  int StringLength() const;
  int CodedCharSetId() const;
  int Count() const;
  int32_t* IntValues();
  // Pointer to the 64-bit values (4-byte aligned only: read them with Int64At).
  int64_t* Int64Values();
  int64_t Int64At(int index) const;
  char* Strings();

 private:
  const unsigned char* base() const;
  long limit() const;
  int32_t field(int offset) const;
  bool wellFormed() const;

  PCFMessage* message_;
  int32_t groupStart_ = -1;  // offset of the entered group's header, -1 at the top level
  int32_t groupLength_ = 0;
  int32_t position_ = -1;  // offset of the current structure, -1 when none
};

}  // namespace zvx
