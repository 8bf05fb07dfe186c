/*
 * Formats into a fixed stack buffer, then copies prefix, text and line feed into a heap string of
 * the exact size, which the caller owns.
 */
#include "zgt/agent/parm_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace zgt {

std::unique_ptr<char[]> zdwsprintf(const char* format, ...) {
  char text[1024] = "None";
  if (format != nullptr && format[0] != '\0') {
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
  }
  constexpr char kPrefix[] = " Parm:";
  const size_t length = std::strlen(text);
  // For None this is 6 + 4 + 2 = 12 bytes, the 2 being the line feed and the NUL.
  std::unique_ptr<char[]> result(new char[sizeof kPrefix - 1 + length + 2]);
  std::memcpy(result.get(), kPrefix, sizeof kPrefix - 1);
  std::memcpy(result.get() + sizeof kPrefix - 1, text, length);
  result[sizeof kPrefix - 1 + length] = '\n';
  result[sizeof kPrefix + length] = '\0';
  return result;
}

}  // namespace zgt
