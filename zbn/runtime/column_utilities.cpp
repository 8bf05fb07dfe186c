/*
 * Turns C strings, numbers and times into fixed-width columns, and holds the string helpers around
 * them. The column setters go through writeColumn, which fills w bytes and lays the text over them
 * from the left, so a column gets no NUL and a null text leaves just the fill. Times end in
 * writeStamp as 16 characters: three for the years since 1900, two each for month, day, hour,
 * minute and second, three for milliseconds. ZBN_GetTimeDifference reads that form back. For UTF-8
 * text ZBN_UTF8CutLength keeps a cut out of the middle of a character.
 */
#include "zbn/runtime/column_utilities.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <new>
#include <string>

#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"

namespace zbn {

namespace {

constexpr int kStampWidth = 16;
constexpr int kUTF8CodePage = 1208;
// Subtracted from the unsigned seconds of a time column to reach time_t: a value equal to it
// becomes moment 0.
constexpr unsigned long kRogueWaveOffset = 2177452800UL;

// toupper is undefined for negative values other than EOF, which a plain char above 127 may have,
// so the byte is made unsigned first.
int foldLocale(int c) { return std::toupper(static_cast<unsigned char>(c)); }
int foldAscii(int c) { return ToUpper(static_cast<unsigned char>(c)); }

int compareUnbounded(const char* a, const char* b, int (*fold)(int)) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  while (*a != '\0' && *b != '\0') {
    const int fa = fold(*a), fb = fold(*b);
    if (fa != fb) return fa - fb;
    ++a;
    ++b;
  }
  // At least one side is at its NUL here, so a string that begins the other sorts first: "ab"
  // against "abc" gives 0 - 67 = -67.
  return fold(*a) - fold(*b);
}

// Looks at the characters at indices 0 to n (see the header's contract).
int compareBounded(const char* a, const char* b, int n, int (*fold)(int)) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  int i = 0;
  int fa = fold(a[0]), fb = fold(b[0]);
  while (i < n && a[i] != '\0' && b[i] != '\0') {
    if (fa != fb) return fa - fb;
    ++i;
    fa = fold(a[i]);
    fb = fold(b[i]);
  }
  return fa - fb;
}

// The bytes of the UTF-8 sequence that a lead byte begins; 1 for any other byte.
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

bool continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes of a column's text are written: all that fit, cut by the
// given rule.
using CutRule = size_t (*)(const char*, size_t, size_t);

size_t byteCut(const char*, size_t length, size_t limit) { return length < limit ? length : limit; }

// Fills the column, then writes text from its first character, cut to w.
void writeColumn(char* dst, int w, char fill, const char* text, size_t length, CutRule cut = byteCut) {
  if (dst == nullptr || w <= 0) return;
  // The fill comes first, so places the text does not reach keep it. Both cut rules return at most
  // w, which keeps the copy inside the column.
  std::memset(dst, fill, static_cast<size_t>(w));
  if (text != nullptr) std::memcpy(dst, text, cut(text, length, static_cast<size_t>(w)));
}

bool blank(const char* s) { return s == nullptr || *s == '\0'; }

// The 16 characters of a stamp from local calendar fields.
void writeStamp(char* dst, int w, int yearsSince1900, int month, int day, int hour, int minute, int second,
                const char* milliseconds) {
  char text[64];
  // 2024-03-05 14:07:09 with "000" becomes 1240305140709000; a column narrower than 16 loses the
  // right end.
  std::snprintf(text, sizeof text, "%03d%02d%02d%02d%02d%02d%.3s", yearsSince1900, month, day, hour, minute,
                second, milliseconds);
  writeColumn(dst, w, '0', text, std::strlen(text));
}

