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

// The one check of every statement: a statement with an option given twice
// would be read as whichever value came last, so it is refused whole with
// ZVXMI141E naming both options and the statement. True when it was refused.
// An option's keyword is read as its parser reads it (the first of keywords it
// agrees with, so an abbreviation is its keyword); settings gives the setting
// of each keyword (MGRNAME and GROUP both set the owner), one per keyword when
// empty. Words that are no option, and unknown keywords, set none.
bool RefuseRepeatedOption(const char* statement, const std::vector<std::string>& options,
                          std::span<const char* const> keywords, std::span<const int> settings = {});

// An option's number, read whole (ZVXReadInteger): kNone for an empty value,
// kRefused for anything that is not a whole decimal within 32 bits ("12abc",
// "0x10", " 7", 99999999999), so that no value the file does not say is taken.
enum class NumberRead { kNone, kNumber, kRefused };
NumberRead ReadNumber(const char* value, int& number);

// Logs catalogue message number when the message log exists.
void Report(int number, ...);

// Reports a value longer than its field: (message, value, " for KEYWORD. Value
// longer than N characters"). Such values are refused, never cut, since a cut
// name or user id would name something else.
void ReportTooLong(int message, const char* keyword, const char* value, int limit);

// Splits one option into keyword and value (parse_token). A token that is no
// option is reported as (message, token, noOptionReason), one that does not fit
// its buffers as (message, token, " value too long"), a malformed one as
// (message, token, " malformed option"); all give false.
bool SplitOption(const std::string& option, char* keyword, int keywordSize, char* value, int valueSize,
                 int message, const char* noOptionReason);
template <int K, int V>
bool SplitOption(const std::string& option, char (&keyword)[K], char (&value)[V], int message,
                 const char* noOptionReason) {
  return SplitOption(option, keyword, K, value, V, message, noOptionReason);
}

}  // namespace zvx
