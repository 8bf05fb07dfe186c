// String helpers of the command-file parser, the data access and the collectors.
#pragma once

namespace zvx {

// Case-insensitive comparison while both strings have characters left: a
// string equals every string that begins with it.
int ZVXstricmp(const char* first, const char* second);
// Copies at most size - 1 characters and always terminates (size <= 1: "").
char* ZVXSafeStrCpy(char* destination, const char* source, int size);
// Removes trailing blanks in place; returns the length before.
int ZVXStrTrimRight(char* text, int bufferLength);

}  // namespace zvx
