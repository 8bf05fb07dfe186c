/*
 * Rewrites a message body from one integer encoding and character set to another. convertMessage
 * validates both encodings and picks a route by format: PCF bodies are parsed, their strings
 * converted one at a time and the whole rebuilt, while string bodies go through ICU as a single
 * block. The work happens on a copy that replaces the caller's data only on success, so a failure
 * halfway through a PCF message leaves the original bytes.
 */
#include "vx/qm/convert.h"

#include <unicode/ucnv.h>

#include <cstring>

#include "vx/qm/pcf.h"

namespace vx::qm {
namespace {

// Undefined integer encoding means this machine's.
bool reversed(VXLONG encoding) { return (encoding & VXENC_INTEGER_MASK) != VXENC_INTEGER_NORMAL; }
bool validEncoding(VXLONG encoding) {
  VXLONG part = encoding & VXENC_INTEGER_MASK;
  return part == VXENC_INTEGER_NORMAL || part == VXENC_INTEGER_REVERSED || part == VXENC_INTEGER_UNDEFINED;
}

std::string converterName(VXLONG ccsid) { return ccsid == 1208 ? "UTF-8" : "ibm-" + std::to_string(ccsid); }

// Converts a fixed-length string in place; the length must not change.
bool convertText(uint8_t* p, size_t n, VXLONG from, VXLONG to) {
  if (from == to || n == 0) return true;
  std::vector<char> out(n * 4 + 8);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = ucnv_convert(converterName(to).c_str(), converterName(from).c_str(), out.data(),
                                static_cast<int32_t>(out.size()), reinterpret_cast<const char*>(p),
                                static_cast<int32_t>(n), &status);
  // A field of n bytes must stay n bytes: an accented e takes one byte in CCSID 819 but two in
  // UTF-8, so such text is refused rather than cut.
  if (U_FAILURE(status) || static_cast<size_t>(length) != n) return false;
  std::memcpy(p, out.data(), n);
  return true;
}

// Converts the strings of one parameter (and of a group's members) between character sets.
bool convertStrings(pcf::Parameter& p, VXLONG fromCcsid, VXLONG toCcsid) {
  if (p.type == VXCFT_GROUP) {
    for (pcf::Parameter& m : p.members)
      if (!convertStrings(m, fromCcsid, toCcsid)) return false;
    return true;
  }
  if ((p.type != VXCFT_STRING && p.type != VXCFT_STRING_LIST) || p.ccsid == -1000) return true;
  // CCSID 0 means the string follows the message's character set; it keeps the 0 below, while an
  // explicit CCSID becomes the target's.
  VXLONG source = p.ccsid == 0 ? fromCcsid : p.ccsid;
  auto one = [&](std::string& s) {
    return convertText(reinterpret_cast<uint8_t*>(s.data()), s.size(), source, toCcsid);
  };
  if (p.type == VXCFT_STRING && !one(p.text)) return false;
  for (std::string& s : p.texts)
    if (!one(s)) return false;
  if (p.ccsid != 0) p.ccsid = toCcsid;
  return true;
}

// Parses the message in its encoding and rebuilds it in the target's: every structure
// type, groups and the 64-bit values included.
bool convertPcf(std::vector<uint8_t>& d, bool fromRev, bool toRev, VXLONG fromCcsid, VXLONG toCcsid) {
  pcf::Message m;
  // The flag given to parse and build is true for normal integers, hence the negation of both
  // reversed flags.
  if (pcf::parse(d.data(), d.size(), !fromRev, m) != 0) return false;
  for (pcf::Parameter& p : m.parameters)
    if (!convertStrings(p, fromCcsid, toCcsid)) return false;
  d = pcf::build(m, !toRev);
  return true;
}

}  // namespace

VXLONG convertMessage(std::vector<uint8_t>& data, const std::string& format, VXLONG fromEncoding, VXLONG fromCcsid,
                      VXLONG toEncoding, VXLONG toCcsid) {
  if (format == VXFMT_NONE) return VXRC_NONE;
  if (!validEncoding(fromEncoding)) return VXRC_SOURCE_INTEGER_ENC_ERROR;
  if (!validEncoding(toEncoding)) return VXRC_TARGET_INTEGER_ENC_ERROR;
  const bool sameInts = reversed(fromEncoding) == reversed(toEncoding);
  // This comes before the format is looked at, so even an unknown format succeeds when there is
  // nothing to convert.
  if (sameInts && fromCcsid == toCcsid) return VXRC_NONE;
  std::vector<uint8_t> work = data;
  bool ok = false;
  if (format == VXFMT_ADMIN || format == VXFMT_EVENT || format == VXFMT_PCF) {
    ok = convertPcf(work, reversed(fromEncoding), reversed(toEncoding), fromCcsid, toCcsid);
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