// A stamp from a date read as "%4d%2d%2d" and a time as "%2d%2d%2d", taken as
// UTC and shown in local time when fromUTC is set. A date or time that does
// not give its three numbers leaves the zeros. The numbers are written as
// read: the stamp's text is cut to the column, never past it.
void stampFromFields(char* dst, int w, const char* date, const char* time, int fromUTC, const char* milliseconds) {
  // The zeros go in before the input is looked at, so a return on unusable input leaves a complete
  // column.
  writeColumn(dst, w, '0', nullptr, 0);
  if (blank(date) || blank(time)) return;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(date, "%4d%2d%2d", &year, &month, &day) != 3) return;
  if (std::sscanf(time, "%2d%2d%2d", &hour, &minute, &second) != 3) return;
  if (fromUTC == 0) {
    writeStamp(dst, w, year - 1900, month, day, hour, minute, second, milliseconds);
    return;
  }
  struct tm utc {};
  // struct tm counts years from 1900 and months from 0. timegm takes the fields as UTC whatever
  // the local zone is, and localtime_r then gives the local ones.
  utc.tm_year = year - 1900;
  utc.tm_mon = month - 1;
  utc.tm_mday = day;
  utc.tm_hour = hour;
  utc.tm_min = minute;
  utc.tm_sec = second;
  const time_t moment = timegm(&utc);
  struct tm local {};
  if (localtime_r(&moment, &local) == nullptr) return;
  writeStamp(dst, w, local.tm_year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             milliseconds);
}

// The characters at the given 1-based positions of s; false when s is shorter.
bool pick(const char* s, std::initializer_list<int> positions, std::string* out) {
  const size_t length = std::strlen(s);
  for (int p : positions) {
    // Characters picked before this point stay in out, so a caller must not use it after false.
    if (static_cast<size_t>(p) > length) return false;
    *out += s[p - 1];
  }
  return true;
}

}  // namespace

// Gives the longest cut up to limit that does not split a character, by looking at the first byte
// left out. For the bytes 61 C3 A9 and limit 2 that byte is A9, a continuation; the search steps
// back to C3 at index 1, whose two bytes would end at 3, so the result is 1. A byte at limit that
// begins a character lets the cut stay there. When length exceeds limit, s must be readable at
// index limit.
size_t ZBN_UTF8CutLength(const char* s, size_t length, size_t limit) {
  if (s == nullptr) return 0;
  if (length <= limit) return length;
  const auto* bytes = reinterpret_cast<const unsigned char*>(s);
  if (!continuation(bytes[limit])) return limit;
  // The byte after the cut continues a character: find where that began.
  size_t start = limit;
  while (start > 0 && limit - start < 3 && continuation(bytes[start])) --start;
  if (continuation(bytes[start])) return limit;  // no lead byte: stray bytes
  return start + sequenceLength(bytes[start]) > limit ? start : limit;
}

size_t ZBN_LocalCutLength(const char* s, size_t length, size_t limit) {
  // Under another code page the text is cut at the byte limit, without regard to character
  // boundaries.
  return ZBN_CodepageId == kUTF8CodePage ? ZBN_UTF8CutLength(s, length, limit) : byteCut(s, length, limit);
}

int ZBNstricmp(const char* a, const char* b) { return compareUnbounded(a, b, foldLocale); }
int ZBNstrincmp(const char* a, const char* b, int n) { return compareBounded(a, b, n, foldLocale); }
int ZBNUTF8stricmp(const char* a, const char* b) { return compareUnbounded(a, b, foldAscii); }
int ZBNUTF8strincmp(const char* a, const char* b, int n) { return compareBounded(a, b, n, foldAscii); }

// Changes just a to z (97 to 122), so the bytes of multibyte UTF-8 characters pass unchanged
// whatever the locale is.
int ToUpper(int c) { return c >= 97 && c <= 122 ? c - 32 : c; }

int ZBN_TrimLen(const char* s) {
  if (s == nullptr) return 0;
  int length = static_cast<int>(std::strlen(s));
  while (length > 0 && s[length - 1] == ' ') --length;
  return length;
}

