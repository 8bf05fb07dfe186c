// Checks and conversion of single PCF structures, shared by the cursor and the
// message conversion. Every length and count is checked against the bytes available.
#pragma once

#include <cstdint>
#include <cstring>

namespace zvx::pcf {

inline int32_t read32(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void write32(unsigned char* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

bool isKnownType(int32_t type);

// The StrucLength of a well-formed structure of a known type at p (this
// machine's byte order), all of it within available bytes; 0 when the type is
// unknown or the structure is malformed. A group counts its header alone (16).
long checkedLength(const unsigned char* p, long available);

// The length of the group at p with all its members (nested groups included),
// within available bytes; 0 when p is no group or any member is malformed.
long groupLength(const unsigned char* p, long available);

// Converts the structure at p in place from the encoding and CCSID given (a
// string's own CCSID wins unless it is 0; -1000 marks binary data). Returns
// its converted StrucLength (16 for a group: its members follow), or 0 when
// it is unknown or malformed and the conversion must stop.
long translateStructure(unsigned char* p, long available, long encoding, long messageCcsid);

}  // namespace zvx::pcf
