#include "broker/admin/rfh2.h"

#include <cstdint>
#include <cstring>

namespace broker::admin {
namespace {

bool bigEndian(VXLONG encoding) { return (encoding & VXENC_INTEGER_MASK) == VXENC_INTEGER_NORMAL; }

void putInt(std::string& out, int32_t value, VXLONG encoding) {
  uint32_t u = static_cast<uint32_t>(value);
  unsigned char b[4];
  for (int i = 0; i < 4; ++i) {
    int shift = bigEndian(encoding) ? 24 - 8 * i : 8 * i;
    b[i] = static_cast<unsigned char>(u >> shift);
  }
  out.append(reinterpret_cast<const char*>(b), 4);
}

uint32_t getInt(std::string_view data, size_t at, VXLONG encoding) {
  uint32_t u = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t b = static_cast<unsigned char>(data[at + i]);
    u |= bigEndian(encoding) ? b << (24 - 8 * i) : b << (8 * i);
  }
  return u;
}

std::string padded(std::string_view folder) {
  std::string out(folder);
  while (out.size() % 4 != 0) out += ' ';
  return out;
}

}  // namespace

std::string buildRfh2(const std::vector<std::string>& folders, std::string_view body, VXLONG encoding) {
  std::string data;
  size_t length = VXRFH_STRUC_LENGTH_FIXED_2;
  for (const std::string& f : folders) length += 4 + padded(f).size();
  data.append("RFH ", 4);
  putInt(data, VXRFH_VERSION_2, encoding);
  putInt(data, static_cast<int32_t>(length), encoding);
  putInt(data, encoding, encoding);
  putInt(data, 1208, encoding);
  data.append(body.empty() ? VXFMT_NONE : VXFMT_STRING, 8);
  putInt(data, 0, encoding);
  putInt(data, 1208, encoding);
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
  if (data.substr(0, 4) != "RFH ") return fail("no header identifier");
  uint32_t length = getInt(data, 8, encoding);
  if (length < VXRFH_STRUC_LENGTH_FIXED_2 || length > data.size()) return fail("header length outside the data");
  Rfh2Message m;
  size_t at = VXRFH_STRUC_LENGTH_FIXED_2;
  while (at < length) {
    if (length - at < 4) return fail("folder length outside the header");
    uint32_t n = getInt(data, at, encoding);
    at += 4;
    if (n > length - at) return fail("folder outside the header");
    m.folders.emplace_back(data.substr(at, n));
    at += n;
  }
  m.body = std::string(data.substr(length));
  return m;
}

}  // namespace broker::admin
