/*
 * Moves text between reply parameters, C strings and fixed-width record fields, and does the
 * counter and time arithmetic; no function here keeps state between calls.
 */
#include "zvx/streams/stat_fields.h"

#include <algorithm>
#include <cstring>

#include "agf/agf.h"
#include "zvx/access/access_log.h"
#include "zvx/model/sample.h"

namespace zvx {

int CopyStringParameter(const Sample& sample, long id, char* field, size_t width) {
  char* text = nullptr;
  const int length = sample.Find(id, &text);
  if (text == nullptr) return 0;
  // A shorter text replaces only its own characters and leaves the rest of the field as the caller
  // set it. A negative length copies nothing but still counts as present.
  std::memcpy(field, text, std::min(static_cast<size_t>(std::max(length, 0)), width));
  return 1;
}

void PlacePadded(char* field, size_t width, const char* text) {
  std::memset(field, ' ', width);
  std::memcpy(field, text, std::min(std::strlen(text), width));
}

void CopyTrimmed(char* dst, size_t capacity, const char* text, size_t length) {
  size_t n = std::min(length, capacity);
  while (n > 0 && text[n - 1] == ' ') --n;
  std::memcpy(dst, text, n);
  dst[n] = '\0';
}

int32_t WrappingAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t WrappingSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t SecondsToHundredths(int64_t seconds) {
  // This is 21474836, so the largest result is 2147483600. Clamping before multiplying also keeps
  // the 64-bit product from overflowing.
  constexpr int64_t kLimit = INT32_MAX / 100;
  return static_cast<int32_t>(std::clamp<int64_t>(seconds, -kLimit, kLimit) * 100);
}

int32_t IntervalHundredths(time_t later, time_t earlier) {
  return SecondsToHundredths(static_cast<int64_t>(later) - static_cast<int64_t>(earlier));
}

void StampNow(char* stamp) { AGF_GenerateTimeStamp(stamp, 0); }

void StampZeros(char* stamp) { std::memset(stamp, '0', 16); }

void LogAllocationFailure(const char* what) { AccessLogMessage(3, what); }

}  // namespace zvx
