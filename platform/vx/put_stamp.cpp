/*
 * Formats one reading of the platform clock as 16 digits and splits them into a date and a time
 * field.
 */
#include "vx/put_stamp.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "clock/clock.h"

namespace vx {

void stampPutDateTime(char* date, char* time) {
  auto now = agf::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Milliseconds within the second, cut to hundredths: 345 gives 34.
  int hundredths = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000 / 10);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char stamp[80];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, hundredths);
  // Exactly 8 bytes go to each field, with no NUL.
  std::memcpy(date, stamp, 8);
  std::memcpy(time, stamp + 8, 8);
}

void stampPutDateTime(VXMD& md) { stampPutDateTime(md.PutDate, md.PutTime); }

}  // namespace vx
