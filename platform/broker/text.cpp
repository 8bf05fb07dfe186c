/*
 * Converts text between UTF-8 and UTF-16 without ever failing: whatever is malformed becomes
 * U+FFFD and the conversion goes on. Both directions work by code point, splitting or joining
 * surrogate pairs on the UTF-16 side. A bounded copy turns CciChar text into a string, with null
 * giving an empty one.
 */
#include "broker/host.h"

namespace broker {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot lead.
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool valid = extra >= 0;
    if (valid) {
      for (int k = 1; k <= extra; ++k) {
        if (i + static_cast<size_t>(k) >= utf8.size()) { valid = false; break; }
        unsigned char n = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
        if ((n & 0xC0) != 0x80) { valid = false; break; }
        c = (c << 6) | (n & 0x3F);
      }
    }
    constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    // valid must be tested first, as extra may be -1 and would index before the table. The minimum
    // refuses overlong forms: C0 80 decodes to 0, below 0x80.
    if (!valid || c < kMinimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += static_cast<char16_t>(kReplacement);
      // Only one byte is skipped, so a good character right after a broken sequence is still
      // found.
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here and becomes D83D DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form.
      c = kReplacement;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::u16string fromCci(const CciChar* text, size_t maxUnits) {
  std::u16string out;
  if (text == nullptr) return out;
  while (out.size() < maxUnits && text[out.size()] != 0) out += text[out.size()];
  return out;
}

}  // namespace broker
