// String helpers of the command-file parser, the data access and the collectors.
#pragma once

#include <cstdint>

namespace zvx {

// Case-insensitive comparison while both strings have characters left: a
// string equals every string that begins with it.
int ZVXstricmp(const char* first, const char* second);
// Copies at most size - 1 characters and always terminates (size <= 1: "").
char* ZVXSafeStrCpy(char* destination, const char* source, int size);
// Removes trailing blanks in place; returns the length before.
int ZVXStrTrimRight(char* text, int bufferLength);
// A decimal integer read whole: an optional "-", then at least one digit and
// nothing else (no blank, no "+", no "0x", nothing after the digits), within
// 32 bits. True with value set; false, value unchanged, for anything else
// ("12abc" is no 12, "" no 0).
bool ZVXReadInteger(const char* text, int32_t& value);

}  // namespace zvx
