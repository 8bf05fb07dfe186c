/*
 * Copies a text byte by byte and replaces the values of two attribute keys with a fixed mask.
 * Scanner::run hands over to attribute() after each '<', and both advance the same position and
 * append to the same output. The column function runs the same scan and fits the result back into
 * its width.
 */
#include "zgt/framework/credential_mask.h"

#include <algorithm>
#include <cstring>

namespace zgt {

namespace {

constexpr long kPasswordKey = 3518;
constexpr long kLdapPasswordKey = 2048;
constexpr const char* kMask = "********";

class Scanner {
 public:
  Scanner(const char* text, size_t length) : text_(text), length_(length) {}

  std::string run() {
    while (at_ < length_) {
      const char c = text_[at_++];
      out_ += c;
      if (c == '<') attribute();
    }
    return out_;
  }

 private:
  bool more(size_t ahead = 0) const { return at_ + ahead < length_; }
  char peek(size_t ahead = 0) const { return text_[at_ + ahead]; }

  // After '<': three ';'-ended fields (key, application type, count), then
  // values, each ended by a single ';' (a doubled ';' or '>' belongs to the
  // value), up to the single '>' that ends the attribute.
  void attribute() {
    long key = -1;
    for (int field = 0; field < 3; ++field) {
      long number = 0;
      bool digits = false;
      while (more() && peek() != ';' && peek() != '>') {
        const char c = peek();
        // Digits past the sixth are dropped, so a long digit run cannot overflow and 1234567 reads
        // as 123456.
        if (c >= '0' && c <= '9' && number < 100000) number = number * 10 + (c - '0');
        digits = digits || (c >= '0' && c <= '9');
        out_ += c;
        ++at_;
      }
      // What was read is already in the output, and run() goes on at the stopping character.
      if (!more() || peek() != ';') return;  // not an attribute: copied as it is
      out_ += ';';
      ++at_;
      if (field == 0 && digits) key = number;
    }
    const bool masked = key == kPasswordKey || key == kLdapPasswordKey;
    bool valueOpen = false;
    while (more()) {
      const char c = peek();
      // more(1) keeps the look-ahead inside the text. In "a;;b;" the pair belongs to the value and
      // the last ';' ends it.
      const bool doubled = (c == ';' || c == '>') && more(1) && peek(1) == c;
      if (c == '>' && !doubled) {
        if (masked && valueOpen) out_ += kMask;
        out_ += '>';
        ++at_;
        return;
      }
      if (c == ';' && !doubled) {
        // One mask per value whatever its length, so the length does not show either.
        if (masked) out_ += kMask;
        out_ += ';';
        ++at_;
        valueOpen = false;
        continue;
      }
      valueOpen = true;
      const size_t width = doubled ? 2 : 1;
      if (!masked) out_.append(text_ + at_, width);
      at_ += width;
    }
    // The text ended inside a value, whose bytes were skipped and still need their mask.
    if (masked && valueOpen) out_ += kMask;
  }

  const char* text_;
  size_t length_;
  size_t at_ = 0;
  std::string out_;
};

}  // namespace

std::string MaskAttributeSetText(const char* text, size_t length) {
  if (text == nullptr) return std::string();
  return Scanner(text, length).run();
}

void MaskAttributeSetColumn(char* column, size_t width) {
  if (column == nullptr) return;
  const std::string masked = MaskAttributeSetText(column, width);
  // Masking can lengthen the text, as "ab" becomes eight characters, so the copy is limited to the
  // width.
  const size_t kept = std::min(masked.size(), width);
  std::memcpy(column, masked.data(), kept);
  std::memset(column + kept, ' ', width - kept);
}

}  // namespace zgt
