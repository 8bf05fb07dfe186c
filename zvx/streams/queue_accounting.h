// One queue accounting message (PCF command 168): for one application
// connection and one accounting interval, one group per queue it used; and
// their rows of QMQ_ACCT and QMVXIMDET.
#pragma once

#include <cstdint>
#include <vector>

#include "zvx/streams/vxi_accounting.h"

class zvx_qmq_acct_base;

namespace zvx {

struct MessageCounters;

// The data of one queue within one queue accounting message.
class AGFQueueAccountingGroupInfo : public AGFASInfoBase {
 public:
  AGFQueueAccountingGroupInfo(int index, int sampleHandle);
  ~AGFQueueAccountingGroupInfo() override = default;

  // Fills the group from the group parameter the cursor stands on (the cursor is not moved).
  int parseGroupPCF(PCFMessageIterator& group);
  int SampleHandle() const { return sampleHandle; }
  int matchQName(const char* name) const;
  int GetData(zvx_qmq_acct_data_t& row, int interval);
  int GetMessageDetailData(zvx_qmvximdet_data_t& row, int metric, int interval);
  void Print() const;
  // The group's message counters under the names of the shared code.
  MessageCounters messageCounters();

  int32_t index;
  int32_t sampleHandle;
  char queueName[49];
  char createDate[13];
  char createTime[9];
  int32_t qType = -1;
  int32_t qDefinitionType = -1;
  int32_t openCount = -1;
  char openDate[13];
  char openTime[9];
  int32_t closeCount = -1;
  char closeDate[13];
  char closeTime[9];
  int32_t putCount[kPersistences] = {};
  int32_t putFailCount = -1;
  int32_t put1Count[kPersistences] = {};
  int32_t put1FailCount = -1;
  int64_t putBytes[kPersistences] = {};
  int32_t putMinBytes[kPersistences] = {};
  int32_t putMaxBytes[kPersistences] = {};
  int32_t getCount[kPersistences] = {};
  int32_t getFailCount = -1;
  int64_t getBytes[kPersistences] = {};
  int32_t getMinBytes[kPersistences] = {};
  int32_t getMaxBytes[kPersistences] = {};
  int32_t browseCount[kPersistences] = {};
  int32_t browseFailCount = -1;
  int64_t browseBytes[kPersistences] = {};
  int32_t browseMinBytes[kPersistences] = {};
  int32_t browseMaxBytes[kPersistences] = {};
  int32_t generatedMsgCount = -1;
  int32_t timeOnQMin[kPersistences] = {};
  int32_t timeOnQAvg[kPersistences] = {};
  int32_t timeOnQMax[kPersistences] = {};
};

class AGFQueueAccounting : public AGFAccountStatisticsBase, public AccountingConnection {
 public:
  AGFQueueAccounting();
  ~AGFQueueAccounting() override;

  void Print() override;
  using AGFAccountStatisticsBase::parsePCF;
  void init();
  int parsePCF(PCFMessage* message);
  int matchApplName(const char* name) const { return AccountingConnection::matchApplName(name); }

  int GetData(zvx_qmq_acct_base& agent, zvx_qmq_acct_data_t& row, const char* queueName, int history);
  int GetMessageDetailData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, AGFQueueAccountingGroupInfo* group);
  int GetMessageData(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle, int history);

  int32_t objectCount = 0;
  std::vector<AGFQueueAccountingGroupInfo*> groups;
};

}  // namespace zvx
