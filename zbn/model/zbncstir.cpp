/*
 * Accumulates message statistics and moves them between the object and a fixed 168-byte form. One
 * message enters through an update, while a whole record is merged by addition, and assignment is
 * a reset followed by an addition. Both ways in look at the first collection time: 0 marks an
 * empty record whose extremes must be taken over rather than compared. The stored form holds its
 * 64-bit values as decimal text, so writing and reading go through the two conversion routines,
 * and the write order must equal the read order.
 */
#include "zbn/model/zbncstir.h"

#include <algorithm>
#include <cstring>

#include "zbn/model/zbncbyte.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

namespace {

// Counts and sums come back from shared memory, where any bytes may stand:
// additions stop at the int64 limits instead of overflowing.
int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Two values overflow only when their signs agree, so the sign of b alone picks the limit:
  // INT64_MAX + 10 stays INT64_MAX, INT64_MIN - 10 stays INT64_MIN.
  return b < 0 ? INT64_MIN : INT64_MAX;
}

// The field is zeroed first because the conversion writes digits only. An int64 has at most 19
// digits, so at least 5 zero bytes end the text, and 0 is stored as 24 zero bytes.
void* putDecimal(void* p, int64_t value) {
  char field[kDecimalFieldSize] = {};
  ZBN_STIR::convertLLongToString(value, field);
  return writeBytes(p, field, sizeof field);
}

void* getDecimal(void* p, const void* end, int64_t& value) {
  char field[kDecimalFieldSize] = {};
  void* q = readBytes(p, end, field, sizeof field);
  if (q == nullptr) return nullptr;
  // Text that fills all 24 bytes has no zero byte, so the end of the field bounds it instead.
  const char* stop = static_cast<const char*>(std::memchr(field, 0, sizeof field));
  // int64_t may be long rather than long long, and the reference parameter would not bind to it,
  // hence the separate variable.
  long long read = 0;
  ZBN_STIR::convertStringToLLong(field, stop != nullptr ? stop : field + sizeof field, read);
  value = read;
  return q;
}

}  // namespace

ZBN_STIR::ZBN_STIR(int stamp) : ZBN_Record(ZBN_RT_STATISTICS, stamp) {
  if (OK()) reset();
}

ZBN_STIR& ZBN_STIR::operator=(const ZBN_STIR& other) {
  // Self-assignment must leave here, since the reset below would wipe the source before it is
  // added.
  if (!OK() || &other == this) return *this;
  ZBN_Record::operator=(other);
  reset();
  return *this += other;
}

// The zeros are not real extremes; a zero firstCollection makes the next update or addition
// replace them. The record header is not touched.
void ZBN_STIR::reset() {
  messageCount = sumSize = sumElapsedTime = sumQueuedTime = 0;
  maxSize = minSize = maxElapsedTime = minElapsedTime = maxQueuedTime = minQueuedTime = 0;
  firstCollection = lastCollection = 0;
}

ZBN_ReturnCode ZBN_STIR::updateStatistics(_TimeStamp queued, _TimeStamp elapsed, int messageSize) {
  // The check precedes every change, so a refused message leaves sums, extremes and times as they
  // were.
  if (messageCount >= kMaxCount) return ZBN_ReturnCode(ZBN_RC_COUNTER_MAX);
  uint32_t now = ZBN_Now1901();
  int32_t elapsedMs = ZBN_DurationMilliseconds(elapsed);
  int32_t queuedMs = ZBN_DurationMilliseconds(queued);
  messageCount = saturatingAdd(messageCount, 1);
  sumSize = saturatingAdd(sumSize, messageSize);
  sumElapsedTime = saturatingAdd(sumElapsedTime, elapsedMs);
  sumQueuedTime = saturatingAdd(sumQueuedTime, queuedMs);
  // The first message sets both extremes. Compared with the zeros of a reset, sizes 1000 and 10
  // would give a minimum of 0 instead of 10.
  if (firstCollection == 0) {
    maxSize = minSize = messageSize;
    maxElapsedTime = minElapsedTime = elapsedMs;
    maxQueuedTime = minQueuedTime = queuedMs;
    firstCollection = lastCollection = now;
  } else {
    maxSize = std::max(maxSize, messageSize);
    minSize = std::min(minSize, messageSize);
    maxElapsedTime = std::max(maxElapsedTime, elapsedMs);
    minElapsedTime = std::min(minElapsedTime, elapsedMs);
    maxQueuedTime = std::max(maxQueuedTime, queuedMs);
    minQueuedTime = std::min(minQueuedTime, queuedMs);
    lastCollection = now;
  }
  return ZBN_ReturnCode();
}

