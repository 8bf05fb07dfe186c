/*
 * Computes the derived columns of the queue and channel statistics: projected times, fill level,
 * pool identifiers, interval text and retry figures. Sums and products are taken in int64_t or
 * double and return to 32 bits through Saturate32 or Truncate. The functions keep no state between
 * calls, so they can be called in any order.
 */
#include "zvx/collectors/statistics_columns.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zvx {

namespace {

// The markers are negative, which keeps them apart from projected times: those are zero or more
// for non-negative input.
constexpr int32_t kNoInterval = -4;
constexpr int32_t kNoActivity = -2;
constexpr int32_t kBalanced = -1;
constexpr int32_t kMovingAway = -3;
constexpr int32_t kNoRetryTransport = 100;  // the transport type that has no retry figures

constexpr double kLargest = std::numeric_limits<int32_t>::max();
constexpr double kSmallest = std::numeric_limits<int32_t>::min();

// A projection in double precision: capped at the column's largest value,
// otherwise truncated toward zero (held at the smallest value, so that no
// value leaves the column's range).
int32_t Truncate(double t) {
  // Casting a double outside the int32_t range is undefined, so both limits are tested before the
  // cast.
  if (t > kLargest) return std::numeric_limits<int32_t>::max();
  if (t < kSmallest) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(t);
}

int32_t Projection(double amount, int32_t interval, int32_t faster, int32_t slower) {
  // The divisor is the net movement per interval and is above zero here: 35 messages, interval 100
  // and 10 against 0 give 35 * 100 / 10 = 350.
  if (faster > slower) return Truncate(amount * interval / (static_cast<double>(faster) - slower));
  if (faster == 0 && slower == 0) return kNoActivity;
  if (faster == slower) return kBalanced;
  return kMovingAway;
}

int32_t RetriesUsed(int32_t count, int32_t left) {
  const int64_t used = int64_t{count} - left;
  return used > 0 ? Saturate32(used) : 0;
}

}  // namespace

int32_t Saturate32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

QueueProjections ProjectQueue(int32_t depth, int32_t maxDepth, int32_t interval, int32_t put, int32_t read) {
  if (interval == 0) return {kNoInterval, kNoInterval};
  QueueProjections projections;
  projections.timeToEmpty = depth == 0 ? 0 : Projection(depth, interval, read, put);
  // An empty queue needs no time to empty, whatever the rates. Filling uses the same formula with
  // put and read swapped, over the room left.
  projections.timeToFull =
      maxDepth <= depth ? 0 : Projection(static_cast<double>(maxDepth) - depth, interval, put, read);
  return projections;
}

int32_t PercentFull(int32_t depth, int32_t maxDepth) {
  if (maxDepth == 0) return 0;
  // 1234 of 5000 gives 246.8, stored as 246.
  return Truncate(depth * 1000.0 / maxDepth);
}

void FillPoolId(char* column, int16_t id) {
  std::memset(column, ' ', 4);
  if (id == -1) {
    std::memcpy(column, "n/a", 3);
    return;
  }
  // Identifiers run from 0 to 99; anything else shows its last two digits.
  const int value = id < 0 ? -id : id;
  column[0] = static_cast<char>('0' + value / 10 % 10);
  column[1] = static_cast<char>('0' + value % 10);
}

void FillIntervalText(char* column, int32_t hundredths) {
  char text[9];
  ZVX_IntervalTime(text, hundredths);
  FillString(column, text, 8, 8);
}

RetryFigures ChannelRetries(const ZVX_GetChannelStatistics_Data& record, const ZVX_ChanStats& entry) {
  RetryFigures figures;
  if (record.transportType == kNoRetryTransport) return figures;
  figures.shortRetries = RetriesUsed(record.shortRetryCount, entry.shortRetriesLeft);
  figures.longRetries = RetriesUsed(record.longRetryCount, entry.longRetriesLeft);
  // A timer below 1 counts as 1, so used retries still take time: 3 short retries at 60 give 180,
  // at 0 they give 3.
  const int64_t time = int64_t{figures.shortRetries} * std::max(record.shortTimer, 1) +
                       int64_t{figures.longRetries} * std::max(record.longTimer, 1);
  figures.retryTime = Saturate32(time);
  return figures;
}

}  // namespace zvx
