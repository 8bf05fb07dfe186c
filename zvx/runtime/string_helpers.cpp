#include "zvx/runtime/string_helpers.h"

#include <cctype>
#include <cstring>

namespace zvx {

int ZVXstricmp(const char* first, const char* second) {
  for (; *first != '\0' && *second != '\0'; ++first, ++second) {
    const int a = std::toupper(static_cast<unsigned char>(*first));
    const int b = std::toupper(static_cast<unsigned char>(*second));
    if (a != b) return a - b;
  }
  return 0;
}

char* ZVXSafeStrCpy(char* destination, const char* source, int size) {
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

}  // namespace zvx
