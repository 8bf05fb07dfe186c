// Texts for the defined-object trees that tests build: a copy the object owns
// and deletes, null for null.
#pragma once

#include <cstring>

namespace zbn::testing {

inline char* ownedText(const char* s) {
  if (s == nullptr) return nullptr;
  char* copy = new char[std::strlen(s) + 1];
  std::strcpy(copy, s);
  return copy;
}

}  // namespace zbn::testing
