/*
 * Walks a position through the tokenizer's own copy of the text. Each token request skips
 * delimiters, measures the run up to the next one and leaves the position just after the token;
 * other calls can read a stretch or move the position. With a comma as delimiter, "a,,b" gives
 * "a", then "b", then the null substring.
 */
#include "zgt/framework/tokenizer.h"

#include <cstring>

#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {
constexpr const char* kUnit = "ZDWCCMTK";

// strchr also finds the terminator of its list, so without the first test a zero byte would count
// as a delimiter.
bool isDelimiter(char c, const char* delimiters) { return c != '\0' && std::strchr(delimiters, c) != nullptr; }
}  // namespace

RWCSubString ZDW_Tokenizer::operator()(const char* delimiters) {
  ZGT_TRACE_FUNCTION(kUnit, "ZDW_Tokenizer::operator()", ZDW_TRACE_MINOR);
  if (delimiters == nullptr) delimiters = "";
  // Set here rather than at construction, so getPos stays null until this or setPos runs.
  if (position_ == nullptr) position_ = start();
  while (position_ < end()) {
    while (position_ < end() && isDelimiter(*position_, delimiters)) ++position_;
    size_t run = 0;
    while (position_ + run < end() && position_[run] != '\0' && !isDelimiter(position_[run], delimiters)) ++run;
    if (run > 0) {
      RWCSubString token(text_, static_cast<size_t>(position_ - start()), run);
      position_ += run;
      if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) {
        ZGT_TRACE_LINE("Exit start=%p, extent=%d", static_cast<const void*>(token.startData()), static_cast<int>(run));
      }
      return token;
    }
    if (position_ < end()) ++position_;  // a zero byte inside the text
  }
  return RWCSubString();
}

RWCSubString ZDW_Tokenizer::getString(const char* from, unsigned length) {
  ZGT_TRACE_FUNCTION(kUnit, "ZDW_Tokenizer::getString", ZDW_TRACE_MINOR);
  if (from == nullptr || from < start() || from > end()) return RWCSubString();
  size_t offset = static_cast<size_t>(from - start());
  size_t n = length;
  // from is at most end(), so the offset never exceeds the length and the subtraction cannot wrap.
  if (n > text_.length() - offset) n = text_.length() - offset;
  RWCSubString stretch(text_, offset, n);
  if (ZGT_TRACE_FLAGS() & RAS1_DETAIL) {
    ZGT_TRACE_LINE("Exit start=%p, extent=%d", static_cast<const void*>(stretch.startData()), static_cast<int>(n));
  }
  return stretch;
}

const char* ZDW_Tokenizer::setPos(const char* to) {
  ZGT_TRACE_FUNCTION(kUnit, "ZDW_Tokenizer::setPos", ZDW_TRACE_MINOR);
  if (position_ == nullptr) position_ = start();
  // Pointer arithmetic stays inside the text: distances are compared instead.
  if (to == nullptr || to < position_) return position_;
  size_t ahead = static_cast<size_t>(to - position_);
  if (ahead > text_.length()) ahead = text_.length();
  position_ += ahead;
  return position_;
}

}  // namespace zgt
