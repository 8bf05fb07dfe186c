/*
 * Builds and takes apart version 2 headers byte by byte, so that the result does not depend on the
 * byte order of the machine. Building fixes the total length first, then writes the fixed part,
 * each folder behind its own length, and the body. Parsing goes the same way and checks each
 * length against what remains before it reads. The encoding chosen at the version field governs
 * the integers read after it.
 */
#include "broker/admin/rfh2.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace broker::admin {
namespace {

bool bigEndian(VXLONG encoding) { return (encoding & VXENC_INTEGER_MASK) == VXENC_INTEGER_NORMAL; }

void putInt(std::string& out, int32_t value, VXLONG encoding) {
  uint32_t u = static_cast<uint32_t>(value);
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) {
    // For 1208 (hex 04B8) the big-endian bytes are 00 00 04 B8 and the little-endian ones B8 04 00
    // 00.
    int shift = bigEndian(encoding) ? 24 - 8 * i : 8 * i;
    b[i] = static_cast<unsigned char>(u >> shift);
  }
  out.append(reinterpret_cast<const char*>(b), 4);
}

// Does no range check: the caller makes sure that four bytes exist at that position. The cast to
// unsigned char keeps bytes above 127 from being sign-extended.
uint32_t getInt(std::string_view data, size_t at, VXLONG encoding) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t b = static_cast<unsigned char>(data[at + i]);
    u |= bigEndian(encoding) ? b << (24 - 8 * i) : b << (8 * i);
  }
  return u;
}

// The value whose bytes in memory are the value in that encoding.
int32_t inEncoding(int32_t value, VXLONG encoding) {
  std::string bytes;
  putInt(bytes, value, encoding);
  int32_t out;
  std::memcpy(&out, bytes.data(), 4);
  return out;
}

// A folder of 5 bytes grows to 8; an empty one stays empty.
std::string padded(std::string_view folder) {
  std::string out(folder);
  while (out.size() % 4 != 0) out += ' ';
  return out;
}

}  // namespace

std::string buildRfh2(const std::vector<std::string>& folders, std::string_view body, VXLONG encoding) {
  size_t length = VXRFH_STRUC_LENGTH_FIXED_2;
  // Counts the padded size plus the 4-byte length field, so a 5-byte folder adds 12. The body is
  // not part of the header length.
  for (const std::string& f : folders) length += 4 + padded(f).size();
  // The middleware's fixed part, its integers in the message's encoding.
  VXRFH2 header{};
  std::memcpy(header.StrucId, "RFH ", 4);
  header.Version = inEncoding(VXRFH_VERSION_2, encoding);
  header.StrucLength = inEncoding(static_cast<int32_t>(length), encoding);
  header.Encoding = inEncoding(encoding, encoding);
  header.CodedCharSetId = inEncoding(1208, encoding);
  std::memcpy(header.Format, body.empty() ? VXFMT_NONE : VXFMT_STRING, sizeof header.Format);
  header.Flags = 0;
  header.NameValueCCSID = inEncoding(1208, encoding);
  std::string data(reinterpret_cast<const char*>(&header), sizeof header);
  for (const std::string& f : folders) {
    std::string p = padded(f);
    putInt(data, static_cast<int32_t>(p.size()), encoding);
    data += p;
  }
  data.append(body);
  return data;
}

std::optional<Rfh2Message> parseRfh2(std::string_view data, VXLONG encoding, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<Rfh2Message> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  if (data.size() < VXRFH_STRUC_LENGTH_FIXED_2) return fail("shorter than a header");
  VXRFH2 header;
  std::memcpy(&header, data.data(), sizeof header);
  if (std::memcmp(header.StrucId, "RFH ", 4) != 0) return fail("no header identifier");
  // A sender may write the header in one byte order and declare the other: the
  // version (2) tells which one the header's integers are in.
  if (getInt(data, offsetof(VXRFH2, Version), encoding) != VXRFH_VERSION_2) {
    VXLONG other = (encoding & VXENC_INTEGER_MASK) == VXENC_INTEGER_NORMAL ? VXENC_REVERSED : VXENC_NORMAL;
    // If neither order gives version 2, the declared encoding stays in use.
    if (getInt(data, offsetof(VXRFH2, Version), other) == VXRFH_VERSION_2) encoding = other;
  }
  uint32_t length = getInt(data, offsetof(VXRFH2, StrucLength), encoding);
  // The length is unsigned, so a negative one appears as a huge value and fails the upper bound.
  if (length < VXRFH_STRUC_LENGTH_FIXED_2 || length > data.size()) return fail("header length outside the data");
  Rfh2Message m;
  size_t at = VXRFH_STRUC_LENGTH_FIXED_2;
  while (at < length) {
    if (length - at < 4) return fail("folder length outside the header");
    uint32_t n = getInt(data, at, encoding);
    at += 4;
    // Compared with the remainder instead of adding n to the position, which keeps a huge n from
    // wrapping. With 8 bytes left, n = 12 fails and n = 8 ends the loop exactly.
    if (n > length - at) return fail("folder outside the header");
    m.folders.emplace_back(data.substr(at, n));
    at += n;
  }
  // Empty when the header fills the data, as substr accepts a start equal to the size.
  m.body = std::string(data.substr(length));
  return m;
}

}  // namespace broker::admin
