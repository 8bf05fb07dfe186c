// Small text and number functions of the framework and the agent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rw/cstring.h"

namespace zgt {

// Delivers item index (from 0) into the string; 0 when there is none.
typedef int32_t (*PackItemGetter)(void* context, int32_t index, RWCString& item);
// Receives item index; the text is valid only during the call.
typedef void (*UnpackItemReceiver)(void* context, int32_t index, const char* item);

// Appends "n" d and every item followed by d: an empty item is written as e,
// an item starting with e gets one more e in front, every d inside is doubled.
void PackWithDelimeters(PackItemGetter getter, void* context, RWCString& result, char delimiter, char escape);
// Hands every packed item to the receiver; returns a pointer into packed at the
// delimiter that ended the last item read (or at its end), null when packed
// holds no delimiter. The count is read as strtol reads it.
const char* UnpackWithDelimeters(UnpackItemReceiver receiver, void* context, const char* packed, char delimiter,
                                 char escape);

// Sleeps that many seconds of the platform clock.
void CMSleep(int32_t count);
// Replaces the trailing blanks by zero bytes.
void RemoveTrailingBlanks(char*& text);
// Writes an empty text.
void NT_GetName(char* buffer, int32_t size);
// Upper-cases the 26 ASCII letters in place.
char* TranslateToUpper(char* text);
// The value of a hexadecimal text, with or without "0x" (lower-case x) in
// front; no digits give 0.
int32_t ConvertExternalHexToBin(const char* text);
// atoi's reading (blanks, a sign, the digits up to the first other character;
// none give 0), with a value beyond the 32-bit range held at its end instead
// of wrapping.
int32_t CMAtoi(const char* text);
// atoi's reading of the length characters at text, as CMAtoi reads them:
// true when the number read fits 32 bits, value then set to it; false, value
// held at the end of the range, when it does not.
bool CMAtoiFits(const char* text, size_t length, int32_t& value);
// The strict reading: the length characters are a decimal integer with
// nothing else in them (an optional '-' and at least one digit; no blanks,
// no '+') that fits 32 bits: true, and value set; else false.
bool CMReadInteger(const char* text, size_t length, int& value);
// Replaces every from by to, up to the terminating zero byte.
char* strrep(char* text, char from, char to);

}  // namespace zgt
