#include "zgt/agent/message_mask.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "vx/vxc.h"
#include "vx/vxpcf.h"
#include "zgt/agent/command_text_scan.h"

namespace zgt {

namespace {

constexpr VXLONG kPasswordParameter = 3518;
constexpr VXLONG kLdapPasswordParameter = 2048;

VXLONG readLong(const uint8_t* at) {
  VXLONG value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Masks the string values of credential parameters in a PCF message; every
// structure length is checked against the data before it is followed.
void maskPcf(std::vector<uint8_t>& data) {
  if (data.size() < sizeof(VXCFH)) return;
  size_t offset = static_cast<size_t>(readLong(data.data() + offsetof(VXCFH, StrucLength)));
  if (offset != sizeof(VXCFH)) return;
  while (offset + sizeof(VXCFST) <= data.size()) {
    const uint8_t* at = data.data() + offset;
    VXLONG type = readLong(at + offsetof(VXCFST, Type));
    VXLONG length = readLong(at + offsetof(VXCFST, StrucLength));
    if (length < static_cast<VXLONG>(3 * sizeof(VXLONG)) || static_cast<size_t>(length) > data.size() - offset) return;
    VXLONG parameter = readLong(at + offsetof(VXCFST, Parameter));
    if (type == VXCFT_STRING && (parameter == kPasswordParameter || parameter == kLdapPasswordParameter) &&
        static_cast<size_t>(length) >= sizeof(VXCFST)) {
      std::memset(data.data() + offset + sizeof(VXCFST), '*', static_cast<size_t>(length) - sizeof(VXCFST));
    }
    offset += static_cast<size_t>(length);
  }
}

// Masks the quoted values of PASSWORD('...') and LDAPPWD('...') in command text
// (any case; a doubled quote stays inside the value).
void maskClauses(std::vector<uint8_t>& data) {
  auto upper = [](uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  for (std::string_view keyword : {std::string_view("PASSWORD('"), std::string_view("LDAPPWD('")}) {
    for (size_t i = 0; i + keyword.size() <= data.size(); ++i) {
      size_t k = 0;
      while (k < keyword.size() && upper(data[i + k]) == keyword[k]) ++k;
      if (k != keyword.size()) continue;
      // The literal up to its closing apostrophe, or to the end of an unclosed one.
      char* const text = reinterpret_cast<char*>(data.data());
      char* const quote = text + i + keyword.size() - 1;
      const char* last = QuotedLiteralEnd(quote, text + data.size());
      const size_t j = last != nullptr ? static_cast<size_t>(last - text) : data.size();
      std::fill(data.begin() + static_cast<std::ptrdiff_t>(i + keyword.size()),
                data.begin() + static_cast<std::ptrdiff_t>(j), uint8_t{'*'});
      i = j;
    }
  }
}

}  // namespace

std::vector<uint8_t> MaskCredentials(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> copy(bytes, bytes + length);
  maskPcf(copy);
  maskClauses(copy);
  return copy;
}

}  // namespace zgt
