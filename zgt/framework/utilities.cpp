/*
 * Packs and unpacks counted, delimited item lists, reads numbers from text and edits caller-owned
 * character buffers in place. The list functions hold no items themselves: they call back with the
 * caller's context and an ascending index. The lenient number reading clamps to 32 bits and is
 * shared by two functions, while the strict one scans on its own and refuses whatever is not
 * purely a number.
 */
#include "zgt/framework/utilities.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agf/bss1.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {
constexpr const char* kUnit = "ZDWCCMUT";
constexpr char LowerChars[] = "abcdefghijklmnopqrstuvwxyz";
}  // namespace

// Items are gathered in a separate string because the count goes in front and is known only when
// the getter returns 0. The result is appended to, so text already in it stays.
void PackWithDelimeters(PackItemGetter getter, void* context, RWCString& result, char delimiter, char escape) {
  ZGT_TRACE_FUNCTION(kUnit, "PackWithDelimeters", ZDW_TRACE_PUBLIC);
  std::string items;
  int32_t n = 0;
  for (RWCString item; getter(context, n, item) != 0; item = RWCString()) {
    std::string encoded;
    // An empty item written as nothing would put two delimiters side by side, which the unpacking
    // reads as one doubled delimiter inside an item.
    if (item.isNull()) {
      encoded = escape;
    } else {
      // Unpacking strips one leading escape, so an item that starts with one needs a second to
      // survive: "!x" is written as "!!x".
      if (item(0) == escape) encoded = escape;
      if (std::memchr(item.data(), delimiter, item.length()) == nullptr) {
        encoded.append(item.data(), item.length());
      } else {
        // Doubling copies the item up to its first zero byte.
        for (const char* c = item.data(); *c != '\0'; ++c) {
          encoded += *c;
          if (*c == delimiter) encoded += delimiter;
        }
      }
    }
    items += encoded;
    items += delimiter;
    ++n;
  }
  result.append(std::to_string(n).c_str());
  result.append(delimiter);
  result.append(items.data(), items.size());
}

const char* UnpackWithDelimeters(UnpackItemReceiver receiver, void* context, const char* packed, char delimiter,
                                 char escape) {
  ZGT_TRACE_FUNCTION(kUnit, "UnpackWithDelimeters", ZDW_TRACE_PUBLIC);
  // A null text becomes empty, holds no delimiter and leaves through the null return below, so
  // packed is not null at the final addition.
  const std::string text = packed ? packed : "";
  size_t position = text.find(delimiter);
  if (position == std::string::npos) return nullptr;
  const long count = std::strtol(text.substr(0, position).c_str(), nullptr, 10);
  // Stops the loop once the text runs out, however large the count is. "3,a," delivers "a" and one
  // empty item, then ends.
  bool endedAtDelimiter = true;
  for (long i = 0; i < count && endedAtDelimiter; ++i) {
    std::string item;
    size_t j = position + 1;
    while (j < text.size()) {
      if (text[j] == delimiter) {
        // A pair stands for one delimiter inside the item; a single one ends it.
        if (j + 1 < text.size() && text[j + 1] == delimiter) {
          item += delimiter;
          j += 2;
          continue;
        }
        break;
      }
      item += text[j++];
    }
    if (!item.empty() && item[0] == escape) item.erase(0, 1);
    receiver(context, static_cast<int32_t>(i), item.c_str());
    endedAtDelimiter = j < text.size();
    position = endedAtDelimiter ? j : text.size();
  }
  // The copy has the same offsets as packed, so the position holds for the caller's own text.
  return packed + position;
}

void CMSleep(int32_t count) {
  ZGT_TRACE_FUNCTION(kUnit, "CMSleep", ZDW_TRACE_PUBLIC);
  BSS1_Sleep(count);
}

void RemoveTrailingBlanks(char*& text) {
  ZGT_TRACE_FUNCTION(kUnit, "RemoveTrailingBlanks", ZDW_TRACE_PUBLIC);
  if (text == nullptr) return;
  // Works backwards and zeroes each blank, so a text of blanks only becomes empty. The pointer
  // itself does not move.
  for (size_t n = std::strlen(text); n > 0 && text[n - 1] == ' '; --n) text[n - 1] = '\0';
}

void NT_GetName(char* buffer, int32_t size) {
  ZGT_TRACE_FUNCTION(kUnit, "NT_GetName", ZDW_TRACE_PRIVATE);
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
}

char* TranslateToUpper(char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "TranslateToUpper", ZDW_TRACE_PUBLIC);
  if (text == nullptr) return text;
  for (char* c = text; *c != '\0'; ++c) {
    // The loop ends before the zero byte, which strchr would otherwise find at the end of the
    // letters. Lower and upper case lie 32 apart in ASCII: 'a' 97 becomes 'A' 65.
    if (std::strchr(LowerChars, *c) != nullptr) *c = static_cast<char>(*c - 32);
  }
  return text;
}

int32_t ConvertExternalHexToBin(const char* text) {
  ZGT_TRACE_FUNCTION(kUnit, "ConvertExternalHexToBin", ZDW_TRACE_PUBLIC);
  std::string copy = text ? text : "";
  // Base 0 reads hexadecimal only after a prefix. "0X1F" does not match and becomes "0x0X1F",
  // which reads as 0.
  if (copy.compare(0, 2, "0x") != 0) copy.insert(0, "0x");
  return ZGT_TRACE_RESULT(static_cast<int32_t>(std::strtol(copy.c_str(), nullptr, 0)));
}

int32_t CMAtoi(const char* text) {
  int32_t value = 0;
  if (text != nullptr) CMAtoiFits(text, std::strlen(text), value);
  return value;
}

bool CMAtoiFits(const char* text, size_t length, int32_t& value) {
  const char* p = text;
  const char* const end = text + length;
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  // The negative side reaches one further, 2147483648 against 2147483647, and needs 64 bits to be
  // held as a positive number.
  const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
  int64_t number = 0;
  bool fits = true;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    // Past the limit the remaining digits change nothing.
    if (number * 10 + (*p - '0') > limit) fits = false;
    if (fits) number = number * 10 + (*p - '0');
  }
  if (!fits) number = limit;
  value = static_cast<int32_t>(negative ? -number : number);
  return fits;
}

bool CMReadInteger(const char* text, size_t length, int& value) {
  const char* p = text;
  const char* const end = text + length;
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  if (p == end) return false;
  int64_t number = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + (*p - '0');
    // Lets 2147483648 pass because a minus sign may make it valid; the range check after the loop
    // refuses it without one. Leaving here also keeps long digit runs from overflowing.
    if (number > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  if (negative) number = -number;
  if (number < INT32_MIN || number > INT32_MAX) return false;
  value = static_cast<int>(number);
  return true;
}

char* strrep(char* text, char from, char to) {
  if (text == nullptr || from == '\0') return text;
  for (char* c = text; *c != '\0'; ++c) {
    if (*c == from) *c = to;
  }
  return text;
}

}  // namespace zgt
