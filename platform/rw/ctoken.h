// RWCTokenizer: walks a string token by token. Each call skips a run of
// delimiters and returns the characters up to the next delimiter, so runs of
// delimiters separate like one and delimiters at either end give no token; an
// empty result means there is no token left.
#pragma once

#include "rw/cstring.h"

class RWCTokenizer {
 public:
  explicit RWCTokenizer(const RWCString& text);

  // The next token delimited by any character of `delimiters`; empty at the end.
  RWCString operator()(const char* delimiters = " \t\n");

 private:
  RWCString text_;
  size_t position_ = 0;
};
