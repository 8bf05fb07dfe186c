/*
 * Checks PCF parameter structures and converts them in place from a sender's number encoding and
 * character set. checkedLength is the gate for both uses: it tests the length word, then has
 * contentFits test the counts against it. translateStructure converts the leading words in a local
 * copy and passes that copy through the same gate. Only then does it touch the caller's buffer, so
 * its later loops can rely on counts and string lengths that are known to fit.
 */
#include "zgt/agent/pcf_structure.h"

#include <algorithm>

#include "vx/vxpcf.h"
#include "zgt/agent/vx_records.h"

namespace zgt::pcf {

namespace {

constexpr VXLONG kBinaryCcsid = -1000;

// Whether the counts and lengths inside a structure of this type fit its StrucLength.
bool contentFits(const uint8_t* p, int32_t type, int64_t length) {
  // The length test comes first in every case, because the count words may be read only when the
  // structure is long enough to hold them.
  switch (type) {
    case VXCFT_INTEGER:
      return length >= 16;
    case VXCFT_STRING:
      return length >= 20 && read32(p + 16) >= 0 && 20 + int64_t{read32(p + 16)} <= length;
    case VXCFT_INTEGER_LIST:
      return length >= 16 && read32(p + 12) >= 0 && 16 + 4 * int64_t{read32(p + 12)} <= length;
    case VXCFT_STRING_LIST: {
      if (length < 24) return false;
      // Both factors are non-negative 32-bit values, so the 64-bit product cannot overflow. Three
      // strings of 8 bytes need 24 + 3 * 8 = 48 bytes.
      const int64_t count = read32(p + 16), each = read32(p + 20);
      return count >= 0 && each >= 0 && 24 + count * each <= length;
    }
    case VXCFT_BYTE_STRING:
      return length >= 16 && read32(p + 12) >= 0 && 16 + int64_t{read32(p + 12)} <= length;
    case VXCFT_GROUP:
      return length >= 16 && read32(p + 12) >= 0;
    case VXCFT_INTEGER64:
      return length >= 24;
    case VXCFT_INTEGER64_LIST:
      return length >= 16 && read32(p + 12) >= 0 && 16 + 8 * int64_t{read32(p + 12)} <= length;
    default:
      // Every structure holds its Type, StrucLength and Parameter.
      return length >= 12;
  }
}

// The 32-bit words at the start of a structure of this type that hold numbers.
int headerWords(int32_t type) {
  switch (type) {
    case VXCFT_INTEGER:
    case VXCFT_INTEGER_LIST:
    case VXCFT_BYTE_STRING:
    case VXCFT_GROUP:
    case VXCFT_INTEGER64:
    case VXCFT_INTEGER64_LIST:
      return 4;
    case VXCFT_STRING:
      return 5;
    case VXCFT_STRING_LIST:
      return 6;
    default:
      return 2;
  }
}

bool reverses(VXLONG encoding) {
  // An undefined integer order counts as this machine's own, so nothing is reversed for it.
  VXLONG order = encoding & VXENC_INTEGER_MASK;
  return order != VXENC_INTEGER_UNDEFINED && order != (VXENC_NATIVE & VXENC_INTEGER_MASK);
}

void translateText(uint8_t* text, int64_t length, VXLONG ccsid, VXLONG messageCcsid) {
  zgt::Translate(reinterpret_cast<char*>(text), static_cast<int32_t>(length), ccsid == 0 ? messageCcsid : ccsid);
}

}  // namespace

int64_t checkedLength(const uint8_t* p, int64_t available) {
  if (available < 8) return 0;
  const int64_t length = read32(p + kStrucLengthOffset);
  if (length < 8 || length % 4 != 0 || length > available) return 0;
  return contentFits(p, read32(p + kTypeOffset), length) ? length : 0;
}

// Reads the count at offset 12 without a length check, so p must already have passed
// checkedLength.
int64_t groupMembers(const uint8_t* p) { return read32(p) == VXCFT_GROUP ? read32(p + 12) : 0; }

int64_t translateStructure(uint8_t* p, int64_t available, VXLONG encoding, VXLONG messageCcsid) {
  if (available < 8) return 0;
  // The numeric words are converted in a copy and checked before anything is written.
  uint8_t head[24] = {};
  std::memcpy(head, p, static_cast<size_t>(std::min<int64_t>(available, sizeof head)));
  // The type has to be converted first, since it decides how many of the following words are
  // numbers.
  int32_t type = read32(head);
  zgt::Translate(type, encoding);
  const int words = headerWords(type);
  for (int i = 0; i < words; ++i) {
    int32_t word = read32(head + 4 * i);
    zgt::Translate(word, encoding);
    write32(head + 4 * i, word);
  }
  // The 24 bytes of the copy cover the longest fixed part contentFits reads, the six words of a
  // string list.
  const int64_t length = checkedLength(head, available);
  if (length == 0) return 0;
  std::memcpy(p, head, static_cast<size_t>(4 * words));
  switch (type) {
    case VXCFT_STRING:
      if (read32(p + 12) != kBinaryCcsid) {
        translateText(p + 20, read32(p + 16), read32(p + 12), messageCcsid);
        write32(p + 12, 0);
      }
      break;
    case VXCFT_STRING_LIST:
      if (read32(p + 12) != kBinaryCcsid) {
        translateText(p + 24, int64_t{read32(p + 16)} * read32(p + 20), read32(p + 12), messageCcsid);
        write32(p + 12, 0);
      }
      break;
    case VXCFT_INTEGER_LIST:
      for (int64_t i = 0, count = read32(p + 12); i < count; ++i) {
        int32_t value = read32(p + 16 + 4 * i);
        zgt::Translate(value, encoding);
        write32(p + 16 + 4 * i, value);
      }
      break;
    case VXCFT_INTEGER64:
      // A 64-bit value is converted by reversing its eight bytes, which is needed only when the
      // two byte orders differ.
      if (reverses(encoding)) std::reverse(p + 16, p + 24);
      break;
    case VXCFT_INTEGER64_LIST:
      if (reverses(encoding)) {
        for (int64_t i = 0, count = read32(p + 12); i < count; ++i) std::reverse(p + 16 + 8 * i, p + 24 + 8 * i);
      }
      break;
  }
  return length;
}

}  // namespace zgt::pcf
