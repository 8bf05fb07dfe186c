// Helpers shared by the statement parsers of the command file.
#pragma once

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

// A number as "%d" reads it from the start of value.
enum class NumberRead { kNone, kNumber, kOutOfRange };
NumberRead ReadNumber(const char* value, int& number);

// Logs catalogue message number when the message log exists.
void Report(int number, ...);

}  // namespace zvx
