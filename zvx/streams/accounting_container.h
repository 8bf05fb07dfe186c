// The accounting records of the monitored queue manager between the reader
// that makes them and the retention check that drops them, and the rows of
// QMVXIACCT, QMQ_ACCT, QMVXIMDET and QMVXICDET made from them. Every caller
// holds the accounting lock of the holder (ZVX_ManagerStreams).
#pragma once

#include <cstdint>

#include "zvx/streams/as_records.h"

class zvx_qmvxiacct_base;
class zvx_qmq_acct_base;
class zvx_qmvximdet_base;
class zvx_qmvxicdet_base;

namespace zvx {

class AGFVXIAccounting;
class AGFQueueAccounting;

// Read kinds: the newest record, the newest recent records, every record once.
enum : int { kReadCurrent = 0, kReadRecent = 1, kReadHistory = 2 };
inline constexpr unsigned kDefaultRecentSamples = 5;

class AGFAccountingContainer : public CMMemoryManager {
 public:
  AGFAccountingContainer() = default;
  AGFAccountingContainer(const AGFAccountingContainer&) = delete;
  AGFAccountingContainer& operator=(const AGFAccountingContainer&) = delete;

  void setRecentSample(unsigned n) { recentSample = n; }
  unsigned RecentSample() const { return recentSample; }
  // The container owns a non-null record from then on.
  void appendVXIAccounting(AGFVXIAccounting* record);
  void appendQueueAccounting(AGFQueueAccounting* record);

  // 0 for a read kind other than 0, 1 or 2 (no rows); else 1.
  int GetVXIAccounting(zvx_qmvxiacct_base& agent, zvx_qmvxiacct_data_t& row, int kind, const char* applName);
  int GetQueueAccounting(zvx_qmq_acct_base& agent, zvx_qmq_acct_data_t& row, int kind, const char* applName,
                         const char* queueName);
  int GetVXIDetail(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle, int history);
  int GetVXIDetail(zvx_qmvxicdet_base& agent, zvx_qmvxicdet_data_t& row, int sampleHandle, int history);
  int GetQueueDetail(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle, int history);
  void CheckOverdue();

  const AGFASBaseList& VXIRecords() const { return vxiList; }
  const AGFASBaseList& QueueRecords() const { return queueList; }

 private:
  unsigned recentSample = kDefaultRecentSamples;
  int32_t vxiHistory = 0;
  int32_t queueHistory = 0;
  int32_t messageHistory = 0;
  int32_t callHistory = 0;
  AGFASBaseList vxiList;
  AGFASBaseList queueList;
};

}  // namespace zvx
