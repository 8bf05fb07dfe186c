/*
 * Checks and converts single PCF structures inside a raw buffer, never looking past the available
 * bytes the caller states. checkedLength and groupLength only read and expect native byte order;
 * translateStructure converts in place and checks each length once it is readable. All three
 * return the length to step over, or 0 when the structure cannot be used. The shared rules sit in
 * lengthUsable and contentFits.
 */
#include "zvx/runtime/pcf_structure.h"

#include <algorithm>

#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/system_facts.h"

namespace zvx::pcf {

namespace {

// Whether the integer part of the encoding asks for the bytes to be reversed.
bool reverses(long encoding) {
  // Only the low four bits hold the integer order; when they are 0, nothing is reversed.
  const long order = encoding & 0x0F;
  return order != 0 && order != (kNativeEncoding & 0x0F);
}

int32_t convertAt(unsigned char* p, long encoding) {
  int32_t v = read32(p);
  Translate(v, encoding);
  write32(p, v);
  return v;
}

void convert64At(unsigned char* p, long encoding) {
  // All 8 bytes are reversed together; reversing two 4-byte halves would leave the halves in the
  // wrong order.
  if (reverses(encoding)) std::reverse(p, p + 8);
}

// Whether the type-specific lengths and counts fit inside the StrucLength.
bool contentFits(const unsigned char* p, int32_t type, long length) {
  switch (type) {
    case kPCFInteger:
      return length >= 16;
    case kPCFString: {
      // The fixed part is checked before a field of it is read.
      if (length < 20) return false;
      // Sums are made in 64 bits, so a length near the 32-bit maximum cannot wrap and appear to
      // fit.
      const long long n = read32(p + 16);
      return n >= 0 && 20 + n <= length;
    }
    case kPCFIntegerList: {
      if (length < 16) return false;
      const long long n = read32(p + 12);
      return n >= 0 && 16 + 4 * n <= length;
    }
    case kPCFStringList: {
      if (length < 24) return false;
      const long long count = read32(p + 16), each = read32(p + 20);
      // Three strings of 8 bytes need 24 + 3 * 8 = 48.
      return count >= 0 && each >= 0 && 24 + count * each <= length;
    }
    case kPCFByteString: {
      if (length < 16) return false;
      const long long n = read32(p + 12);
      return n >= 0 && 16 + n <= length;
    }
    case kPCFGroup:
      // A group's own length is exactly 16, because its members follow it and are not counted in
      // it.
      return length == 16 && read32(p + 12) >= 0;
    case kPCFInteger64:
      return length >= 24;
    case kPCFInteger64List: {
      if (length < 16) return false;
      const long long n = read32(p + 12);
      return n >= 0 && 16 + 8 * n <= length;
    }
  }
  return false;
}

// 8 bytes cover the type and the length itself; the multiple of 4 keeps the next structure on a
// word boundary.
bool lengthUsable(long long length, long available) { return length >= 8 && length % 4 == 0 && length <= available; }

}  // namespace

// A type added here also needs a case in contentFits, or checkedLength refuses it, and one in
// translateStructure, or its fields after Parameter stay unconverted.
bool isKnownType(int32_t type) {
  switch (type) {
    case kPCFInteger:
    case kPCFString:
    case kPCFIntegerList:
    case kPCFStringList:
    case kPCFByteString:
    case kPCFGroup:
    case kPCFInteger64:
    case kPCFInteger64List:
      return true;
  }
  return false;
}

long checkedLength(const unsigned char* p, long available) {
  // The type and length words are read next, so 8 bytes must be there.
  if (p == nullptr || available < 8) return 0;
  const int32_t type = read32(p);
  const int32_t length = read32(p + 4);
  if (!isKnownType(type) || !lengthUsable(length, available)) return 0;
  return contentFits(p, type, length) ? length : 0;
}

// Adds up the group header and its members, nested ones included: members of 16 and 20 bytes give
// 16 + 16 + 20 = 52. One unusable member makes the whole result 0.
long groupLength(const unsigned char* p, long available) {
  if (checkedLength(p, available) == 0 || read32(p) != kPCFGroup) return 0;
  long length = 16;
  long long remaining = read32(p + 12);
  while (remaining > 0) {
    const unsigned char* member = p + length;
    const long size = checkedLength(member, available - length);
    if (size == 0) return 0;
    // A nested group's members follow it directly, so they join the same count.
    if (read32(member) == kPCFGroup) remaining += read32(member + 12);
    length += size;
    --remaining;
  }
  return length;
}

// Must run once per structure, since a second pass would reverse the integers back. A result of 0
// can leave the first fields already converted.
long translateStructure(unsigned char* p, long available, long encoding, long messageCcsid) {
  if (p == nullptr || available < 8) return 0;
  const int32_t type = convertAt(p, encoding);
  if (!isKnownType(type)) return 0;
  const int32_t length = convertAt(p + 4, encoding);
  // Every type has a Parameter word at 8 and another word at 12, so less than 16 bytes is refused
  // before those are touched.
  if (!lengthUsable(length, available) || length < 16) return 0;
  convertAt(p + 8, encoding);  // Parameter
  switch (type) {
    case kPCFInteger:
      convertAt(p + 12, encoding);
      break;
    case kPCFString:
    case kPCFStringList: {
      // Makes sure the words at 16, and at 20 for a list, belong to this structure before they are
      // converted.
      if (length < (type == kPCFString ? 20 : 24)) return 0;
      const int32_t ccsid = convertAt(p + 12, encoding);
      long long bytes;
      unsigned char* text;
      if (type == kPCFString) {
        bytes = convertAt(p + 16, encoding);
        text = p + 20;
      } else {
        const long long count = convertAt(p + 16, encoding);
        const long long each = convertAt(p + 20, encoding);
        if (count < 0 || each < 0) return 0;
        bytes = count * each;
        text = p + 24;
      }
      if (!contentFits(p, type, length)) return 0;
      // Binary text keeps its bytes and its marker. Other text is converted from its own CCSID, or
      // from the message's when that is 0, and is then marked 0 because it now follows the
      // message.
      if (ccsid != kPCFBinaryCCSID) {
        Translate(reinterpret_cast<char*>(text), static_cast<long>(bytes), ccsid == 0 ? messageCcsid : ccsid);
        write32(p + 12, 0);
      }
      break;
    }
    case kPCFIntegerList:
    case kPCFInteger64List: {
      const int32_t count = convertAt(p + 12, encoding);
      // The count is already native here, and this check keeps the loop below inside the
      // structure.
      if (!contentFits(p, type, length)) return 0;
      for (int32_t i = 0; i < count; ++i) {
        if (type == kPCFIntegerList)
          convertAt(p + 16 + 4 * i, encoding);
        else
          convert64At(p + 16 + 8 * i, encoding);
      }
      break;
    }
    case kPCFByteString:
      convertAt(p + 12, encoding);
      // Only the length word is converted; the bytes themselves have no character set.
      if (!contentFits(p, type, length)) return 0;
      break;
    case kPCFGroup:
      convertAt(p + 12, encoding);
      if (!contentFits(p, type, length)) return 0;
      break;
    case kPCFInteger64:
      // The 8-byte value starts at 16, so the structure must reach 24.
      if (length < 24) return 0;
      convertAt(p + 12, encoding);
      convert64At(p + 16, encoding);
      break;
  }
  return length;
}

}  // namespace zvx::pcf
