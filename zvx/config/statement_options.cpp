/*
 * Cuts a statement into option words, splits those into keyword and value, matches abbreviations,
 * reads numbers and logs what is refused. A parser would normally take words from
 * StatementOptions, pass each to SplitOption, then use FirstAgreeing or ReadNumber on the value.
 * The functions keep no state between calls; the reporting ones share the global Logger.
 */
#include "zvx/config/statement_options.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "zvx/config/command_file.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/string_helpers.h"

namespace zvx {

// Only blanks separate words, even inside parentheses: "SET QUEUE QDEFTYPE(ALL PERMDYN)" gives
// "QDEFTYPE(ALL" and "PERMDYN)".
std::vector<std::string> StatementOptions(const char* statement) {
  std::vector<std::string> words;
  const char* p = statement;
  int skipped = 0;
  while (*p != '\0') {
    while (*p == ' ') ++p;
    // Without this, trailing blanks would add an empty word.
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && *p != ' ') ++p;
    if (skipped < 2) {
      ++skipped;
      continue;
    }
    words.emplace_back(start, p);
  }
  return words;
}

bool Agrees(const char* word, const char* keyword) { return ZVXstricmp(word, keyword) == 0; }

int FirstAgreeing(const char* word, std::initializer_list<const char*> keywords) {
  return FirstAgreeing(word, std::span<const char* const>(keywords.begin(), keywords.size()));
}

// List order decides between abbreviations: "P" against PREDEFINED, PERMDYN gives 0, "PER" gives
// 1.
int FirstAgreeing(const char* word, std::span<const char* const> keywords) {
  int index = 0;
  for (const char* keyword : keywords) {
    if (Agrees(word, keyword)) return index;
    ++index;
  }
  return -1;
}

NumberRead ReadNumber(const char* value, int& number) {
  const char* p = value;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return NumberRead::kNone;
  // Read in 64 bits and stopped as soon as the magnitude leaves 32 bits, so
  // that no run of digits can wrap.
  constexpr int64_t kLimit = static_cast<int64_t>(INT32_MAX) + 1;
  int64_t magnitude = 0;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    magnitude = magnitude * 10 + (*p - '0');
    // Checking after each digit keeps the next multiplication far inside 64 bits; 99999999999
    // stops at its tenth digit.
    if (magnitude > kLimit) return NumberRead::kPast32Bits;
  }
  // The limit itself, 2147483648, is valid only with a minus sign. The caller's number is
  // untouched on refusal.
  if (!negative && magnitude == kLimit) return NumberRead::kPast32Bits;
  number = static_cast<int>(negative ? -magnitude : magnitude);
  return NumberRead::kNumber;
}

// Arguments pass through unchecked, so text has to be given as a char pointer, not a std::string.
void Report(int number, ...) {
  if (Logger == nullptr) return;
  va_list args;
  va_start(args, number);
  Logger->SendMessage(0, number, args);
  va_end(args);
}

void ReportPast32Bits(int message, const char* keyword, const char* value) {
  const std::string reason = std::string(" for ") + keyword + ". The number does not fit in 32 bits";
  Report(message, value, reason.c_str());
}

void ReportTooLong(int message, const char* keyword, const char* value, int limit) {
  const std::string reason = std::string(" for ") + keyword + ". Value longer than " + std::to_string(limit) +
                             " characters";
  Report(message, value, reason.c_str());
}

bool SplitOption(const std::string& option, char* keyword, int keywordSize, char* value, int valueSize,
                 int message, const char* noOptionReason, NameKeyword takesName) {
  switch (parse_token(option.c_str(), keyword, keywordSize, value, valueSize)) {
    case kTokenOption: return true;
    case kTokenNoOption: Report(message, option.c_str(), noOptionReason); return false;
    case kTokenSecondOpen:
      if (takesName == nullptr || !takesName(keyword)) return true;
      Report(message, option.c_str(), " malformed option");
      return false;
    default: Report(message, option.c_str(), " value too long"); return false;
  }
}

}  // namespace zvx
