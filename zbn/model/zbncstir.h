// ZBN_STIR: a node's statistics record (168 bytes in shared memory; the four
// 64-bit values as 24-byte decimal text), also the roll-up sum of a resource.
#pragma once

#include <cstdint>

#include "zbn/model/zbncrec.h"

namespace zbn {

inline constexpr int kStatisticsRecordSize = 168;
inline constexpr int kDecimalFieldSize = 24;

class ZBN_STIR : public ZBN_Record {
 public:
  explicit ZBN_STIR(int stamp = 0);
  ZBN_STIR(const ZBN_STIR&) = default;
  ZBN_STIR& operator=(const ZBN_STIR& other);

  // Counts one message; 5 when the count is at its maximum.
  ZBN_ReturnCode updateStatistics(_TimeStamp queued, _TimeStamp elapsed, int size);
  void reset();
  ZBN_STIR& operator+=(const ZBN_STIR& other);
  int firstTime() const { return firstCollection == 0; }
  int isEmpty() const { return firstCollection == 0; }

  int64_t getMessageCount() const { return messageCount; }
  int64_t getSumSize() const { return sumSize; }
  int64_t getSumElapsedTime() const { return sumElapsedTime; }
  int64_t getSumQueuedTime() const { return sumQueuedTime; }
  int32_t getMaxSize() const { return maxSize; }
  int32_t getMinSize() const { return minSize; }
  int32_t getMaxElapsedTime() const { return maxElapsedTime; }
  int32_t getMinElapsedTime() const { return minElapsedTime; }
  int32_t getMaxQueuedTime() const { return maxQueuedTime; }
  int32_t getMinQueuedTime() const { return minQueuedTime; }
  uint32_t getfirstCollection() const { return firstCollection; }
  uint32_t getlastCollection() const { return lastCollection; }

  int size() const override { return OK() ? kStatisticsRecordSize : 0; }
  void* put(void* p) override;
  void* get(void* p, const void* end) override;
  using ZBN_Record::get;
  void print() override;

  // Decimal digits of a positive value, no terminator; nothing for 0 or less.
  static void convertLLongToString(long long value, char* out);
  static void convertStringToLLong(const char* begin, const char* end, long long& value);

  // The largest message count.
  static constexpr int64_t kMaxCount = 2147483647;

 private:
  int64_t messageCount = 0;
  int64_t sumSize = 0;
  int32_t maxSize = 0;
  int32_t minSize = 0;
  int64_t sumElapsedTime = 0;
  int32_t maxElapsedTime = 0;
  int32_t minElapsedTime = 0;
  int64_t sumQueuedTime = 0;
  int32_t maxQueuedTime = 0;
  int32_t minQueuedTime = 0;
  uint32_t firstCollection = 0;
  uint32_t lastCollection = 0;
};

}  // namespace zbn
