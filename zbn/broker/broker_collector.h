// ZBN_Broker_Collector: the collector thread of one monitored broker. It
// drives eight sub-collector slots in a fixed order (initialize, a cycle on
// every wake-up, cleanup), owns the broker's event rings and five data locks,
// and is the one object through which the table collectors, take-action
// commands and the sub-collectors reach the broker's names, UUID, XML
// element, activity and dispatcher. A slot whose sub-collector is not built
// stays empty: it is passed over, and its forwarders answer as without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "zbn/broker/broker_data_handle.h"
#include "zbn/broker/defined_objects.h"
#include "zbn_zbntbrkr_data.h"
#include "zbn_zbntdfeg_data.h"
#include "zbn_zbntdffn_data.h"
#include "zbn_zbntdfmf_data.h"
#include "zbn_zbntdfna_data.h"
#include "zbn_zbntdsea_data.h"
#include "zbn_zbntdsen_data.h"
#include "zbn_zbntdser_data.h"
#include "zbn_zbntdses_data.h"
#include "zbn_zbntstbr_data.h"
#include "zbn_zbntsteg_data.h"
#include "zbn_zbntstfn_data.h"
#include "zbn_zbntstmf_data.h"
#include "zbn_zbntstsf_data.h"

#include "zbn/broker/event_ring.h"
#include "zbn/runtime/periodic_collector.h"
#include "zbn/runtime/rw_lock.h"
#include "zbn_zbntbrev_data.h"
#include "zbn_zbntflev_data.h"

namespace zbn {

class ZBN_Broker_Collector;
class ZBN_Broker_Events;
class ZBN_Qmgr_Dispatcher;
class ZBN_XML_ReplyMessage;
class ZBN_VX_Message;
struct DiscoveredBrokerCopy;
class ZBN_MFlow_Statistics;
struct accountingDataHandle;
struct pubsubstatDataHandle;

// One sub-collector: each operation returns 0 to go on.
class ZBN_Broker_Sub_Collector {
 public:
  explicit ZBN_Broker_Sub_Collector(ZBN_Broker_Collector* collector) : collector_(collector) {}
  virtual ~ZBN_Broker_Sub_Collector() = default;
  virtual int initialize() { return 0; }
  virtual int processCycle() { return 0; }
  virtual int cleanup() { return 0; }
  // The collector is ending: wakes every thread that waits on this
  // sub-collector for the broker (a take-action command, a table sample
  // waiting for a refresh) and makes later waits return at once. Called from
  // the stopping thread, before the collector's own thread has ended.
  virtual void stopWaiting() {}
  ZBN_Broker_Collector* getCollector() const { return collector_; }

 private:
  ZBN_Broker_Collector* collector_;
};

// Receives every broker publication turned into an event row.
class ZBN_Broker_EventsListener {
 public:
  virtual ~ZBN_Broker_EventsListener() = default;
  virtual void processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage* eventXml, ZBN_VX_Message* message,
                            int retained) = 0;
};

class ZBN_Broker_Collector : public ZBN_Collector {
 public:
  static constexpr int kSlots = 8;
  static constexpr int kNameWidth = 256;
  static constexpr int kUuidLength = 36;
  // Makes the sub-collector of one slot; null leaves the slot empty.
  using SubCollectorFactory = ZBN_Broker_Sub_Collector* (*)(ZBN_Broker_Collector*);
  // The factory of each slot, in slot order (0 actions, 1 events, 2 flow
  // definitions, 3 publish/subscribe definitions, 4 flow statistics, 5 flow
  // events, 6 accounting, 7 publish/subscribe statistics); each sub-collector
  // sets its own. Read when a collector initialises.
  static SubCollectorFactory& slotFactory(int slot);

  ZBN_Broker_Collector(char* brokerName, char* brokerNameNative, int componentType, ZBN_Qmgr_Dispatcher* dispatcher,
                       int flowEventInterval, int statisticInterval, int retainBrokerEvents, int retainFlowEvents);
  ~ZBN_Broker_Collector() override;

  char* getNodeType() override;
  char* getCollectorName() override { return brokerName_; }
  char* getCollectorNameNative() override { return brokerNameNative_; }
  int getCollectorStatus() override { return collectorStatus_; }
  void takeAction(QnagfAutomationCapsule* capsule, int direct, char* user) override;
  int initCollector() override;
  int runCycle() override;
  int cleanupCollector() override;
  // Every sub-collector's stopWaiting; sub-collectors made later stop waiting as they are made.
  void stopWaiting() override;

  // Broker state.
  int isBrokerActive();
  int isBrokerActiveWithoutUpdate() const { return brokerActive_.load(); }
  const char* getBrokerXMLElement();

  // History switches.
  void setStatsHistoryOn();
  int isStatsHistoryOn() const { return statsHistoryOn_.load(); }
  void setStatsHistoryCycle(int cycle);
  void setAccountingHistoryFlag(int on) { accountingHistoryOn_ = on; }
  int isAccountingHistoryOn() const { return accountingHistoryOn_.load(); }
  void setPubSubStatHistoryFlag(int on) { pubSubStatHistoryOn_ = on; }
  int isPubSubStatHistoryOn() const { return pubSubStatHistoryOn_.load(); }

