// ZBN_MFlow_Events: sub-collector 5 of a broker collector. Its own thread
// reads, every flow-event interval, the event records the monitoring nodes
// posted into the broker's shared events area, turns each into a ZBNTFLEV
// row, pushes it to the framework and keeps it in the collector's flow-event
// ring. As a broker-events listener it re-arms the attach attempts after the
// broker reported a configuration change or a status change of its own.
// cleanup wakes the thread out of its wait, so a stop never waits out the
// interval. When the broker replaces its segment, the thread reads what the
// old one holds and attaches the new one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/thread.h"
#include "zbn/model/zbncbrkr.h"
#include "zbn_zbntflev_data.h"

namespace zbn {

class ZBN_MFlow_Events : public ZBN_Broker_Sub_Collector, public ZBN_Thread, public ZBN_Broker_EventsListener {
 public:
  // How long an empty shared memory is tolerated silently (seconds).
  static constexpr unsigned kGracePeriod = 300;

  explicit ZBN_MFlow_Events(ZBN_Broker_Collector* collector);
  ~ZBN_MFlow_Events() override;

  int initialize() override;
  int processCycle() override { return 0; }
  int cleanup() override;
  void run() override;
  void processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage* eventXml, ZBN_VX_Message* message,
                    int retained) override;

  // Signals the records of one read in event-time order.
  void processEventSample(ZBN_Ordered_Record_Set* set, zbn_zbntflev_data_t* row);
  // Fills the row from one record, pushes it and keeps it in the ring.
  void signalEvent(ZBN_EVIR* record, zbn_zbntflev_data_t* row);

  int getConstructionStatus() const { return status; }
  int isAttached() const { return attached.load(); }
  int hasGivenUp() const { return gaveUp.load(); }
  int isInGracePeriod() const { return inGracePeriod.load(); }

  // Makes the sub-collector of slot 5.
  static ZBN_Broker_Sub_Collector* create(ZBN_Broker_Collector* collector);

 protected:
  // The reading step of one pass: attach when needed, then read the new
  // events through the view.
  virtual void readPass(unsigned long now, zbn_zbntflev_data_t* row);

 private:
  void attach(unsigned long now);
  void dropView();
  // Reads the new events through the view and signals them.
  void readEvents(zbn_zbntflev_data_t* row);

  int32_t status = 0;
  std::atomic<int32_t> stopRequested{0};
  std::atomic<int32_t> attached{0};
  std::atomic<int32_t> gaveUp{0};
  std::atomic<int32_t> inGracePeriod{1};
  std::atomic<unsigned long> graceStart;
  ZBN_Resource_ID brokerResource;
  ZBN_Broker* brokerView = nullptr;
  // Start and clean-up are ordered so that the thread never starts after the
  // clean-up and the destructor waits only for a thread that was started.
  std::mutex startMutex_;
  bool started_ = false;
  bool cleanedUp_ = false;
};

}  // namespace zbn
