// Helpers shared by the statement parsers of the command file.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace zvx {

// Detail and error trace flags of the command-file functions.
inline constexpr int kTraceDetailFlag = 0x01;
inline constexpr int kTraceErrorFlag = 0x80;

// The blank-separated words of a statement after its first two words.
std::vector<std::string> StatementOptions(const char* statement);

// Whether word agrees with keyword: equal without regard to case up to the end
// of the shorter one, so abbreviations are accepted (and "" agrees with any).
bool Agrees(const char* word, const char* keyword);
// Index of the first keyword of the list that word agrees with, or -1.
int FirstAgreeing(const char* word, std::initializer_list<const char*> keywords);
int FirstAgreeing(const char* word, std::span<const char* const> keywords);

// An option's number as "%d" reads it: leading white space skipped, an
// optional sign, then the digits that follow, whatever comes after them
// ("12abc" is 12). kNone when the value does not begin with a number (the
// setting stays as it was); kPast32Bits for a number that 32 bits cannot
// hold, which is refused rather than wrapped.
enum class NumberRead { kNone, kNumber, kPast32Bits };
NumberRead ReadNumber(const char* value, int& number);

// Logs catalogue message number when the message log exists.
void Report(int number, ...);

// Reports a value longer than its field: (message, value, " for KEYWORD. Value
// longer than N characters"). Such values are refused, never cut, since a cut
// name or user id would name something else.
void ReportTooLong(int message, const char* keyword, const char* value, int limit);

// Reports a number past 32 bits: (message, value, " for KEYWORD. The number
// does not fit in 32 bits").
void ReportPast32Bits(int message, const char* keyword, const char* value);

// Whether a statement's option of this keyword takes a name, a mask, a list
// or other free text (as opposed to a number or a keyword word).
using NameKeyword = bool (*)(const char* keyword);

// Splits one option into keyword and value (parse_token). A token that is no
// option is reported as (message, token, noOptionReason), one that does not fit
// its buffers as (message, token, " value too long"); both give false. An
// option with a second "(" is read as the reader reads it (its value is the
// text after the last "(") unless takesName says its value is a name: then it
// is reported as (message, token, " malformed option") and gives false, since
// that value is no name the file says. A null takesName: no option of the
// statement takes a name.
bool SplitOption(const std::string& option, char* keyword, int keywordSize, char* value, int valueSize,
                 int message, const char* noOptionReason, NameKeyword takesName);
template <int K, int V>
bool SplitOption(const std::string& option, char (&keyword)[K], char (&value)[V], int message,
                 const char* noOptionReason, NameKeyword takesName) {
  return SplitOption(option, keyword, K, value, V, message, noOptionReason, takesName);
}

}  // namespace zvx