ZBN_STIR& ZBN_STIR::operator+=(const ZBN_STIR& other) {
  // An empty record's zeros would otherwise pull the minima and the first collection time down to
  // 0.
  if (other.firstCollection == 0) return *this;
  sumSize = saturatingAdd(sumSize, other.sumSize);
  sumElapsedTime = saturatingAdd(sumElapsedTime, other.sumElapsedTime);
  sumQueuedTime = saturatingAdd(sumQueuedTime, other.sumQueuedTime);
  // Only the int64 limit applies here, so two full records give 4294967294; updateStatistics then
  // refuses further messages on that total.
  messageCount = saturatingAdd(messageCount, other.messageCount);
  if (firstCollection == 0) {
    maxSize = other.maxSize;
    minSize = other.minSize;
    maxElapsedTime = other.maxElapsedTime;
    minElapsedTime = other.minElapsedTime;
    maxQueuedTime = other.maxQueuedTime;
    minQueuedTime = other.minQueuedTime;
    firstCollection = other.firstCollection;
  } else {
    maxSize = std::max(maxSize, other.maxSize);
    minSize = std::min(minSize, other.minSize);
    maxElapsedTime = std::max(maxElapsedTime, other.maxElapsedTime);
    minElapsedTime = std::min(minElapsedTime, other.minElapsedTime);
    maxQueuedTime = std::max(maxQueuedTime, other.maxQueuedTime);
    minQueuedTime = std::min(minQueuedTime, other.minQueuedTime);
    firstCollection = std::min(firstCollection, other.firstCollection);
  }
  lastCollection = std::max(lastCollection, other.lastCollection);
  return *this;
}

void ZBN_STIR::convertLLongToString(long long value, char* out) {
  if (value <= 0) return;
  // Digits arrive lowest first, 1234 as 4, 3, 2, 1, and are copied out reversed. 20 places suffice
  // for the 19 digits of the largest value.
  char digits[20];
  int n = 0;
  for (; value > 0; value /= 10) digits[n++] = static_cast<char>('0' + value % 10);
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
}

void ZBN_STIR::convertStringToLLong(const char* begin, const char* end, long long& value) {
  value = ZBN_ReadDecimal(begin, end);
}

// The caller provides 168 bytes, as nothing is checked here: a 40-byte header, four 24-byte
// decimal fields and eight 4-byte fields, 40 + 96 + 32.
void* ZBN_STIR::put(void* p) {
  if (!OK() || p == nullptr) return p;
  void* q = ZBN_Record::put(p);
  q = putDecimal(q, messageCount);
  q = putDecimal(q, sumSize);
  q = writeField(q, maxSize);
  q = writeField(q, minSize);
  q = putDecimal(q, sumElapsedTime);
  q = writeField(q, maxElapsedTime);
  q = writeField(q, minElapsedTime);
  q = putDecimal(q, sumQueuedTime);
  q = writeField(q, maxQueuedTime);
  q = writeField(q, minQueuedTime);
  q = writeField(q, firstCollection);
  return writeField(q, lastCollection);
}

void* ZBN_STIR::get(void* p, const void* end) {
  if (!OK() || p == nullptr) return p;
  // The whole body is checked first, so a short record changes no field.
  if (!fits(p, end, kStatisticsRecordSize)) return nullptr;
  void* q = ZBN_Record::get(p, end);
  q = getDecimal(q, end, messageCount);
  q = getDecimal(q, end, sumSize);
  q = readField(q, end, maxSize);
  q = readField(q, end, minSize);
  q = getDecimal(q, end, sumElapsedTime);
  q = readField(q, end, maxElapsedTime);
  q = readField(q, end, minElapsedTime);
  q = getDecimal(q, end, sumQueuedTime);
  q = readField(q, end, maxQueuedTime);
  q = readField(q, end, minQueuedTime);
  q = readField(q, end, firstCollection);
  return readField(q, end, lastCollection);
}

void ZBN_STIR::print() {
  ZBN_POINT("zbncstir", "ZBN_STIR::print");
  ZBN_Record::print();
  // The lambda captures nothing, which works only while RAS1__EPB_ has static storage. __LINE__ is
  // expanded here, so each statistics line is traced with this same line number.
  auto line = [](ZBN_String text) { ZBN_TraceLine(&RAS1__EPB_, __LINE__, text); };
  ZBN_String first = ZBN_TimeText1901(firstCollection);
  ZBN_String last = ZBN_TimeText1901(lastCollection);
  line(ZBN_Format_Message("First Collection    : %s", first.getcValue()));
  line(ZBN_Format_Message("Last Collection     : %s", last.getcValue()));
  line(ZBN_Format_Message("Message Count       : %lld", static_cast<long long>(messageCount)));
  line(ZBN_Format_Message("Sum Size            : %lld", static_cast<long long>(sumSize)));
  line(ZBN_Format_Message("Sum elapsed time    : %lld", static_cast<long long>(sumElapsedTime)));
  line(ZBN_Format_Message("Sum queued time     : %lld", static_cast<long long>(sumQueuedTime)));
  line(ZBN_Format_Message("Max Size            : %12i", maxSize));
  line(ZBN_Format_Message("Min Size            : %12i", minSize));
  line(ZBN_Format_Message("Max elapsed time    : %12i", maxElapsedTime));
  line(ZBN_Format_Message("Min elapsed time    : %12i", minElapsedTime));
  line(ZBN_Format_Message("Max queued time     : %12i", maxQueuedTime));
  line(ZBN_Format_Message("Min queued time     : %12i", minQueuedTime));
}

}  // namespace zbn
