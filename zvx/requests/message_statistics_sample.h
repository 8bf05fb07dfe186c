// The message statistics of one queue, or of one group of messages on it, at
// one collection time: counts, delays, ages (hundredths of a second) and the
// largest size, accumulated message by message. A collectable: the engine's
// hash table finds the sample of a group by hash and equality.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rw/collect.h"
#include "rw/cstring.h"
#include "rw/rwtime.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

// How the messages of a queue are grouped into samples.
enum QMMSG_STAT_Groupmech : int32_t {
  kGroupNone = 0,
  kGroupByCorrelId = 1,
  kGroupByPutApplName = 2,
  kGroupByGroupId = 3,
};

class ZVX_MessageStatisticsSample : public CMMemoryManager, public RWCollectable {
  RWDECLARE_COLLECTABLE(ZVX_MessageStatisticsSample)

 public:
  ZVX_MessageStatisticsSample();
  ZVX_MessageStatisticsSample(const char* qmgrName, const char* queueName, const char* groupId, int grouping,
                              int latency, RWTime sampleTime);
  ZVX_MessageStatisticsSample(const ZVX_MessageStatisticsSample& other) = default;
  ZVX_MessageStatisticsSample& operator=(const ZVX_MessageStatisticsSample& other) = default;
  ~ZVX_MessageStatisticsSample() override = default;

  // One message of the given age (hundredths of a second) and priority.
  void updateStatistics(double age, int priority);
  void updateMaxMessageSize(int size) { maxMessageSize_ = size; }

  void setQueueManager(const char* name) { queueManager_ = name != nullptr ? name : ""; }
  void setQueueName(const char* name) { queueName_ = name != nullptr ? name : ""; }
  // A terminated identifier ends at its first zero byte.
  void setGroupIdentifier(const char* id) { groupIdentifier_ = id != nullptr ? id : ""; }
  // An identifier of bytes, zero bytes inside it kept.
  void setGroupIdentifier(const char* id, size_t length) { groupIdentifier_ = RWCString(id, length); }
  void setLatency(int latency) { latency_ = latency; }
  void setGroupingMechanism(int grouping) { grouping_ = grouping; }
  void setSampleTime(const RWTime* time) { sampleTime_ = *time; }

  int getLatency() const { return latency_; }
  int getGroupingMechanism() const { return grouping_; }
  const RWTime& getSampleDateTime() const { return sampleTime_; }
  int getTotalMessages() const { return totalMessages_; }
  int getDelayedMessages() const { return delayedMessages_; }
  // The count of one priority, 0 to 9 (0 for any other).
  int getPriorityMessages(int priority) const;
  int getPriority0Messages() const { return priorityMessages_[0]; }
  int getPriority1Messages() const { return priorityMessages_[1]; }
  int getPriority2Messages() const { return priorityMessages_[2]; }
  int getPriority3Messages() const { return priorityMessages_[3]; }
  int getPriority4Messages() const { return priorityMessages_[4]; }
  int getPriority5Messages() const { return priorityMessages_[5]; }
  int getPriority6Messages() const { return priorityMessages_[6]; }
  int getPriority7Messages() const { return priorityMessages_[7]; }
  int getPriority8Messages() const { return priorityMessages_[8]; }
  int getPriority9Messages() const { return priorityMessages_[9]; }
  int getHighestPriority() const { return highestPriority_; }
  double getNewestMessageSeconds() const { return newestAge_; }
  double getOldestMessageSeconds() const { return oldestAge_; }
  double getTotalMessageSeconds() const { return totalAge_; }
  double getHighPriorityMessageSeconds() const { return highPriorityAge_; }
  int getMaxMessageSize() const { return maxMessageSize_; }
  const char* getQueueName() const { return queueName_.data(); }
  const RWCString& getGroupIdentifier() const { return groupIdentifier_; }

  // Fixed-width copies for table rows: len blanks, then the string over them; no terminator.
  void getQueueManager(char* dst, int len) const { copyString(dst, len, queueManager_); }
  void getQueueName(char* dst, int len) const { copyString(dst, len, queueName_); }
  void getGroupIdentifier(char* dst, int len) const { copyString(dst, len, groupIdentifier_); }

  bool operator==(const ZVX_MessageStatisticsSample& other) const;
  bool isEqual(const RWCollectable* other) const override;
  // From the group identifier's bytes only (big-endian first and last four).
  unsigned hash() const override;

 private:
  static void copyString(char* dst, int len, const RWCString& text);

  RWTime sampleTime_;
  RWCString queueManager_;
  RWCString queueName_;
  int32_t grouping_ = 0;
  int32_t latency_ = 0;
  RWCString groupIdentifier_;
  int32_t totalMessages_ = 0;
  int32_t delayedMessages_ = 0;
  int32_t priorityMessages_[10] = {};
  int32_t highestPriority_ = 0;
  double newestAge_ = 0;
  double oldestAge_ = 0;
  double totalAge_ = 0;
  double highPriorityAge_ = 0;
  int32_t maxMessageSize_ = 0;
};

// The class factory's creator: a new default sample.
RWCollectable* rwCreateZVX_MessageStatisticsSample();

}  // namespace zvx
