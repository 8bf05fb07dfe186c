// ZBN_MFlow_Statistics: sub-collector 4 of a broker collector. Once per full
// cycle it reads the broker's shared statistics area into the current
// snapshot and keeps the snapshots that the statistics rows compare: the
// previous one (the cycle before), and while historical collection is on the
// baseline of the historical interval, its end and, after a reset inside the
// interval, the last counts before the reset. It notices statistics resets
// and serves the take-action statistics commands and per-user statistics.
// When the broker replaces its segment, the next full cycle drops the
// snapshots of the old one and attaches the new one.
//
// Ownership: every snapshot is created and deleted here. Several roles may
// name one snapshot; a snapshot is deleted once no role names it, never
// while one does and never twice.
#pragma once

#include <atomic>
#include <cstdint>

#include "rw/hashtab.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/mutex.h"
#include "zbn/model/zbncbrkr.h"
#include "zbn_zbntstbr_data.h"
#include "zbn_zbntsteg_data.h"
#include "zbn_zbntstfn_data.h"
#include "zbn_zbntstmf_data.h"
#include "zbn_zbntstsf_data.h"

namespace zbn {

class UserStatistics;

class ZBN_MFlow_Statistics : public ZBN_Broker_Sub_Collector, public ZBN_Broker_EventsListener {
 public:
  static constexpr unsigned kGracePeriod = 300;
  static constexpr unsigned kStaggerSeconds = 60;

  explicit ZBN_MFlow_Statistics(ZBN_Broker_Collector* collector);
  ~ZBN_MFlow_Statistics() override;

  int initialize() override;
  int processCycle() override;
  int cleanup() override;
  // The stop: a reset waiting for the segment's or a record's lock gives up
  // within a slice of its wait (answered as a lock not had), and so does
  // every later one.
  void stopWaiting() override { resetAbandoned_.store(1); }
  void processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage* eventXml, ZBN_VX_Message* message,
                    int retained) override;

  // For the statistics rows.
  void setHistoryCycle(int seconds);
  virtual int determineStatObjects(int history, const char* userId, ZBN_Broker** current, ZBN_Broker** previous,
                                   unsigned* interval, unsigned* sampleTime);
  ZBN_VXSI_Resource_Set_Iterator* getExecGroupIterator(ZBN_Broker* snapshot);
  ZBN_VXSI_Resource_Set_Iterator* getMsgFlowIterator(ZBN_Execution_Group* group, const char* groupFilter);
  ZBN_Sub_Flow_Set_Iterator* getSubFlowIterator(ZBN_Message_Flow* flow, const char* flowFilter);
  ZBN_VXSI_Resource_Set_Iterator* getFlowNodeIterator(ZBN_Message_Flow* flow, const char* flowFilter);
  void dumpStatistics(ZBN_VXSI_Resource* resource, ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other, int current);
  void dumpStatistics(ZBN_Sub_Flow* subFlow, ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other, int current);
  ZBN_Mutex& getStatLock() { return statLock; }

  // The statistics rows: 1 when the row holds one complete row, 0 when no
  // row was produced (no snapshot, or the walk has ended). The walks keep
  // their iterators and positions in the caller's zeroed cursors.
  int getBrokerStats(zbn_zbntstbr_data_t* row, int history, const char* userId);
  int getExecGroupStats(zbn_zbntsteg_data_t* row, brokerDataHandle* cursor, int history, const char* userId);
  int getMsgFlowStats(zbn_zbntstmf_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position,
                      int history, const char* userId, const char* groupFilter);
  int getSubFlowStats(zbn_zbntstsf_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position,
                      int history, const char* userId, const char* groupFilter, const char* flowFilter);
  int getFlowNodeStats(zbn_zbntstfn_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position,
                       int history, const char* userId, const char* groupFilter, const char* flowFilter,
                       const char* subFlowFilter);

  // Take action.
  int resetStatistics();
  int createUserStatistics(const char* userId, int maxInactivityMinutes);
  int sampleUserStatistics(const char* userId);
  int destroyUserStatistics(const char* userId);

  // Whether the snapshot just built can use the broker's shared statistics;
  // one that cannot is logged (ZBNA122E with the key) at every attempt, cycle,
  // user sample or reset alike. True when usable.
  bool snapshotUsable(ZBN_Broker* snapshot, const char* key);

  // Completes a snapshot with the execution groups' process data and the
  // flows' sub-flows.
  void setAgentOnlyInfo(ZBN_Broker* snapshot);
  UserStatistics* findUserStatistics(const char* userId);

  // The roles, for tests and traces.
  ZBN_Broker* getCurrentStats() const { return currentStats; }
  ZBN_Broker* getPreviousStats() const { return previousStats; }
  ZBN_Broker* getHistoricalStats() const { return historicalStats; }
  ZBN_Broker* getCurrentForHistoryStats() const { return currentForHistoryStats; }
  ZBN_Broker* getResetHistoryStats() const { return resetHistoryStats; }
  int getHistoryCycle() const { return historyCycle.load(); }
  int getStatus() const { return status; }
  size_t userStatisticsCount() const { return userStatistics.entries(); }

  // Makes the sub-collector of slot 4.
  static ZBN_Broker_Sub_Collector* create(ZBN_Broker_Collector* collector);

 protected:
  // The snapshot whose figures historical rows add to the current ones.
  virtual ZBN_Broker* getResetHistorySnapshot() { return resetHistoryStats; }

 private:
  int historyRotationHolds();
  void setNewCurrentBroker();
  void moveRoles();
  void readCurrent();
  void checkReset();
  void brokerWentInactive();
  void cleanUserStatistics();
  // Deletes every snapshot of before that no role names any more.
  void deleteUnnamed(ZBN_Broker* const (&before)[5]);
  void dropAll();
  bool named(const ZBN_Broker* snapshot) const;
  // Non-zero when a snapshot reads a segment that is no longer the broker's
  // (ZBN_Shared_Memory::kSegmentReplaced or kSegmentGone).
  int segmentReplaced() const;
  static void zero(ZBN_Broker* snapshot);
  const char* brokerName();

  int32_t status = 0;
  int32_t brokerAreaSet = 0;
  int32_t brokerActive = 0;
  std::atomic<int32_t> brokerAreaEmpty{0};
  std::atomic<int> resetAbandoned_{0};
  std::atomic<int32_t> emptyAreaGrace{1};
  int32_t cycleStaggered = 0;
  std::atomic<uint32_t> activationTime;
  std::atomic<int32_t> historyCycle{0};
  std::atomic<uint32_t> lastHistoryTime;
  uint32_t lastStatsResetTime = 0;
  uint32_t sampleDateTime = 0;
  uint32_t previousSampleDateTime = 0;
  uint32_t historicalSampleDateTime = 0;
  ZBN_Mutex statLock;
  ZBN_Resource_ID brokerId;
  ZBN_Broker* currentStats = nullptr;
  ZBN_Broker* previousStats = nullptr;
  ZBN_Broker* historicalStats = nullptr;
  ZBN_Broker* currentForHistoryStats = nullptr;
  ZBN_Broker* resetHistoryStats = nullptr;
  RWHashTable userStatistics;
};

}  // namespace zbn
