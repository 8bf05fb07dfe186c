/*
 * Stateless helpers that compare, copy, trim and parse C strings in the caller's own buffers; only
 * the integer parser checks its text for null.
 */
#include "zvx/runtime/string_helpers.h"

#include <cctype>
#include <cstring>
#include <limits>

namespace zvx {

int ZVXstricmp(const char* first, const char* second) {
  for (; *first != '\0' && *second != '\0'; ++first, ++second) {
    // The cast keeps bytes above 127 from reaching toupper as negative values, which is undefined.
    const int a = std::toupper(static_cast<unsigned char>(*first));
    const int b = std::toupper(static_cast<unsigned char>(*second));
    if (a != b) return a - b;
  }
  return 0;
}

char* ZVXSafeStrCpy(char* destination, const char* source, int size) {
  // Without room for even the terminator, nothing is written.
  if (size <= 0) return destination;
  int i = 0;
  for (; i < size - 1 && source[i] != '\0'; ++i) destination[i] = source[i];
  destination[i] = '\0';
  return destination;
}

int ZVXStrTrimRight(char* text, int) {
  const int length = static_cast<int>(std::strlen(text));
  for (int i = length - 1; i >= 0 && (text[i] == ' ' || text[i] == '\0'); --i) text[i] = '\0';
  return length;
}

bool ZVXReadInteger(const char* text, int32_t& value) {
  if (text == nullptr) return false;
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (*p == '\0') return false;
  int64_t number = 0;
  for (; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + (*p - '0');
    // Checked per digit so that number cannot overflow; the extra 1 lets "-2147483648" through.
    if (number > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
  }
  if (negative) number = -number;
  // Rejects 2147483648 without a minus sign, which the loop let pass.
  if (number > std::numeric_limits<int32_t>::max()) return false;
  value = static_cast<int32_t>(number);
  return true;
}

}  // namespace zvx
