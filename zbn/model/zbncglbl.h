// The data model's small tools: formatted text, memory dumps, error texts,
// time stamps and the timer.
#pragma once

#include <cstdint>

#include "zbn/model/zbncstr.h"

namespace zbn {

// A time or a duration: seconds (since 1970 for a time) and milliseconds.
struct _TimeStamp {
  uint32_t seconds;
  uint32_t milliseconds;
};
static_assert(sizeof(_TimeStamp) == 8);

// The work buffer of ZBN_Format_Message: longer texts are cut to 1023 bytes.
inline constexpr int kFormatBufferSize = 1024;
// Seconds from 1 January 1901 to 1 January 1970: the class library's time base.
inline constexpr uint32_t kSeconds1901To1970 = 2177452800u;

// The text of a printf-style format, each byte one unit; empty for null.
ZBN_String ZBN_Format_Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A title line, then eight bytes a line: "| %#X | hex | chars |".
void ZBN_DumpMemory(const void* address, int length, const char* title);
// "Error %i. " and the system's text; 0 means the thread's current errno.
ZBN_String ZBN_GetLastError(int error);

// The system's real time in seconds since 1901 (records keep this base).
uint32_t ZBN_Now1901();
// A duration in milliseconds, computed in 64 bits and saturating at 2^31 - 1.
int32_t ZBN_DurationMilliseconds(_TimeStamp duration);
// Decimal text from begin to end, one leading "+" skipped, each byte taken
// as its code minus '0'; saturates instead of overflowing.
int64_t ZBN_ReadDecimal(const char* begin, const char* end);

class ZBN_Timer {
 public:
  ZBN_Timer() { init(); }
  void init();
  void start();
  void stop();
  _TimeStamp elapsedTime() const { return elapsedTime(startStamp, stopStamp); }

  // The system's real time (gettimeofday): seconds and milliseconds.
  static _TimeStamp nowTime();
  static _TimeStamp elapsedTime(_TimeStamp from, _TimeStamp to);
  static _TimeStamp elapsedTime(_TimeStamp from) { return elapsedTime(from, nowTime()); }

 private:
  _TimeStamp startStamp{};
  _TimeStamp stopStamp{};
};

}  // namespace zbn
