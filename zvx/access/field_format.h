// Helpers that turn model values into the fixed-width fields of table rows:
// blank-padded strings and string lists, the framework's 16-character time
// stamp CYYMMDDHHMMSSmmm, intervals, rates and the retention test. None keeps
// state or takes a lock.
#pragma once

class RWTime;

namespace zvx {

// The time stamp of "no time".
inline constexpr char kNoTimeStamp[] = "0000000000000000";
inline constexpr int kTimeStampLength = 16;

// Writes width characters: at most n characters of src up to its NUL, then
// blanks. No NUL is written.
void FillString(char* dst, const char* src, int width, int n);
// count elements of width characters stored one after another at src, as a
// comma-separated list of at most size characters, trailing blanks of each
// element dropped.
void FillStringList(char* dst, const char* src, int size, int width, int count);
// A value that contains "FIRST;ROWS;" sets *first, else one that contains
// "LAST;ROWS;" sets *last, to the decimal number right after the key: a
// missing, zero or negative number gives 200, and a number is held at 100,000
// rows (the most a sample can keep). Any other value changes nothing.
void SetFirstnLastn(const char* request, int* first, int* last);

// Writes 16 characters into out: kind 0 copies the digit positions of date
// YYYY-MM-DD and time HH.MM.SS (any separators) without validation; kind 1
// reads date YYYYMMDD and time HHMMSS in UTC and converts to local time.
// Sixteen "0" when the date is empty or starts with a blank, or when a kind 1
// value does not begin with its digits. Returns out.
char* ZVX_FormatDateTime(char* out, int kind, const char* date, const char* time, long* unused);
// Minutes and seconds "MMM:SS" of an interval in hundredths, or whole minutes
// "MMMMMM" from 1000 minutes on (at most 999999); 8 characters blank-padded
// and a NUL, so out holds 9. Returns out.
char* ZVX_IntervalTime(char* out, long hundredths);
// 1 when the local time date ("Y-M-D") time ("H.M.S") plus hours lies before
// now; 0 when not, when hours is 0 or 596524 and above, or when a value does
// not parse.
int ZVX_SetQRetintex(long hours, const char* date, const char* time);
// Kilobytes per second with two implied decimals of bytes1 + bytes2 over an
// interval in hundredths.
int ZVX_SetChRate(long interval, long bytes1, long bytes2);
// count per second with decimals implied decimals over an interval in hundredths.
int ZVX_SetRate(long interval, long count, long decimals);
// Copies len characters, each one that is not printable as ".".
void ZVX_CharDots(char* dst, const char* src, int len);

// Middleware date YYYYMMDD and time HHMMSSTH (hundredths last) in UTC; either
// output may be null. Values shorter than 8 characters give the zero time and
// 0 hundredths.
void convertFromVXTime(const char* date, const char* time, RWTime* out, unsigned int* hundredths);
// The local time as a 16-character time stamp, at most len characters
// (the rest of len "0"); a zero time leaves out unchanged.
void convertToCTTime(const RWTime* t, char* out, int len);

}  // namespace zvx