// The same byte scan serves UTF-8, where the space byte does not occur inside a multibyte
// character.
int ZBN_UTF8TrimLen(const char* s) { return ZBN_TrimLen(s); }

// Returns a new NUL-terminated copy that the caller must release with delete[], or null for a null
// or empty s and when allocation fails. An n of 0 or less copies the whole text; otherwise n
// limits the bytes before the NUL, cut at a character boundary.
char* ZBN_ReproField(const char* s, int n) {
  if (blank(s)) return nullptr;
  size_t length = std::strlen(s);
  if (n > 0) length = ZBN_UTF8CutLength(s, length, static_cast<size_t>(n));
  char* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) {
    if (pExcHndlr != nullptr && pExcHndlr->getExcType() == kNewExceptionType)
      pExcHndlr->handleAndRemove("ZBN_ReproField__returnVal");
    if (pLogger != nullptr) pLogger->logMessage("zbnautil.001", 1, 1, 104, "si", "", 9516);
    return nullptr;
  }
  std::memcpy(copy, s, length);
  copy[length] = '\0';
  return copy;
}

void ZBN_CopyField(char* dst, const char* src, int n) {
  if (dst == nullptr || n <= 0) return;
  if (src == nullptr) src = "";
  const size_t room = static_cast<size_t>(n) - 1;
  // Looking one byte past room shows whether the text is too long and lets the cut see the first
  // byte left out. With n = 3 and the bytes 61 C3 A9, room is 2, strnlen gives 3 and the cut 1, so
  // dst holds "a" and two NULs.
  const size_t length = ZBN_UTF8CutLength(src, strnlen(src, room + 1), room);
  std::memcpy(dst, src, length);
  // length is at most n - 1, so at least one NUL is written and dst is terminated.
  std::memset(dst + length, 0, static_cast<size_t>(n) - length);
}

int ZBN_EndsWith(const char* s, const char* suffix) {
  if (s == nullptr || suffix == nullptr) return 0;
  const size_t length = std::strlen(s), suffixLength = std::strlen(suffix);
  if (suffixLength > length) return 0;
  return std::strcmp(s + length - suffixLength, suffix) == 0 ? 1 : 0;
}

// Copies src to dst from left to right and returns the number of replacements. The scan goes on
// after a match, so neither the matched nor the inserted text is searched again: "aaa" with "aa"
// replaced by "b" gives "ba" and 1. A null or empty replacement removes the pattern. dst must be a
// separate buffer with room for the result and its NUL.
int ZBN_ReplaceString(const char* src, char* dst, const char* pattern, const char* replacement) {
  if (src == nullptr || dst == nullptr) return 0;
  const size_t patternLength = pattern != nullptr ? std::strlen(pattern) : 0;
  if (patternLength == 0) {
    std::strcpy(dst, src);
    return 0;
  }
  const size_t replacementLength = replacement != nullptr ? std::strlen(replacement) : 0;
  int replaced = 0;
  char* out = dst;
  while (*src != '\0') {
    if (std::strncmp(src, pattern, patternLength) == 0) {
      if (replacementLength > 0) std::memcpy(out, replacement, replacementLength);
      out += replacementLength;
      src += patternLength;
      ++replaced;
    } else {
      *out++ = *src++;
    }
  }
  *out = '\0';
  return replaced;
}

