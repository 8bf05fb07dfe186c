/*
 * Reads one bracket of command text with pointers up to an exclusive end, so the text needs no
 * terminator and may hold NUL bytes; the first character after the blanks decides between a quoted
 * literal, whose end QuotedLiteralEnd finds, and nested text.
 */
#include "zgt/agent/command_text_scan.h"

namespace zgt {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

const char* QuotedLiteralEnd(const char* quote, const char* end) {
  for (const char* p = quote + 1; p < end; ++p) {
    if (*p != '\'') continue;
    if (p + 1 < end && p[1] == '\'') {
      ++p;  // a doubled apostrophe
      continue;
    }
    return p;
  }
  return nullptr;
}

bool ReadBracket(const char* open, const char* end, BracketValue& value) {
  if (open == nullptr || open >= end || *open != '(') return false;
  const char* p = open + 1;
  while (p < end && isBlank(*p)) ++p;
  if (p < end && *p == '\'') {
    const char* last = QuotedLiteralEnd(p, end);
    if (last == nullptr) return false;
    value.text.clear();
    for (const char* c = p + 1; c < last; ++c) {
      value.text.push_back(*c);
      // Inside the literal an apostrophe comes only doubled, so skipping its second half is
      // enough: 'it''s' gives it's.
      if (*c == '\'') ++c;
    }
    p = last + 1;
    while (p < end && isBlank(*p)) ++p;
    if (p == end || *p != ')') return false;
    value.close = p;
    value.quoted = true;
    return true;
  }
  size_t depth = 1;
  // Starts again right after the '(' so that leading blanks stay in an unquoted value.
  for (p = open + 1; p < end; ++p) {
    if (*p == '(') {
      ++depth;
    } else if (*p == ')' && --depth == 0) {
      value.text.assign(open + 1, p);
      value.close = p;
      value.quoted = false;
      return true;
    }
  }
  return false;
}

}  // namespace zgt
