#include "zvx/config/statement_options.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <utility>

#include "zvx/config/command_file.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/string_helpers.h"

namespace zvx {

namespace {

// The first option that sets what an earlier option set (second) and that
// earlier option (first), or two nulls.
std::pair<const std::string*, const std::string*> repeatedOption(const std::vector<std::string>& options,
                                                                  std::span<const char* const> keywords,
                                                                  std::span<const int> settings) {
  std::vector<const std::string*> setBy(keywords.size(), nullptr);
  for (const std::string& option : options) {
    const std::size_t open = option.find('(');
    if (open == std::string::npos || open == 0) continue;
    const int which = FirstAgreeing(option.substr(0, open).c_str(), keywords);
    if (which < 0) continue;
    const std::size_t setting = settings.empty() ? static_cast<std::size_t>(which) : settings[which];
    if (setBy[setting] != nullptr) return {setBy[setting], &option};
    setBy[setting] = &option;
  }
  return {nullptr, nullptr};
}

}  // namespace


std::vector<std::string> StatementOptions(const char* statement) {
  std::vector<std::string> words;
  const char* p = statement;
  int skipped = 0;
  while (*p != '\0') {
    while (*p == ' ') ++p;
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

int FirstAgreeing(const char* word, std::span<const char* const> keywords) {
  int index = 0;
  for (const char* keyword : keywords) {
    if (Agrees(word, keyword)) return index;
    ++index;
  }
  return -1;
}

bool RefuseRepeatedOption(const char* statement, const std::vector<std::string>& options,
                          std::span<const char* const> keywords, std::span<const int> settings) {
  const auto [first, again] = repeatedOption(options, keywords, settings);
  if (again == nullptr) return false;
  const std::string text = "option " + *again + " sets what " + *first + " set; statement ignored: " + statement;
  Report(41, text.c_str());
  return true;
}

NumberRead ReadNumber(const char* value, int& number) {
  if (value == nullptr || value[0] == '\0') return NumberRead::kNone;
  int32_t read = 0;
  if (!ZVXReadInteger(value, read)) return NumberRead::kRefused;
  number = read;
  return NumberRead::kNumber;
}

void Report(int number, ...) {
  if (Logger == nullptr) return;
  va_list args;
  va_start(args, number);
  Logger->SendMessage(0, number, args);
  va_end(args);
}

void ReportTooLong(int message, const char* keyword, const char* value, int limit) {
  const std::string reason = std::string(" for ") + keyword + ". Value longer than " + std::to_string(limit) +
                             " characters";
  Report(message, value, reason.c_str());
}

bool SplitOption(const std::string& option, char* keyword, int keywordSize, char* value, int valueSize,
                 int message, const char* noOptionReason) {
  switch (parse_token(option.c_str(), keyword, keywordSize, value, valueSize)) {
    case kTokenOption: return true;
    case kTokenNoOption: Report(message, option.c_str(), noOptionReason); return false;
    case kTokenMalformed: Report(message, option.c_str(), " malformed option"); return false;
    default: Report(message, option.c_str(), " value too long"); return false;
  }
}

}  // namespace zvx
