// ZBN_MFlow_Accounting: sub-collector 6 of a broker collector. It keeps the
// broker's message-flow accounting publications as samples under their
// execution group and message flow, trims them on every full cycle while
// on-demand and historical readers still need them, counts the historical
// requests on the accounting tables, and hands the samples out row by row
// to the table collectors of ZBNTASMF, ZBNTASTH, ZBNTASND and ZBNTASTR.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "zbn/broker/broker_collector.h"
#include "zbn/broker/statistics_sub_collector.h"
#include "zbn/broker/flow_accounting_samples.h"

namespace zbn {

// The cursor of one request. The caller zeroes it before the first call and
// hands it back unchanged; after the call that returns 0 it is zero again.
// The group and flow iterators are positions (next position + 1, 0 = not
// started), so a pass that is given up leaves nothing to free.
struct accountingDataHandle {
  int32_t egroupIterator;
  class AccountingExecutionGroup* egroup;
  int32_t mflowIterator;
  class AccountingMessageFlow* mflow;
  const MessageFlowSample* flowSample;
  const NodeSample* nodeSample;
  int16_t sampleList;  // 0 flow not started, 1 snapshots, 2 archives
  int16_t samplesVisited;
  int16_t sampleIndex;
  int16_t threadIndex;
  int16_t nodeIndex;
  int16_t terminalIndex;
};

// What one request asks of the walk.
struct AccountingQuery {
  int rowKind;
  int recordType;  // 0 both lists, 1 snapshots, other values archives
  int queryType;   // 0 newest, 2 history, other values every sample
  int onDemand;
  int historyType;  // 1 all, 2 snapshots, 3 archives, other values none
  const char* nodeFilter;
  const char* terminalFilter;
  int threadFilter;
  unsigned long sampleHandle;
  unsigned now;
};

// Most samples one list keeps, whatever holds them: a cursor addresses at
// most 32,767 positions.
inline constexpr size_t kMaxAccountingSamples = 10000;

class AccountingMessageFlow {
 public:
  static constexpr int kClassId = 32743;
  explicit AccountingMessageFlow(const char* name);
  int isA() const { return kClassId; }
  const char* getName() const { return name_; }
  // Orders by name byte by byte; the empty name first.
  int compareTo(const AccountingMessageFlow& other) const;

  void postSample(ZBN_XML_ReplyMessage* document, unsigned handle, ZBN_Broker_Collector* collector);
  void cleanUpSamples(int retainSnapshots, int retainArchives, int holdTime, int historyType, int historyReaders,
                      unsigned now);
  int getAccountingData(void* row, accountingDataHandle* cursor, const AccountingQuery& query);
  void setDataInRow(void* row, int rowKind) const;

  const std::deque<std::unique_ptr<MessageFlowSample>>& snapshots() const { return snapshots_; }
  const std::deque<std::unique_ptr<MessageFlowSample>>& archives() const { return archives_; }

 private:
  const MessageFlowSample* nextSample(accountingDataHandle* cursor, const AccountingQuery& query) const;

  char name_[257] = {};
  std::deque<std::unique_ptr<MessageFlowSample>> snapshots_;  // newest first
  std::deque<std::unique_ptr<MessageFlowSample>> archives_;   // newest first
};

class AccountingExecutionGroup {
 public:
  static constexpr int kClassId = 32744;
  AccountingExecutionGroup() : AccountingExecutionGroup("", 0) {}
  AccountingExecutionGroup(const char* name, unsigned handleStart);
  int isA() const { return kClassId; }
  const char* getName() const { return name_; }
  const char* getUUID() const { return uuid_; }
  int compareTo(const AccountingExecutionGroup& other) const;
  unsigned getNextSampleHandle() { return nextSampleHandle_++; }

  void postSample(ZBN_XML_ReplyMessage* document, ZBN_Broker_Collector* collector);
  AccountingMessageFlow* findMflow(const char* name) const;
  void cleanUpSamples(int retainSnapshots, int retainArchives, int holdTime, int historyType, int historyReaders,
                      unsigned now);
  int getAccountingData(void* row, accountingDataHandle* cursor, const AccountingQuery& query,
                        const char* mflowFilter);
  void setDataInRow(void* row, int rowKind) const;
  const std::vector<std::unique_ptr<AccountingMessageFlow>>& mflows() const { return mflows_; }

 private:
  char name_[257] = {};
  char uuid_[37] = {};
  std::vector<std::unique_ptr<AccountingMessageFlow>> mflows_;  // in name order
  unsigned sampleHandleStart_;
  unsigned nextSampleHandle_;
};

class ZBN_MFlow_Accounting : public StatisticsSubCollector {
 public:
  explicit ZBN_MFlow_Accounting(ZBN_Broker_Collector* collector);
  ~ZBN_MFlow_Accounting() override;
  // The factory of slot 6.
  static ZBN_Broker_Sub_Collector* create(ZBN_Broker_Collector* collector);

  int initialize() override;
  void processEvent(zbn_zbntbrev_data_t* event, ZBN_XML_ReplyMessage* document, ZBN_VX_Message* message,
                    int retained) override;

  void postSample(ZBN_XML_ReplyMessage* document);
  AccountingExecutionGroup* findEgroup(const char* name) const;
  int getAccountingData(void* row, int rowKind, accountingDataHandle* cursor, int recordType, int queryType,
                        int onDemand, char* egroupFilter, char* mflowFilter, char* nodeFilter, char* terminalFilter,
                        int threadFilter, unsigned long sampleHandle);
  void setDataInRow(void* row, int rowKind) const;

  unsigned getSampleHandleStart() const { return sampleHandleStart_; }
  const char* getBrokerUUID() const { return brokerUUID_; }
  const std::vector<std::unique_ptr<AccountingExecutionGroup>>& egroups() const { return egroups_; }

 protected:
  int32_t histAccountingType_ = 3;
  int32_t retainRecentSnapshots_ = 15;
  int32_t retainRecentArchives_ = 5;

 private:
  void takeBrokerParms(const BrokerParmData& broker) override;
  void cleanUpSamples(unsigned now) override;
  void historyRequestCounted() override;
  void historyTurnedOff() override;

  int32_t maxRecordingHistoryCounter_ = 0;
  uint32_t sampleHandleStart_ = 0;
  std::vector<std::unique_ptr<AccountingExecutionGroup>> egroups_;  // in name order
  char brokerUUID_[37] = {};
};

}  // namespace zbn
