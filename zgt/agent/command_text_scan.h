// The brackets and quoted literals of the command language, as every reader of
// command text sees them: the display text of objects, imported attribute
// text and the credential mask of logged commands.
#pragma once

#include <cstddef>
#include <string>

namespace zgt {

// The apostrophe that closes the quoted literal opened by the apostrophe at
// `quote` (a doubled apostrophe inside it is one apostrophe of the value);
// nullptr when the text, which ends at `end`, ends first.
const char* QuotedLiteralEnd(const char* quote, const char* end);

// A bracket's value. A value that begins, after blanks, with an apostrophe is
// one quoted literal, and only blanks stand between it and the ')'; any other
// value is the text between the brackets, in which brackets nest.
struct BracketValue {
  const char* close = nullptr;  // the ')' that closes the bracket
  std::string text;             // a literal's characters ('' as '), or the text as it stands
  bool quoted = false;
};

// Reads the bracket that opens at `open` in a text that ends at `end`; false
// when `open` is no '(' or the bracket does not close (an open quote, a ')'
// missing, or a literal followed by more than blanks before its ')').
bool ReadBracket(const char* open, const char* end, BracketValue& value);

}  // namespace zgt
