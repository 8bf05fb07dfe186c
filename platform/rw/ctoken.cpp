/*
 * Cuts one token per call out of its own string, with position_ carrying the scan between calls.
 */
#include "rw/ctoken.h"

#include <cstring>

RWCTokenizer::RWCTokenizer(const RWCString& text) : text_(text) {}

RWCString RWCTokenizer::operator()(const char* delimiters) {
  if (delimiters == nullptr) delimiters = "";
  // strchr also finds the terminator, so a null character must be ruled out first.
  auto isDelimiter = [delimiters](char c) { return c != '\0' && std::strchr(delimiters, c) != nullptr; };
  size_t n = text_.length();
  while (position_ < n && isDelimiter(text_(position_))) ++position_;
  size_t start = position_;
  while (position_ < n && !isDelimiter(text_(position_))) ++position_;
  return text_(start, position_ - start);
}