int32_t ZBN_ReverseVXLong(int32_t v) {
  // The shifts work on the unsigned value so that no sign bits come in from the left: 0x01020304
  // becomes 0x04030201.
  const uint32_t u = static_cast<uint32_t>(v);
  return static_cast<int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

char* ZBN_TranslateToUTF8(char*, char* in, int, int) { return in; }
char* ZBN_TranslateFromUTF8(char*, char* in, int, int) { return in; }
char* ZBN_Ascii2Ebcdic(char* buffer, int) { return buffer; }
char* ZBN_Ebcdic2Ascii(char* buffer, int) { return buffer; }

void ZBN_SetCharColumn(char* dst, const char* s, int w) {
  writeColumn(dst, w, ' ', s, s != nullptr ? std::strlen(s) : 0, ZBN_LocalCutLength);
}
void ZBN_SetUTF8CharColumn(char* dst, const char* s, int w) {
  writeColumn(dst, w, ' ', s, s != nullptr ? std::strlen(s) : 0, ZBN_UTF8CutLength);
}
void ZBN_SetCharColumnFromUTF8(char* dst, const char* s, int w) { ZBN_SetUTF8CharColumn(dst, s, w); }

void ZBN_SetHexColumn(char* dst, const unsigned char* bytes, int w, int count) {
  writeColumn(dst, w, '0', nullptr, 0);
  if (dst == nullptr || bytes == nullptr) return;
  // A byte is written when both its digits fit: w = 5 takes two bytes, and the fifth character
  // stays '0'.
  for (int i = 0; i < count && 2 * i < w - 1; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    dst[2 * i] = pair[0];
    dst[2 * i + 1] = pair[1];
  }
}

void ZBN_SetSizeCharColumn(char* dst, const char* digits, int w) {
  const int length = digits != nullptr ? static_cast<int>(std::strlen(digits)) : 0;
  if (length == 0) {
    writeColumn(dst, w, ' ', nullptr, 0);
    return;
  }
  // One comma for each full group of three that has a digit before it: 7 digits need 2, so
  // "1234567" takes 9 characters as "1,234,567", while "123" needs none.
  std::string text(static_cast<size_t>(length + (length - 1) / 3), ' ');
  int from = length - 1;
  int inGroup = 0;
  for (int to = static_cast<int>(text.size()) - 1; to >= 0; --to) {
    // Filling runs from the right. A comma uses up a place but no digit, so the digits run out
    // exactly at the first place.
    if (inGroup == 3) {
      text[static_cast<size_t>(to)] = ',';
      inGroup = 0;
      continue;
    }
    text[static_cast<size_t>(to)] = digits[from--];
    ++inGroup;
  }
  writeColumn(dst, w, ' ', text.data(), text.size());
}

void ZBN_SetSizeCharColumn(char* dst, unsigned long long v, int w) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%llu", v);
  ZBN_SetSizeCharColumn(dst, digits, w);
}

// Groups the digits from the right with colons at the fourth and eighth places, padding with zeros
// to at least nine characters: "1234567" gives "1:234:567" and "42" gives "0:000:042". Further
// digits stay together in front, as in "1234:567:890". Null or empty digits give "0:000:000".
void ZBN_SetMicroSecCharColumn(char* dst, const char* digits, int w) {
  const int length = digits != nullptr ? static_cast<int>(std::strlen(digits)) : 0;
  std::string text(static_cast<size_t>(length < 7 ? 9 : length + 2), '0');
  int from = length - 1;
  for (int position = 1; position <= static_cast<int>(text.size()); ++position) {
    char& c = text[text.size() - static_cast<size_t>(position)];
    if (position == 4 || position == 8) {
      c = ':';
    } else {
      c = from >= 0 ? digits[from--] : '0';
    }
  }
  writeColumn(dst, w, ' ', text.data(), text.size());
}

void ZBN_SetMicroSecCharColumn(char* dst, unsigned long long v, int w) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%llu", v);
  ZBN_SetMicroSecCharColumn(dst, digits, w);
}

void ZBN_SetTimeColumn(char* dst, const char* date, const char* time, int w, int fromUTC) {
  stampFromFields(dst, w, date, time, fromUTC, "000");
}

