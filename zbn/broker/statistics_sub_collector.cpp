/*
 * Counts the requests for history and lets the flag outlive the last one by a wait. Withdrawing
 * the last request sets a deadline, and the first full cycle past it clears the flag; a new
 * request in between cancels the deadline. Both paths go through underLock, so the counter and the
 * deadline change together.
 */
#include "zbn/broker/statistics_sub_collector.h"

#include "clock/clock.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/parameters.h"

namespace zbn {

StatisticsSubCollector::StatisticsSubCollector(ZBN_Broker_Collector* collector, const char* className,
                                               const char* unit, const StatisticsChannel& channel)
    : ZBN_Broker_Sub_Collector(collector), className_(className), unit_(unit), channel_(channel) {}

unsigned StatisticsSubCollector::currentSeconds() const {
  BSS1_TIME now{};
  BSS1_GetTime(&now);
  return static_cast<unsigned>(now.seconds);
}

int StatisticsSubCollector::initialize() {
  getCollector()->addEventsListener(this);
  ZBN_Parms* parms = pZBNAgent != nullptr ? pZBNAgent->getParms() : nullptr;
  if (parms != nullptr) {
    BrokerParmData* broker = parms->determineBrokerParms(getCollector()->getBrokerName());
    if (broker != nullptr) {
      takeBrokerParms(*broker);
      // The parameter object ends here, so takeBrokerParms has to copy whatever it keeps from it.
      delete broker;
    }
    holdTimeForQuery_ = parms->getHoldTimeForQuery();
  }
  return 0;
}

int StatisticsSubCollector::cleanup() {
  getCollector()->removeEventsListener(this);
  return 0;
}

void StatisticsSubCollector::setHistoryFlag(int on) {
  ZBN_Broker_Collector* collector = getCollector();
  (collector->*channel_.setHistoryFlag)(on);
}

void StatisticsSubCollector::logLockFailure(const char* number, int result) const {
  const std::string key = unit_ + "." + number;
  if (pLogger != nullptr)
    pLogger->logMessage(key.c_str(), 0, 0, 106, "ssi", getCollector()->getBrokerNameNative(), className_, result);
}

int StatisticsSubCollector::processCycle() {
  if (!getCollector()->isFullCycle()) return 0;
  underLock("001", [&] {
    const unsigned now = currentSeconds();
    // Zero means that no turn-off is pending. The comparison is strict: a deadline of 1300 is
    // still kept at second 1300 and acted on from 1301.
    if (turnOffWaitTime_ != 0 && turnOffWaitTime_ < now) {
      setHistoryFlag(0);
      turnOffWaitTime_ = 0;
      historyTurnedOff();
    }
    cleanUpSamples(now);
  });
  return 0;
}

void StatisticsSubCollector::setHistoryRecording(int on, int seconds) {
  underLock("004", [&] {
    if (on != 0) {
      ++recordingHistoryCounter_;
    } else if (recordingHistoryCounter_ > 0) {
      // More withdrawals than registrations would silence history for later requests.
      --recordingHistoryCounter_;
    }
    if (recordingHistoryCounter_ > 0) {
      setHistoryFlag(1);
      turnOffWaitTime_ = 0;
    } else if (isHistoryOn()) {
      // A last request withdrawn at second 1000 with a wait of 300 gives the deadline 1300. The
      // flag stays on until processCycle finds it passed.
      turnOffWaitTime_ = currentSeconds() + static_cast<unsigned>(seconds);
    }
    historyRequestCounted();
  });
}

}  // namespace zbn
