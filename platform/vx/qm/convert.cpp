#include "vx/qm/convert.h"

#include <unicode/ucnv.h>

#include <cstring>

namespace vx::qm {
namespace {

// Undefined integer encoding means this machine's.
bool reversed(VXLONG encoding) { return (encoding & VXENC_INTEGER_MASK) != VXENC_INTEGER_NORMAL; }
bool validEncoding(VXLONG encoding) {
  VXLONG part = encoding & VXENC_INTEGER_MASK;
  return part == VXENC_INTEGER_NORMAL || part == VXENC_INTEGER_REVERSED || part == VXENC_INTEGER_UNDEFINED;
}

uint32_t swap(uint32_t v) { return __builtin_bswap32(v); }

// Reads and rewrites 32-bit integers between two encodings.
struct Ints {
  bool fromRev, toRev;
  VXLONG read(const uint8_t* p) const {
    uint32_t v;
    std::memcpy(&v, p, 4);
    // Host order is little-endian: a "normal" (big-endian) integer needs swapping.
    if (!fromRev) v = swap(v);
    return static_cast<VXLONG>(v);
  }
  void convert(uint8_t* p) const {
    uint32_t v = static_cast<uint32_t>(read(p));
    if (!toRev) v = swap(v);
    std::memcpy(p, &v, 4);
  }
};

std::string converterName(VXLONG ccsid) { return ccsid == 1208 ? "UTF-8" : "ibm-" + std::to_string(ccsid); }

// Converts a fixed-length string in place; the length must not change.
bool convertText(uint8_t* p, size_t n, VXLONG from, VXLONG to) {
  if (from == to || n == 0) return true;
  std::vector<char> out(n * 4 + 8);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucnv_convert(converterName(to).c_str(), converterName(from).c_str(), out.data(),
                                static_cast<int32_t>(out.size()), reinterpret_cast<const char*>(p),
                                static_cast<int32_t>(n), &status);
  if (U_FAILURE(status) || static_cast<size_t>(length) != n) return false;
  std::memcpy(p, out.data(), n);
  return true;
}

bool convertPcf(std::vector<uint8_t>& d, const Ints& ints, VXLONG fromCcsid, VXLONG toCcsid) {
  if (d.size() < sizeof(VXCFH)) return false;
  VXLONG headerLength = ints.read(d.data() + 4);
  VXLONG count = ints.read(d.data() + 32);
  if (headerLength != 36 || count < 0) return false;
  for (size_t at = 0; at < 36; at += 4) ints.convert(d.data() + at);
  size_t at = 36;
  for (VXLONG i = 0; i < count; ++i) {
    if (d.size() - at < 8) return false;
    uint8_t* p = d.data() + at;
    VXLONG type = ints.read(p), length = ints.read(p + 4);
    if (length < 8 || length % 4 != 0 || static_cast<size_t>(length) > d.size() - at) return false;
    size_t fixed = 0;
    switch (type) {
      case VXCFT_INTEGER: fixed = 16; break;
      case VXCFT_STRING: fixed = 20; break;
      case VXCFT_INTEGER_LIST: fixed = 16; break;
      case VXCFT_STRING_LIST: fixed = 24; break;
      case 9:   // byte string
      case 13:  // group
        fixed = 16;
        break;
      default: return false;
    }
    if (static_cast<size_t>(length) < fixed) return false;
    if (type == VXCFT_STRING || type == VXCFT_STRING_LIST) {
      VXLONG ccsid = ints.read(p + 12);
      VXLONG n = ints.read(p + (type == VXCFT_STRING ? 16 : 20));
      VXLONG strings = type == VXCFT_STRING ? 1 : ints.read(p + 16);
      if (n < 0 || strings < 0 || static_cast<int64_t>(n) * strings > length - static_cast<int64_t>(fixed)) return false;
      VXLONG source = ccsid == 0 ? fromCcsid : ccsid;
      if (ccsid != -1000)
        for (VXLONG s = 0; s < strings; ++s)
          if (!convertText(p + fixed + static_cast<size_t>(s) * static_cast<size_t>(n), static_cast<size_t>(n), source,
                           toCcsid))
            return false;
      for (size_t f = 0; f < fixed; f += 4) ints.convert(p + f);
      if (ccsid != 0 && ccsid != -1000) {
        uint32_t v = static_cast<uint32_t>(toCcsid);
        if (!ints.toRev) v = swap(v);
        std::memcpy(p + 12, &v, 4);
      }
    } else if (type == VXCFT_INTEGER_LIST) {
      VXLONG c = ints.read(p + 12);
      if (c < 0 || static_cast<int64_t>(c) * 4 > length - 16) return false;
      for (size_t f = 0; f < 16 + static_cast<size_t>(c) * 4; f += 4) ints.convert(p + f);
    } else {
      for (size_t f = 0; f < fixed; f += 4) ints.convert(p + f);
    }
    at += static_cast<size_t>(length);
  }
  return true;
}

}  // namespace

VXLONG convertMessage(std::vector<uint8_t>& data, const std::string& format, VXLONG fromEncoding, VXLONG fromCcsid,
                      VXLONG toEncoding, VXLONG toCcsid) {
  if (format == VXFMT_NONE) return VXRC_NONE;
  if (!validEncoding(fromEncoding)) return VXRC_SOURCE_INTEGER_ENC_ERROR;
  if (!validEncoding(toEncoding)) return VXRC_TARGET_INTEGER_ENC_ERROR;
  const bool sameInts = reversed(fromEncoding) == reversed(toEncoding);
  if (sameInts && fromCcsid == toCcsid) return VXRC_NONE;
  std::vector<uint8_t> work = data;
  bool ok = false;
  if (format == VXFMT_ADMIN || format == VXFMT_EVENT || format == VXFMT_PCF) {
    ok = convertPcf(work, Ints{reversed(fromEncoding), reversed(toEncoding)}, fromCcsid, toCcsid);
  } else if (format == VXFMT_STRING) {
    ok = convertText(work.data(), work.size(), fromCcsid, toCcsid);
  } else {
    return VXRC_FORMAT_ERROR;
  }
  if (!ok) return VXRC_FORMAT_ERROR;
  data = std::move(work);
  return VXRC_NONE;
}

}  // namespace vx::qm