void ZBN_SetTimeColumn(char* dst, const char* stamp, int w, int fromUTC) {
  writeColumn(dst, w, '0', nullptr, 0);
  // A stamp of just "0" counts as no time, like an empty one, and leaves the zeros.
  if (blank(stamp) || std::strcmp(stamp, "0") == 0) return;
  // Date from characters 1-4, 6-7 and 9-10, time from 12-13, 15-16 and
  // 18-19; the characters between them are not looked at.
  std::string date, time;
  // "2024-03-05-14.07.09" gives "20240305" and "140709", the forms that stampFromFields scans.
  if (!pick(stamp, {1, 2, 3, 4, 6, 7, 9, 10}, &date) || !pick(stamp, {12, 13, 15, 16, 18, 19}, &time)) return;
  stampFromFields(dst, w, date.c_str(), time.c_str(), fromUTC, "000");
}

void ZBN_SetAccountingTimeColumn(char* dst, const char* date, const char* time, int w) {
  writeColumn(dst, w, '0', nullptr, 0);
  if (blank(date) || blank(time)) return;
  // YYYY-MM-DD and HH:MM:SS.mmm by position; characters 10 to 12 of a time
  // longer than 11 are the milliseconds.
  std::string dateDigits, timeDigits;
  if (!pick(date, {1, 2, 3, 4, 6, 7, 9, 10}, &dateDigits) || !pick(time, {1, 2, 4, 5, 7, 8}, &timeDigits)) return;
  std::string milliseconds = "000";
  // "14:07:09.123456" gives "123"; "14:07:09.12" has 11 characters and keeps "000".
  if (std::strlen(time) > 11) milliseconds.assign(time + 9, 3);
  stampFromFields(dst, w, dateDigits.c_str(), timeDigits.c_str(), 0, milliseconds.c_str());
}

void ZBN_SetTimeColumn(char* dst, unsigned int t, int w) {
  writeColumn(dst, w, '0', nullptr, 0);
  if (t == 0) return;
  // Both sides are widened to a signed type first, so a t below the offset gives a moment before
  // the epoch instead of wrapping round.
  const time_t moment = static_cast<time_t>(static_cast<long long>(t) - static_cast<long long>(kRogueWaveOffset));
  struct tm local {};
  if (localtime_r(&moment, &local) == nullptr) return;
  writeStamp(dst, w, local.tm_year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
             "000");
}

unsigned int ZBN_GetTimeDifference(const char* first, const char* second) {
  // A leading '0' marks a stamp as unset, as in a zero-filled time column, and the difference is
  // then 0.
  if (blank(first) || blank(second) || first[0] == '0' || second[0] == '0') return 0;
  struct Moment {
    time_t seconds;
    int milliseconds;
  };
  // The first 16 characters as "%3d%2d%2d%2d%2d%2d%3d", a local time.
  auto read = [](const char* stamp, Moment* out) {
    char text[kStampWidth + 1] = {};
    // text is one byte longer than a stamp and starts zeroed, so it stays terminated although a
    // column has no NUL.
    std::strncpy(text, stamp, kStampWidth);
    struct tm fields {};
    int month = 0;
    if (std::sscanf(text, "%3d%2d%2d%2d%2d%2d%3d", &fields.tm_year, &month, &fields.tm_mday, &fields.tm_hour,
                    &fields.tm_min, &fields.tm_sec, &out->milliseconds) != 7)
      return false;
    fields.tm_mon = month - 1;
    // Lets mktime find out whether daylight saving time applies at that moment.
    fields.tm_isdst = -1;
    out->seconds = mktime(&fields);
    return true;
  };
  Moment a{}, b{};
  if (!read(first, &a) || !read(second, &b)) return 0;
  const long long d = b.seconds > a.seconds ? static_cast<long long>(b.seconds - a.seconds) : 0;
  // The milliseconds may borrow from the seconds: from 10.900 to 12.100, d is 2 and the result
  // 2000 + 100 - 900 = 1200.
  const long long result = d * 1000 + b.milliseconds - a.milliseconds;
  if (b.milliseconds < a.milliseconds && d == 0) return 0;
  return static_cast<unsigned int>(result);
}

}  // namespace zbn
