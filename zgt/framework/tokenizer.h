// ZDW_Tokenizer: cuts its own copy of a text into tokens at a set of delimiter
// characters, and hands out stretches of the text from a position that only
// moves forward. Before the first token the position is the text's start.
#pragma once

#include "rw/cstring.h"
#include "rw/substring.h"

namespace zgt {

class ZDW_Tokenizer {
 public:
  explicit ZDW_Tokenizer(const RWCString& text) : text_(text) {}
  ZDW_Tokenizer(const ZDW_Tokenizer&) = delete;
  ZDW_Tokenizer& operator=(const ZDW_Tokenizer&) = delete;

  // The next token; the null substring when none is left.
  RWCSubString operator()(const char* delimiters);
  RWCSubString operator()() { return (*this)(" \t\n"); }
  // length characters of the text from `from`, cut at the end of the text;
  // the null substring when `from` lies outside the text.
  RWCSubString getString(const char* from, unsigned length);
  // Null before the first token request.
  const char* getPos() const { return position_; }
  // Moves the position forward, at most the text's length beyond it.
  const char* setPos(const char* to);

 private:
  const char* start() const { return text_.data(); }
  const char* end() const { return text_.data() + text_.length(); }

  RWCString text_;
  const char* position_ = nullptr;
};

}  // namespace zgt
