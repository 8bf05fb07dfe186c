// The agent's discovery loop and collector pass: one broker collector,
// dispatcher and subnode per monitored broker, created, replaced and removed
// as self-discovery finds brokers appear, change or vanish.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "agf/bss1.h"
#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/core/agent.h"
#include "zbn/runtime/log_if_logger.h"
#include "zbn/link/dispatcher.h"
#include "zbn/discovery/self_discovery.h"
#include "zbn/broker/subnode.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnagent", "ZBNAgent discovery");

// Whole seconds of the BSS1 clock. The discovery loop takes both its due time and its wait from
// here, so the two can be subtracted.
int64_t nowSeconds() {
  BSS1_TIME now{};
  BSS1_GetTime(&now);
  return now.seconds;
}

// What the pass compares of one discovered broker, copied under the data
// lock; the name pointers belong to the record, which self-discovery keeps.
struct BrokerSnapshot {
  char* nameUTF8 = nullptr;
  char* nameNative = nullptr;
  std::string qmgr;
  std::string uuid;
  int componentType = 0;
  // Steers the pass: 0 stops a collector the broker already has, 1 lets a missing one be created.
  int isCreated = 0;
};

// Copies the queue manager name and UUID into strings of their own, so the pass can compare them
// after the lock is released. Stopping and creating collectors then happens without the data lock
// held.
std::vector<BrokerSnapshot> snapshotBrokers(ZBN_SelfDiscovery* discovery) {
  std::vector<BrokerSnapshot> brokers;
  discovery->getDataLock();
  for (BrokerDiscoveredData* record = discovery->getDiscoveredBrokers(); record != nullptr; record = record->next) {
    BrokerSnapshot snapshot;
    snapshot.nameUTF8 = record->brokerNameUTF8;
    snapshot.nameNative = record->brokerNameNative;
    snapshot.qmgr = record->qmgrName;
    snapshot.uuid = record->uuidUTF8;
    snapshot.componentType = record->componentType;
    snapshot.isCreated = record->isCreated;
    brokers.push_back(std::move(snapshot));
  }
  discovery->releaseDataLock();
  return brokers;
}

}  // namespace

// Returns 1 when both discoveries succeed; a failed system discovery skips the broker one. The
// object is stored before either runs, so the pointer is set even when this returns 0.
int ZBNAgent::initSelfDiscovery() {
  auto* discovery = new ZBN_SelfDiscovery();
  selfDiscovery_.store(discovery);
  if (discovery->discoverSystem() != 1) return 0;
  return discovery->discoverBrokers() == 1 ? 1 : 0;
}

// Does the first discovery and collector pass on the caller's thread, before the loop is started.
// A failure that no stop explains sets shutdown_ itself, so the loop is not started either.
void ZBNAgent::initAllCollectors() {
  if (initSelfDiscovery() == 1) {
    initBrokerCollectors();
  } else if (shutdown_.load() == 0) {
    shutdown_ = 1;
    logAgentMessage("zbnagent.023", 0, 1, 63, "");
  }
  // Tested again because a stop can also arrive while the first collectors are being created.
  if (shutdown_.load() == 0) start();
}

// Repeats discovery once per interval until a stop or a failed discovery. The first repeat is due
// a full interval after the start, since initAllCollectors has already made the first pass.
void ZBNAgent::run() {
  const int interval = parms_.getDiscoveryInterval();
  int64_t next = nowSeconds() + interval;
  logAgentMessage("zbnagent.024", 0, 1, 20, "s", "ZBNAgent Self-Discovery");
  int error = 0;
  while (shutdown_.load() == 0 && error == 0) {
    int64_t now = nowSeconds();
    if (now >= next) {
      // Counted from before the discovery, so its duration is part of the interval: with 300
      // seconds and a pass of 40, the wait below is 260. A pass longer than the interval gets no
      // wait, and the next one follows at once.
      next = now + interval;
      ZBN_SelfDiscovery* discovery = getSelfDiscovery();
      if (discovery != nullptr && discovery->discoverBrokers() == 1) {
        initBrokerCollectors();
      } else if (shutdown_.load() == 0) {
        logAgentMessage("zbnagent.025", 0, 1, 63, "");
        // Any nonzero value would end the loop; the number is neither returned nor logged here.
        error = 304;
      }
    }
    if (error == 0) {
      now = nowSeconds();
      // A notify can end the wait early. The loop then tests shutdown_ and the due time again, so
      // an early wake-up does not bring the discovery forward.
      if (now < next && shutdown_.load() == 0) waitForNotify(static_cast<int>(next - now), 0);
    }
  }
  logAgentMessage("zbnagent.026", 0, 1, 24, "s", "ZBNAgent Self-Discovery");
}

// Finds a collector by name and component type together, so equal names of different types stay
// apart. Returns null when nothing matches or the name is null. The shared lock is held for the
// search, not for the use the caller makes of the result.
ZBN_Collector* ZBNAgent::getCollector(char* name, int componentType) {
  const int held = subnodeLock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT);
  if (held != 0) logAgentMessage("zbnagent.035", 0, 0, 61, "si", "Subnode", held);
  ZBN_Collector* found = nullptr;
  for (ZBN_Subnode* subnode = subnodeList_; subnode != nullptr && found == nullptr;
       subnode = subnode->getNextSubnode()) {
    ZBN_Collector* collector = subnode->getCollector();
    if (collector != nullptr && name != nullptr && std::strcmp(collector->getCollectorName(), name) == 0 &&
        collector->getComponentType() == componentType)
      found = collector;
  }
  if (held == 0) subnodeLock_.release(ZBN_LOCK_SHARED);
  return found;
}

