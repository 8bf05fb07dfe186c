// Column, string and time helpers of the broker agent's collectors and
// parsers. A column is a fixed-width character field of a table row without
// terminator: every setter fills the whole column first and then writes its
// text from the first character, never past the column's width (a longer
// text is cut, never inside a character). The framework time stamp is 16
// characters CYYMMDDhhmmssmmm in local time; sixteen "0" mean no time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zbn {

// Where a text of length bytes is cut to at most limit bytes without
// splitting a character: the length of the longest such prefix. A UTF-8
// character that would not fit whole is left out whole; a byte that is not
// part of a well-formed sequence counts as a character of its own.
size_t ZBN_UTF8CutLength(const char* s, size_t length, size_t limit);
// The same for a text in the agent's local code page (ZBN_CodepageId): the
// UTF-8 rule when that is UTF-8, else a cut at any byte.
size_t ZBN_LocalCutLength(const char* s, size_t length, size_t limit);

// Comparison and strings.
int ZBNstricmp(const char* a, const char* b);
int ZBNstrincmp(const char* a, const char* b, int n);
int ZBNUTF8stricmp(const char* a, const char* b);
int ZBNUTF8strincmp(const char* a, const char* b, int n);
int ToUpper(int c);
int ZBN_TrimLen(const char* s);
int ZBN_UTF8TrimLen(const char* s);
// A new array (delete[]) with s (UTF-8) cut to at most n bytes at a character
// boundary (n <= 0: all of s); null for a null or empty s, or when it cannot
// be allocated.
char* ZBN_ReproField(const char* s, int n);
// Copies src (UTF-8) into the n bytes of dst, terminated, cut at a character
// boundary.
void ZBN_CopyField(char* dst, const char* src, int n);
int ZBN_EndsWith(const char* s, const char* suffix);
// Copies src into dst with every occurrence of pattern replaced; the number
// of replacements. dst must be large enough; pattern must not be empty.
int ZBN_ReplaceString(const char* src, char* dst, const char* pattern, const char* replacement);
int32_t ZBN_ReverseVXLong(int32_t v);
// Code-page hooks: this agent keeps its strings as they come.
char* ZBN_TranslateToUTF8(char* out, char* in, int length, int option);
char* ZBN_TranslateFromUTF8(char* out, char* in, int length, int option);
char* ZBN_Ascii2Ebcdic(char* buffer, int length);
char* ZBN_Ebcdic2Ascii(char* buffer, int length);

// Column setters.
void ZBN_SetCharColumn(char* dst, const char* s, int w);
void ZBN_SetUTF8CharColumn(char* dst, const char* s, int w);
void ZBN_SetCharColumnFromUTF8(char* dst, const char* s, int w);
void ZBN_SetHexColumn(char* dst, const unsigned char* bytes, int w, int count);
void ZBN_SetSizeCharColumn(char* dst, const char* digits, int w);
void ZBN_SetSizeCharColumn(char* dst, unsigned long long v, int w);
void ZBN_SetMicroSecCharColumn(char* dst, const char* digits, int w);
void ZBN_SetMicroSecCharColumn(char* dst, unsigned long long v, int w);
// From a date YYYYMMDD and a time HHMMSS (UTC when fromUTC is set).
void ZBN_SetTimeColumn(char* dst, const char* date, const char* time, int w, int fromUTC);
// From a stamp YYYY-MM-DD HH:MM:SS, by the positions of its fields.
void ZBN_SetTimeColumn(char* dst, const char* stamp, int w, int fromUTC);
// From a date YYYY-MM-DD and a time HH:MM:SS.mmm, with its milliseconds.
void ZBN_SetAccountingTimeColumn(char* dst, const char* date, const char* time, int w);
// From a class-library time value (seconds since 1901-01-01 UTC).
void ZBN_SetTimeColumn(char* dst, unsigned int t, int w);
// Milliseconds from the first framework time stamp to the second.
unsigned int ZBN_GetTimeDifference(const char* first, const char* second);

}  // namespace zbn
