/*
 * Formats text, dumps memory to the trace, reads decimal numbers and takes and subtracts time
 * stamps. Dump lines and error texts are built by ZBN_Format_Message and so share its buffer
 * limit. ZBN_Timer::nowTime is the one place that reads the clock, for the timer and for
 * ZBN_Now1901 alike.
 */
#include "zbn/model/zbncglbl.h"

#include <sys/time.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "zbn/model/zbncrept.h"

namespace zbn {

ZBN_String ZBN_Format_Message(const char* format, ...) {
  ZBN_String result;
  if (format == nullptr) return result;
  char buffer[kFormatBufferSize] = {};
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  result = buffer;
  return result;
}

void ZBN_DumpMemory(const void* address, int length, const char* title) {
  ZBN_POINT("zbncglbl", "ZBN_DumpMemory");
  if (address == nullptr) return;
  if (title != nullptr) ZBN_TraceLine(&RAS1__EPB_, __LINE__, title);
  const auto* bytes = static_cast<const unsigned char*>(address);
  // A length of 9 gives two lines, with counts 8 and 1; a length of 0 gives none.
  for (int offset = 0; offset < length; offset += 8) {
    int count = length - offset < 8 ? length - offset : 8;
    char hex[25] = {};
    char chars[9] = {};
    for (int i = 0; i < 8; ++i) {
      if (i < count) {
        unsigned char byte = bytes[offset + i];
        // Three characters and a terminator: for i = 7 they fill positions 21 to 24, the last of
        // the 25 bytes.
        std::snprintf(hex + 3 * i, 4, "%02X ", byte);
        chars[i] = std::isprint(byte) ? static_cast<char>(byte) : '.';
      } else {
        // The blanks overwrite the terminator of the last byte printed; the zeroed end of hex
        // still closes the string.
        std::memcpy(hex + 3 * i, "   ", 3);
        chars[i] = ' ';
      }
    }
    ZBN_String line = ZBN_Format_Message("| %#llX | %s | %s |",
                                         static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(bytes + offset)),
                                         hex, chars);
    ZBN_TraceLine(&RAS1__EPB_, __LINE__, line);
  }
}

ZBN_String ZBN_GetLastError(int error) {
  // errno is read first, before another call can change it.
  int number = error == 0 ? errno : error;
  char text[256] = {};
  // The GNU strerror_r returns the text, not always in the buffer.
  const char* message = strerror_r(number, text, sizeof text);
  return ZBN_Format_Message("Error %i. %s", number, message);
}

uint32_t ZBN_Now1901() { return ZBN_Timer::nowTime().seconds + kSeconds1901To1970; }

int32_t ZBN_DurationMilliseconds(_TimeStamp duration) {
  // 2147483 s and 648 ms make 2147483648, one above the limit, and come back as 2147483647.
  uint64_t milliseconds = static_cast<uint64_t>(duration.seconds) * 1000u + duration.milliseconds;
  constexpr uint64_t kMax = std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(milliseconds > kMax ? kMax : milliseconds);
}

// A byte below '0' counts as negative: '-' is 45 - 48 = -3, so "-5" reads as -3 * 10 + 5 = -25. An
// empty range gives 0.
int64_t ZBN_ReadDecimal(const char* begin, const char* end) {
  const char* p = begin;
  if (p < end && *p == '+') ++p;
  int64_t value = 0;
  for (; p < end; ++p) {
    // Every byte counts as its code minus '0', as the writers' readers always
    // did; only the arithmetic saturates instead of wrapping.
    int64_t digit = static_cast<unsigned char>(*p) - '0';
    int64_t next;
    if (__builtin_mul_overflow(value, 10, &next) || __builtin_add_overflow(next, digit, &next)) {
      // The sign reached so far tells which limit the number was running towards.
      return value < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
    value = next;
  }
  return value;
}

void ZBN_Timer::init() {
  startStamp = {0, 0};
  stopStamp = {0, 0};
}

void ZBN_Timer::start() {
  // Clearing the stop stamp too makes elapsedTime() return zero until stop is called.
  init();
  startStamp = nowTime();
}

void ZBN_Timer::stop() { stopStamp = nowTime(); }

_TimeStamp ZBN_Timer::nowTime() {
  // The real clock, not the scaled one: stamps are compared across processes.
  timeval now{};
  gettimeofday(&now, nullptr);
  return {static_cast<uint32_t>(now.tv_sec), static_cast<uint32_t>(now.tv_usec / 1000)};
}

// From {10, 900} to {12, 100} a second is borrowed: 12 - 10 - 1 = 1 s and 100 + 1000 - 900 = 200
// ms. A time that runs backwards gives zero.
_TimeStamp ZBN_Timer::elapsedTime(_TimeStamp from, _TimeStamp to) {
  // The unsigned subtractions below need this test first, or they would wrap.
  if (to.seconds < from.seconds) return {0, 0};
  if (to.milliseconds >= from.milliseconds) return {to.seconds - from.seconds, to.milliseconds - from.milliseconds};
  if (from.seconds < to.seconds) return {to.seconds - from.seconds - 1, to.milliseconds + 1000 - from.milliseconds};
  return {0, 0};
}

}  // namespace zbn