  // Locks of the three data families: collection exclusive, access shared.
  int getDataCollectionLock() { return dataLock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT); }
  void releaseDataCollectionLock() { dataLock_.release(ZBN_LOCK_EXCLUSIVE); }
  int getDataAccessLock() { return dataLock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT); }
  void releaseDataAccessLock() { dataLock_.release(ZBN_LOCK_SHARED); }
  int getAccountingDataCollectionLock() { return accountingDataLock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT); }
  void releaseAccountingDataCollectionLock() { accountingDataLock_.release(ZBN_LOCK_EXCLUSIVE); }
  int getAccountingDataAccessLock() { return accountingDataLock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT); }
  void releaseAccountingDataAccessLock() { accountingDataLock_.release(ZBN_LOCK_SHARED); }
  int getPubSubStatDataCollectionLock() { return pubSubStatDataLock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT); }
  void releasePubSubStatDataCollectionLock() { pubSubStatDataLock_.release(ZBN_LOCK_EXCLUSIVE); }
  int getPubSubStatDataAccessLock() { return pubSubStatDataLock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT); }
  void releasePubSubStatDataAccessLock() { pubSubStatDataLock_.release(ZBN_LOCK_SHARED); }

  // Getters.
  char* getBrokerName() { return brokerName_; }
  char* getBrokerNameNative() { return brokerNameNative_; }
  char* getBrokerNamePadded() { return brokerNamePadded_; }
  char* getBrokerNameNativePadded() { return brokerNameNativePadded_; }
  // Empty until known; once set, never changes.
  const char* getBrokerUUID() const;
  const char* getBrokerUUIDNative() const;
  ZBN_Qmgr_Dispatcher* getQmgrDispatcher() const { return qmgrDispatcher_; }
  int getFlevInterval() const { return flowEventInterval_; }
  ZBN_Broker_Sub_Collector* getSlot(int slot) const;
  // The broker-events sub-collector of slot 1; null before initCollector made it.
  ZBN_Broker_Events* getBrokerEvents() const;
  // A listener registers with the broker-events sub-collector and withdraws
  // again; without that sub-collector both do nothing.
  void addEventsListener(ZBN_Broker_EventsListener* listener);
  void removeEventsListener(ZBN_Broker_EventsListener* listener);

  // Forwarders of the definitions sub-collectors: nothing happens without them.
  void refreshDefinitionData();
  void waitRefreshDefinitionData();
  void refreshDefinedBrokerData();
  void waitRefreshDefinedBrokerData();
  void refreshRetainedPubData();
  void waitRefreshRetainedPubData();
  // Forwarders of the statistics sub-collector: 611 without it.
  static constexpr int kNoStatistics = 611;
  int resetStatistics();
  int createUserStatistics(char* userId, int maxInactivityMinutes);
  int sampleUserStatistics(char* userId);
  int destroyUserStatistics(char* userId);
  // The flow-statistics sub-collector of slot 4; null without it.
  ZBN_MFlow_Statistics* getMFlowStatistics() const;
  // The statistics rows of slot 4; 0 (no row) without it.
  int getBrokerStats(zbn_zbntstbr_data_t* row, int history, char* userId);
  int getExecGroupStats(zbn_zbntsteg_data_t* row, brokerDataHandle* cursor, int history, char* userId);
  int getMsgFlowStats(zbn_zbntstmf_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position, int history,
                      char* userId, char* groupFilter);
  int getFlowNodeStats(zbn_zbntstfn_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position,
                       int history, char* userId, char* groupFilter, char* flowFilter, char* subFlowFilter);
  int getSubFlowStats(zbn_zbntstsf_data_t* row, brokerDataHandle* iterators, brokerDataHandle* position, int history,
                      char* userId, char* groupFilter, char* flowFilter);

  // The defined-object tree and its rows. The walking fillers give one row a
  // call (1) until the walk ends (0); the caller holds the data lock shared
  // from the first call to the last and keeps the row between calls.
  ZBN_Defined_Broker* getDefinedBroker() const { return definedBroker_.get(); }
  void getBrokerInfo(zbn_zbntbrkr_data_t* row);
  int getExecGroupInfo(zbn_zbntdfeg_data_t* row, brokerDataHandle* cursor);
  int getMsgFlowInfo(zbn_zbntdfmf_data_t* row, brokerDataHandle* cursor, char* execGroupName);
  int getMsgProcNodeInfo(zbn_zbntdffn_data_t* row, brokerDataHandle* cursor, char* execGroupName,
                         char* msgFlowName);
  int getNodeAttributeInfo(zbn_zbntdfna_data_t* row, brokerDataHandle* cursor, char* execGroupName,
                           char* msgFlowName, char* nodeLabel);
  void setTop2NodeAttributes(zbn_zbntdffn_data_t* row, ZBN_Defined_Node* node);
  static int getMsgFlowType(const char* label, const char* uuid);
  // The publish/subscribe walks: neighbours and their connections; topics
  // and their subscriptions, retained publications or access-control entries.
  int getNeighborInfo(zbn_zbntdsen_data_t* row, brokerDataHandle* cursor);
  int getSubscriptionInfo(zbn_zbntdses_data_t* row, brokerDataHandle* cursor);
  int getRetainedPubInfo(zbn_zbntdser_data_t* row, brokerDataHandle* cursor);
  int getACLEntryInfo(zbn_zbntdsea_data_t* row, brokerDataHandle* cursor);

  // Forwarders of the accounting (slot 6) and publish/subscribe statistics
  // (slot 7) sub-collectors: no rows and no change without them.
  int getAccountingData(void* row, int rowKind, accountingDataHandle* cursor, int recordType, int queryType,
                        int onDemand, char* egroupFilter, char* mflowFilter, char* nodeFilter, char* terminalFilter,
                        int threadFilter, unsigned long sampleHandle);
  void setAccountingHistoryRecording(int on, int seconds);
  int getPubSubStatData(void* row, int rowKind, pubsubstatDataHandle* cursor, int queryType, int onDemand,
                        char* egroupFilter, char* mcGroupFilter, char* topicFilter);
  void setPubSubStatHistoryRecording(int on, int seconds);

  // The event rings: keep a pushed row; read rows back oldest first.
  void setupRetainEvents();
  void addBrokerEvent(zbn_zbntbrev_data_t* row);
  int getNextBrokerEvent(zbn_zbntbrev_data_t* row, int* first, int* current);
  void addFlowEvent(zbn_zbntflev_data_t* row);
  int getNextFlowEvent(zbn_zbntflev_data_t* row, int* first, int* current);

 protected:
  // The XML layer, replaceable by tests; 1 when it is ready.
  virtual int initXMLParser();
  virtual void termXMLParser();
  // The broker's discovered state, copied under the self-discovery data lock;
  // false when self-discovery does not know the broker.
  struct DiscoveredState {
    int active = 0;
    std::string uuid, uuidNative;
  };
  virtual bool lookupBroker(DiscoveredState& state);
  // The broker's discovered record (without refreshing it) and the host's
  // names, copied under the self-discovery data lock; the statistics rows
  // read it too.
  friend class ZBN_MFlow_Statistics;
  virtual void copyDiscoveredBroker(DiscoveredBrokerCopy& copy);
  // The dispatcher's queue manager and whether it is connected.
  virtual const char* dispatcherQmgrName();
  virtual int dispatcherConnected();

 private:
  void destroySubCollectors();
  void checkLock(ZBN_Lock& lock, const char* key, const char* name);
  void publishUUID(const std::string& uuid, const std::string& uuidNative);

  int32_t collectorStatus_ = 0;
  char* brokerName_;
  char* brokerNameNative_;
  char brokerNamePadded_[kNameWidth + 1] = {};
  char brokerNameNativePadded_[kNameWidth + 1] = {};
  // Built once under elementMutex_, then published.
  std::mutex elementMutex_;
  std::string brokerXMLElementText_;
  std::atomic<const char*> brokerXMLElement_{nullptr};
  // Written once under elementMutex_, then published by uuidKnown_.
  char brokerUUID_[kUuidLength + 1] = {};
  char brokerUUIDNative_[kUuidLength + 1] = {};
  std::atomic<bool> uuidKnown_{false};
  std::atomic<int32_t> brokerActive_{1};
  std::atomic<int32_t> brokerActiveChecked_{0};
  std::atomic<int32_t> statsHistoryOn_{0};
  std::atomic<int32_t> accountingHistoryOn_{0};
  std::atomic<int32_t> pubSubStatHistoryOn_{0};
  int32_t flowEventInterval_;
  int32_t retainBrokerEvents_;
  int32_t retainFlowEvents_;
  ZBN_Lock brevRetainLock_;
  ZBN_Lock flevRetainLock_;
  ZBN_Lock dataLock_;
  ZBN_Lock accountingDataLock_;
  ZBN_Lock pubSubStatDataLock_;
  EventRing<zbn_zbntbrev_data_t> brokerEventRing_{brevRetainLock_};
  EventRing<zbn_zbntflev_data_t> flowEventRing_{flevRetainLock_};
  ZBN_Qmgr_Dispatcher* qmgrDispatcher_;
  // Written by the collector's thread under slotsMutex_, which a stop holds to reach them.
  std::mutex slotsMutex_;
  ZBN_Broker_Sub_Collector* subCollectors_[kSlots] = {};
  // The root of the broker's defined-object tree, guarded by dataLock_.
  std::unique_ptr<ZBN_Defined_Broker> definedBroker_ = std::make_unique<ZBN_Defined_Broker>();
};

}  // namespace zbn