// The order matters: the collector is ended first, then taken off the subnode list, then freed, so
// the list does not point at freed memory. The caller must drop its own pointer afterwards.
void ZBNAgent::stopBrokerCollector(ZBN_Collector* collector) {
  logAgentMessage("zbnagent.027", 0, 0, 35, "s", collector->getCollectorNameNative());
  collector->termCollector();
  removeSubnode(collector);
  freeCollector(collector);
}

// Builds dispatcher, collector and subnode in that order, since each is handed to the next.
// Missing parameters for the queue manager or the broker shut down the whole agent, not just this
// broker.
void ZBNAgent::createBrokerCollector(char* nameUTF8, char* nameNative, char* qmgrName, int componentType) {
  const uint32_t flags = RAS1_Sync(&kTrace);
  if (flags & RAS1_FLOW)
    RAS1_Printf(&kTrace, __LINE__, "Instantiating collection classes for broker %s and qmgr %s\n", nameNative,
                qmgrName);
  std::unique_ptr<QmgrParmData> qmgrParms(parms_.determineQmgrParms(qmgrName));
  if (!qmgrParms) {
    logAgentMessage("zbnagent.032", 0, 0, 32, "s", qmgrName);
    shutdownAgent();
    return;
  }
  auto* dispatcher =
      new ZBN_Qmgr_Dispatcher(qmgrName, qmgrParms->replyQueueName, qmgrParms->replyQueueModel);
  if (flags & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "Qmgr Dispatcher created for queue manager %s\n", qmgrName);
  std::unique_ptr<BrokerParmData> brokerParms(parms_.determineBrokerParms(nameUTF8));
  if (!brokerParms) {
    logAgentMessage("zbnagent.031", 0, 0, 31, "s", nameNative);
    // No collector holds the dispatcher yet, so it has to be deleted here.
    delete dispatcher;
    shutdownAgent();
    return;
  }
  auto* collector = new ZBN_Broker_Collector(
      nameUTF8, nameNative, componentType, dispatcher, static_cast<int>(brokerParms->flowEventInterval),
      static_cast<int>(brokerParms->statisticInterval), static_cast<int>(brokerParms->retainBrokerEvents),
      static_cast<int>(brokerParms->retainFlowEvents));
  if (flags & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "Broker Collector created for broker %s\n", nameNative);
  // A null or empty alias falls back to the broker name. The alias goes to the subnode alone; the
  // collector is built with nameUTF8.
  char* alias = brokerParms->alias != nullptr && *brokerParms->alias != '\0' ? brokerParms->alias : nameUTF8;
  // The collector joins the list before its status is tested, so one with a nonzero status stays
  // listed without being started.
  addSubnode(alias, collector);
  const int status = collector->getCollectorStatus();
  if (status == 0) {
    logAgentMessage("zbnagent.028", 0, 0, 34, "s", nameNative);
    collector->start();
    // A stop that walked the list before this collector was in it has not
    // ended it: it ends here rather than run a cycle into its interval.
    if (shutdown_.load() != 0) collector->termCollector();
  } else {
    logAgentMessage("zbnagent.029", 0, 0, 15, "ssis", "data collector", "ZBN_Collector", status, "ZBNAgent");
    logAgentMessage("zbnagent.030", 1, 1, 21, "si", nameNative, status);
  }
}

// Brings the collectors in line with the discovered brokers. For each monitored broker it keeps,
// replaces, removes or creates one, and a replacement is a stop followed by the creation at the
// end of the loop body.
void ZBNAgent::initBrokerCollectors() {
  ZBN_SelfDiscovery* discovery = getSelfDiscovery();
  std::vector<BrokerSnapshot> brokers;
  if (discovery != nullptr) brokers = snapshotBrokers(discovery);
  if (shutdown_.load() != 0) return;  // a stop came during the discovery
  // A missing discovery object and an empty list both end here and leave existing collectors as
  // they are.
  if (brokers.empty()) {
    logAgentMessage("zbnagent.034", 1, 1, 33, "");
    return;
  }
  if (RAS1_Sync(&kTrace) & RAS1_FLOW)
    RAS1_Printf(&kTrace, __LINE__, "Have list(s) of brokers for collector initialization\n");
  bool monitoredSeen = false;
  for (BrokerSnapshot& broker : brokers) {
    if (shutdown_.load() != 0) break;
    if (parms_.isMonitoredBroker(broker.nameUTF8) == 0) continue;
    monitoredSeen = true;
    ZBN_Collector* collector = getCollector(broker.nameUTF8, broker.componentType);
    if (collector != nullptr) {
      auto* brokerCollector = static_cast<ZBN_Broker_Collector*>(collector);
      const char* knownUUID = brokerCollector->getBrokerUUID();
      ZBN_Qmgr_Dispatcher* dispatcher = brokerCollector->getQmgrDispatcher();
      // An empty known UUID is not a change: "" against "u2" keeps the collector, "u1" against
      // "u2" replaces it.
      const bool changedUUID = *knownUUID != '\0' && broker.uuid != knownUUID;
      const bool movedQmgr = dispatcher != nullptr && broker.qmgr != dispatcher->getQmgrName();
      // A broker that moved from QM1 to QM2 is stopped here and created again below; one with
      // isCreated 0 is stopped and stays without a collector.
      if (broker.isCreated == 0 || changedUUID || movedQmgr) {
        stopBrokerCollector(collector);
        collector = nullptr;
      }
    }
    // Serves new brokers and those just stopped. The queue manager name points into the snapshot,
    // which lives until the pass ends.
    if (broker.isCreated == 1 && collector == nullptr)
      createBrokerCollector(broker.nameUTF8, broker.nameNative, broker.qmgr.data(), broker.componentType);
  }
  if (!monitoredSeen) logAgentMessage("zbnagent.033", 1, 1, 33, "");
}

}  // namespace zbn
