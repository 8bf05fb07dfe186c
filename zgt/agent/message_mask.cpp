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

bool isBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; }

// Masks the value of the bracket that opens at `open`, in every form the
// command language reads as its value: a quoted literal with blanks around it
// (a doubled apostrophe stays inside it) and anything stuck to it before the
// ')', or unquoted text with its brackets nested; a literal or bracket that
// never closes is masked to the end, and a word stuck to the ')' with the
// value. Returns where the masked text ends.
size_t maskBracket(std::vector<uint8_t>& data, size_t open) {
  size_t j = open + 1;
  while (j < data.size() && isBlank(data[j])) ++j;
  auto mask = [&](size_t from, size_t to) {
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(to),
              uint8_t{'*'});
  };
  auto maskStuck = [&](size_t close) {
    if (close >= data.size()) return data.size();
    size_t end = close + 1;
    while (end < data.size() && !isBlank(data[end])) ++end;
    mask(close + 1, end);
    return end;
  };
  if (j < data.size() && data[j] == '\'') {
    char* const text = reinterpret_cast<char*>(data.data());
    const char* last = QuotedLiteralEnd(text + j, text + data.size());
    const size_t end = last != nullptr ? static_cast<size_t>(last - text) : data.size();
    mask(j + 1, end);
    j = end + 1;
    while (j < data.size() && isBlank(data[j])) ++j;
    size_t close = j;
    while (close < data.size() && data[close] != ')') ++close;
    mask(j, close);
    return maskStuck(close);
  }
  size_t depth = 1;
  size_t close = open + 1;
  for (; close < data.size(); ++close) {
    if (data[close] == '(') ++depth;
    if (data[close] == ')' && --depth == 0) break;
  }
  mask(open + 1, close);
  return maskStuck(close);
}

// Masks the values of PASSWORD(...) and LDAPPWD(...) in command text (any
// case, blanks allowed between the keyword and its bracket).
void maskClauses(std::vector<uint8_t>& data) {
  auto upper = [](uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  for (std::string_view keyword : {std::string_view("PASSWORD"), std::string_view("LDAPPWD")}) {
    for (size_t i = 0; i + keyword.size() <= data.size(); ++i) {
      size_t k = 0;
      while (k < keyword.size() && upper(data[i + k]) == keyword[k]) ++k;
      if (k != keyword.size()) continue;
      size_t open = i + keyword.size();
      while (open < data.size() && isBlank(data[open])) ++open;
      if (open >= data.size() || data[open] != '(') continue;
      i = maskBracket(data, open);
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
