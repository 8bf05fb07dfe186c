// StatisticsSubCollector: what the accounting (slot 6) and publish/subscribe
// statistics (slot 7) sub-collectors share. Both listen to the broker's
// publications from initialize to cleanup, take their broker's parameters
// and the hold time at start-up, work under a data lock of their own, trim
// their samples on full cycles, and count the historical requests on their
// tables, turning history off a while after the last one is withdrawn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zbn/broker/broker_collector.h"

namespace zbn {

struct BrokerParmData;

// Calls f with the row as the record of its kind, the record types given in
// row-kind order from 0; other kinds write nothing.
template <typename... Rows, typename F>
void castByRowKind(void* row, int rowKind, F f) {
  int kind = 0;
  ((kind++ == rowKind ? f(static_cast<Rows*>(row)) : void()), ...);
}

// The next member from a position iterator (next position + 1, 0 = not
// started) that passes; at the end the iterator is 0 again and the result null.
template <typename T, typename Passes>
T* nextMember(const std::vector<std::unique_ptr<T>>& members, int32_t* iterator, Passes passes) {
  while (static_cast<size_t>(*iterator - 1) < members.size()) {
    T* member = members[static_cast<size_t>(*iterator - 1)].get();
    ++*iterator;
    if (passes(*member)) return member;
  }
  *iterator = 0;
  return nullptr;
}

// The data lock and history flag of the broker collector that one kind of
// statistics uses.
struct StatisticsChannel {
  int (ZBN_Broker_Collector::*getLock)();
  void (ZBN_Broker_Collector::*releaseLock)();
  void (ZBN_Broker_Collector::*setHistoryFlag)(int);
  int (ZBN_Broker_Collector::*isHistoryOn)() const;
};

class StatisticsSubCollector : public ZBN_Broker_Sub_Collector, public ZBN_Broker_EventsListener {
 public:
  int initialize() override;
  int processCycle() override;
  int cleanup() override;

  void setHistoryRecording(int on, int seconds);
  int getRecordingHistoryCounter() const { return recordingHistoryCounter_; }

 protected:
  // className names the sub-collector in the lock-failure message; unit is
  // the first part of that message's keys.
  StatisticsSubCollector(ZBN_Broker_Collector* collector, const char* className, const char* unit,
                         const StatisticsChannel& channel);

  // Whole seconds of the platform clock; tests replace it.
  virtual unsigned currentSeconds() const;
  // Takes the settings of this kind of statistics from the broker's parameters.
  virtual void takeBrokerParms(const BrokerParmData& broker) = 0;
  // Trims the samples on a full cycle, under the lock.
  virtual void cleanUpSamples(unsigned now) = 0;
  // Under the lock: after a history request was counted, and after history
  // was turned off because its wait had passed.
  virtual void historyRequestCounted() {}
  virtual void historyTurnedOff() {}

  bool isHistoryOn() const { return (getCollector()->*channel_.isHistoryOn)() != 0; }

  // Runs work under the data lock; a lock that cannot be had is logged with
  // the key unit.number and the work is not done.
  template <typename Work>
  void underLock(const char* number, Work work) {
    ZBN_Broker_Collector* collector = getCollector();
    const int held = (collector->*channel_.getLock)();
    if (held != 0) {
      logLockFailure(number, held);
      return;
    }
    work();
    (collector->*channel_.releaseLock)();
  }

  int32_t holdTimeForQuery_ = 180;
  int32_t recordingHistoryCounter_ = 0;

 private:
  void setHistoryFlag(int on);
  void logLockFailure(const char* number, int result) const;

  const char* className_;
  std::string unit_;
  StatisticsChannel channel_;
  uint32_t turnOffWaitTime_ = 0;
};

}  // namespace zbn
