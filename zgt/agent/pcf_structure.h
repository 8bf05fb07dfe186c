// The checks and conversions of single PCF parameter structures that every
// walk of the codec shares. A structure is well formed when its StrucLength is
// a multiple of 4, at least its type's minimum, within the bytes that are
// left, and its counts and string lengths fit inside it.
#pragma once

#include <cstdint>
#include <cstring>

#include "vx/vxc.h"

namespace zgt::pcf {

inline int32_t read32(const uint8_t* p) {
  int32_t value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

inline void write32(uint8_t* p, int32_t value) { std::memcpy(p, &value, sizeof value); }

// Offsets of the header fields.
enum : int32_t {
  kHeaderLength = 36,
  kTypeOffset = 0,
  kStrucLengthOffset = 4,
  kCommandOffset = 12,
  kSeqNumberOffset = 16,
  kControlOffset = 20,
  kCompCodeOffset = 24,
  kReasonOffset = 28,
  kParameterCountOffset = 32,
};

// The StrucLength of the well-formed structure at p (this machine's order)
// with `available` bytes left; 0 when it is malformed.
int64_t checkedLength(const uint8_t* p, int64_t available);

// The number of structures that follow a group's header as its members; 0 for
// anything else.
int64_t groupMembers(const uint8_t* p);

// Converts the structure at p in place from the encoding given; strings whose
// CodedCharSetId is not -1000 are converted from their CCSID (0: the
// message's) and get CodedCharSetId 0. Nothing is written unless the converted
// structure is well formed. Returns its StrucLength, or 0.
int64_t translateStructure(uint8_t* p, int64_t available, VXLONG encoding, VXLONG messageCcsid);

}  // namespace zgt::pcf
