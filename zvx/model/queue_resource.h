// One monitored queue: its names, types, lookup key and the statistics counters
// that reset-queue-statistics replies and queue performance events add to.
#pragma once

#include <cstdint>

#include "rw/cstring.h"
#include "zvx/model/monitored_resource.h"

namespace zvx {

class QueueResource : public MonitoredResource {
 public:
  // A lookup probe: QueueResource("", 0, 0, "", "", nullptr, 0).
  QueueResource(const char* queueName, long queueType, long definitionType, const char* clusterName,
                const char* clusQmgrName, VXManagerResource* owner, int statisticsRequested);
  ~QueueResource() override;

  long ResourceSubtype() const override { return queueType_; }
  long ResourceDeftype() const override { return definitionType_; }
  // The queue name padded to 48, then cluster and cluster queue-manager names
  // padded to 48 each once either was set.
  const char* ResourceName() const override { return key_; }
  void InsertResourceId(PCFMessage& message) const override;
  long DeleteResourceCommand() const override { return -2000; }

  void SetQueueName(const char* name);
  void SetClusterName(const char* name);
  void SetClusQmgrName(const char* name);
  const char* GetQueueName() const { return queueName_; }
  const char* GetClusterName() const { return clusterName_; }
  const char* GetClusQmgrName() const { return clusQmgrName_; }

  int StatisticsRequested() const { return statisticsRequested_; }
  int32_t Get_msg_put() const { return messagesPut_; }
  int32_t Get_msg_read() const { return messagesGot_; }
  int32_t Get_hwm_q_depth() const { return highestDepth_; }
  void ResetQueueStatistics();
  // Adds parameters 37 and 38 and keeps the largest 36 when statistics are requested.
  void ApplyQueueStatistics(PCFMessage* message);

 private:
  char queueName_[49] = {};
  long queueType_;
  long definitionType_;
  char clusterName_[49] = {};
  char clusQmgrName_[49] = {};
  RWCString key_;
  int32_t statisticsRequested_ = 0;
  int32_t messagesPut_ = 0;
  int32_t messagesGot_ = 0;
  int32_t highestDepth_ = 0;
};

// Grows the key with blanks to keyLength, then places name blank-padded to
// width at offset. Shared by the queue and channel keys.
void PlaceKeyField(RWCString& key, size_t keyLength, size_t offset, size_t width, const char* name);
// Copies name into a field of capacity characters plus terminator, cut to fit.
void CopyName(char* field, size_t capacity, const char* name);

}  // namespace zvx
