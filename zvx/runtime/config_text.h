// Bounded copies into the fixed text fields of the configuration entries.
#pragma once

#include <cstddef>
#include <cstring>

namespace zvx {

// Copies value when it fits in the field with its end mark; otherwise leaves
// the field unchanged and returns false.
template <std::size_t N>
bool SetTextField(char (&field)[N], const char* value) {
  const std::size_t length = std::strlen(value);
  if (length >= N) return false;
  std::memcpy(field, value, length + 1);
  return true;
}

// Copies at most N - 1 characters of value and terminates.
template <std::size_t N>
void CutTextField(char (&field)[N], const char* value) {
  std::size_t length = 0;
  while (length < N - 1 && value[length] != '\0') ++length;
  std::memcpy(field, value, length);
  field[length] = '\0';
}

}  // namespace zvx
