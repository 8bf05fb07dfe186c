// Description texts in UTF-8 and coded character sets (CCSIDs): conversion
// through the base services' translation (0 means the locale's default code
// page; 5488 is converted as 1392), the process-wide list of each managed
// system's CCSID, the UTF-8 description text "<packed key>;<value>" that the
// get and update tables carry in UDESC_VAL, UTF-8 checks and small copy and
// padding routines.
#pragma once

#include "rw/cstring.h"

namespace zgt {

class CMAttribute;
class CMAttributeSet;

// Direction 0: from ccsid into UTF-8; otherwise from UTF-8 into ccsid. The
// translation's status, 0 on success.
int ConvertStringToUTF8(int fromUTF8, char* target, int targetLength, const char* source, int sourceLength,
                        int ccsid);
// Into / from UTF-8: 1 on success, 0 on failure.
int ConvertStringToUTF8(char* target, int targetLength, const char* source, int sourceLength, int ccsid);
int ConvertStringFromUTF8(char* target, int targetLength, const char* source, int sourceLength, int ccsid);
// In place, in the direction of the first argument; an output that does not
// fit 1023 bytes is converted again into a buffer of six bytes per input byte.
int ConvertStringToUTF8(int fromUTF8, RWCString& text, int ccsid);
// The locale's CCSID; 0 when the locale cannot be read (asked again next time).
int UTF8GetLocaleDefaultCodePageID();

// The CCSID recorded for a managed system; the first recorded stays.
void insertCodedCharSetId(RWCString* systemName, int ccsid);
// 0 when none is recorded.
int findCodedCharSetId(RWCString* systemName);

// The attribute as "<key>;<value>" in UTF-8, blank-padded to length, no NUL:
// 1; 0 when the key does not fit.
int createUTF8Desc(CMAttribute& attribute, char* buffer, int length);
// Reads a description text into the attribute; with convert, its value is
// converted from UTF-8 into ccsid and cut to 64 bytes. 1, or 0 with the
// attribute unchanged (also for a key past 32 bits).
int getUTF8Desc(const char* text, CMAttribute& attribute, int convert, int ccsid);
// The set's first description attribute in the description keys' order, or
// null; with take, it leaves the set and the caller owns it.
CMAttribute* findDescAttr(CMAttributeSet* set, int take);
// The attribute's first value converted towards UTF-8 (toUTF8 non-zero) or
// from it, cut to 64 bytes with cut64; it becomes the only value. 1, or 0 with
// the attribute unchanged.
int translateAttrValue(CMAttribute* attribute, int toUTF8, int ccsid, int cut64);

int isValidUTF8String(const char* text);
int isUTF8StringTail(unsigned char byte);
int isInUTF8Range(unsigned char byte, unsigned char low, unsigned char high);
// The largest character boundary at or before index; -1 when only
// continuation bytes lie before it.
int myfindUTF8Len(const char* text, unsigned int index);
// Every byte is the code-page-1047 image of an ASCII character.
int isValidEBCDICEnglishString(const char* text);
// At most n bytes of the text, blank-padded to exactly n bytes, no NUL.
void UTF8StrNCopy(char* target, const char* source, int n);
// A text shorter than n: its NUL and the bytes after it up to n become blanks.
void UTF8FillTail(char* text, int n);
// Copies the text, dropping the character that follows each '}' (never the
// terminator), cut to length - 1 bytes and terminated.
void StrCopySpecString(char* target, const char* source, int length, int unused);

}  // namespace zgt
