/*
 * Runs the life of one broker's collector, from filling its sub-collector slots through factories
 * to cycling, cleaning up and deleting them. initCollector has to come first, because it readies
 * the XML layer, starts the dispatcher and fills the slots that runCycle and cleanupCollector
 * walk. The collector's thread and a stopping thread meet at the slot array, which slotsMutex_
 * guards while it is filled, emptied or woken. Broker activity and UUID come from self-discovery
 * at most once per reset of a checked flag, and are then served from atomics. Event rows pass
 * through two rings whose lock failures are logged here.
 */
#include "zbn/broker/broker_collector.h"

#include <cstring>

#include "agf/ras1.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/xml_escape.h"
#include "zbn/broker/broker_actions.h"
#include "zbn/broker/broker_events.h"
#include "zbn/runtime/logger.h"
#include "zbn/link/dispatcher.h"
#include "zbn/discovery/self_discovery.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnabcol", "ZBN_Broker_Collector");

constexpr char kXmlBrokerBegin[] = "<Broker uuid=\"";
constexpr char kXmlBrokerMiddle[] = "\" label=\"";
constexpr char kXmlBrokerEnd[] = "\" version=\"1\">";
constexpr int kDispatcherStartWait = 10;

// Destruction order of the slots: events, actions, flow definitions, flow
// statistics, flow events, publish/subscribe definitions, accounting,
// publish/subscribe statistics.
constexpr int kDestructionOrder[ZBN_Broker_Collector::kSlots] = {1, 0, 2, 4, 5, 3, 6, 7};

// The name blank-padded to the column width, cut where a character ends.
void padName(char* padded, const char* name, size_t (*cut)(const char*, size_t, size_t)) {
  // Blanks fill all 256 positions first, so a name such as "BRK1" ends up as 4 characters and 252
  // blanks, and a null name as blanks only. The terminator sits at index 256, which is why the
  // target needs kNameWidth + 1 bytes.
  std::memset(padded, ' ', ZBN_Broker_Collector::kNameWidth);
  padded[ZBN_Broker_Collector::kNameWidth] = '\0';
  if (name == nullptr) return;
  std::memcpy(padded, name, cut(name, std::strlen(name), ZBN_Broker_Collector::kNameWidth));
}

}  // namespace

// Returns a reference so that the same call serves to register a factory and to read it. The array
// is a function-local static, so it is usable even when a registration runs during static
// initialisation.
ZBN_Broker_Collector::SubCollectorFactory& ZBN_Broker_Collector::slotFactory(int slot) {
  static SubCollectorFactory factories[kSlots] = {};
  static SubCollectorFactory none = nullptr;
  // An index outside 0 to 7 yields a scratch entry that is cleared on each such call, so reading
  // it gives null and a factory stored there never reaches a real slot.
  if (slot < 0 || slot >= kSlots) {
    none = nullptr;
    return none;
  }
  return factories[slot];
}

// Keeps the two name pointers without copying the text, so the caller's strings must outlive the
// collector. Problems found here do not stop construction; they are left in collectorStatus_,
// which makes initCollector return early.
ZBN_Broker_Collector::ZBN_Broker_Collector(char* brokerName, char* brokerNameNative, int componentType,
                                           ZBN_Qmgr_Dispatcher* dispatcher, int flowEventInterval,
                                           int statisticInterval, int retainBrokerEvents, int retainFlowEvents)
    : ZBN_Collector(statisticInterval, componentType),
      brokerName_(brokerName),
      brokerNameNative_(brokerNameNative),
      flowEventInterval_(flowEventInterval),
      retainBrokerEvents_(retainBrokerEvents),
      retainFlowEvents_(retainFlowEvents),
      qmgrDispatcher_(dispatcher) {
  // Without a name the padded fields stay zero-filled from their initialisers instead of becoming
  // blanks.
  if (brokerName == nullptr || *brokerName == '\0') {
    collectorStatus_ = 309;
    if (pLogger != nullptr) pLogger->logMessage("zbnabcol.000", 0, 0, 49, "s", "ZBN_Broker_Collector");
  } else {
    padName(brokerNamePadded_, brokerName, ZBN_UTF8CutLength);
    padName(brokerNameNativePadded_, brokerNameNative, ZBN_LocalCutLength);
  }
  setupRetainEvents();
  checkLock(flevRetainLock_, "zbnabcol.001", "flevRetainLock");
  checkLock(brevRetainLock_, "zbnabcol.002", "brevRetainLock");
  checkLock(dataLock_, "zbnabcol.003", "dataLock");
  checkLock(accountingDataLock_, "zbnabcol.031", "accountingDataLock");
  checkLock(pubSubStatDataLock_, "zbnabcol.032", "pubSubStatDataLock");
  // A later check overwrites an earlier code: a missing name gives 309, but an unusable thread or
  // lock then turns it into 301.
  if (getStatus() == ZBN_Thread::kUnusable) {
    collectorStatus_ = 301;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnabcol.004", 0, 0, 15, "ssis", "base", "ZBN_Thread", getStatus(), "ZBN_Broker_Collector");
  }
}

ZBN_Broker_Collector::~ZBN_Broker_Collector() {
  // The thread has to end before the slots go, since runCycle uses them without slotsMutex_. It
  // must also happen in this destructor, while the overrides the thread calls still exist.
  waitForThreadToFinish();
  destroySubCollectors();
}

void ZBN_Broker_Collector::checkLock(ZBN_Lock& lock, const char* key, const char* name) {
  if (lock.getStatus() == 0) return;
  collectorStatus_ = 301;
  if (pLogger != nullptr)
    pLogger->logMessage(key, 0, 0, 15, "ssis", name, "ZBN_Lock", lock.getStatus(), "ZBN_Broker_Collector");
}

// Deleting and clearing under one hold of the mutex means a concurrent stopWaiting finds either a
// live sub-collector or null.
void ZBN_Broker_Collector::destroySubCollectors() {
  std::lock_guard<std::mutex> hold(slotsMutex_);
  for (int slot : kDestructionOrder) {
    delete subCollectors_[slot];
    subCollectors_[slot] = nullptr;
  }
}

void ZBN_Broker_Collector::stopWaiting() {
  std::lock_guard<std::mutex> hold(slotsMutex_);
  for (ZBN_Broker_Sub_Collector* sub : subCollectors_) {
    if (sub != nullptr) sub->stopWaiting();
  }
}

char* ZBN_Broker_Collector::getNodeType() {
  static char nodeType[] = "ZBNB";
  return nodeType;
}

// Reads the slot without taking slotsMutex_, so it can be called from a factory while
// initCollector holds that mutex.
ZBN_Broker_Sub_Collector* ZBN_Broker_Collector::getSlot(int slot) const {
  return slot >= 0 && slot < kSlots ? subCollectors_[slot] : nullptr;
}

// The cast gives null both for an empty slot and for one holding another type, so callers need a
// single test.
ZBN_Broker_Events* ZBN_Broker_Collector::getBrokerEvents() const {
  return dynamic_cast<ZBN_Broker_Events*>(subCollectors_[ZBN_Broker_Events::kSlot]);
}

void ZBN_Broker_Collector::addEventsListener(ZBN_Broker_EventsListener* listener) {
  if (ZBN_Broker_Events* events = getBrokerEvents()) events->addEventsListener(listener);
}

void ZBN_Broker_Collector::removeEventsListener(ZBN_Broker_EventsListener* listener) {
  if (ZBN_Broker_Events* events = getBrokerEvents()) events->removeEventsListener(listener);
}

void ZBN_Broker_Collector::takeAction(QnagfAutomationCapsule* capsule, int direct, char* user) {
  // The broker's own commands are carried out by the actions sub-collector
  // of slot 0; without it the command is dropped.
  if (auto* actions = dynamic_cast<ZBN_Broker_Actions*>(subCollectors_[ZBN_Broker_Actions::kSlot])) {
    actions->processCommand(capsule, direct, user);
    return;
  }
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "No broker command handler for broker %s\n", brokerNameNative_);
}

int ZBN_Broker_Collector::initXMLParser() { return ZBN_XML_ReplyMessage::initXMLParser(); }
void ZBN_Broker_Collector::termXMLParser() { ZBN_XML_ReplyMessage::termXMLParser(); }

// Returns 0 when everything is ready, otherwise the first code that stopped it. A parser failure
// (306) replaces whatever status the constructor left.
int ZBN_Broker_Collector::initCollector() {
  int result = collectorStatus_;
  if (initXMLParser() == 0) result = 306;
  if (result != 0) return result;
  if (qmgrDispatcher_ == nullptr || qmgrDispatcher_->getDispatcherStatus() != 0) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnabcol.005", 0, 0, 15, "ssis", "qmgr communication", "ZBN_Qmgr_Dispatcher",
                          qmgrDispatcher_ != nullptr ? qmgrDispatcher_->getDispatcherStatus() : 309,
                          "ZBN_Broker_Collector");
    return 303;
  }
  qmgrDispatcher_->start();
  waitForNotify(kDispatcherStartWait, 0);
  // On a repeated call this deletes the sub-collectors of the previous run before their pointers
  // are overwritten below.
  destroySubCollectors();
  {
    std::lock_guard<std::mutex> hold(slotsMutex_);
    // slotsMutex_ is not recursive, so neither a factory nor a sub-collector's stopWaiting may
    // call back into this collector's stopWaiting.
    for (int slot = 0; slot < kSlots; ++slot) {
      SubCollectorFactory factory = slotFactory(slot);
      subCollectors_[slot] = factory != nullptr ? factory(this) : nullptr;
      // Stopped before they were made: nobody is to wait on them.
      if (subCollectors_[slot] != nullptr && isTerminating()) subCollectors_[slot]->stopWaiting();
    }
  }
  // A second pass, so that every slot is filled before the first initialize runs: slot 0 can
  // already find the events sub-collector of slot 1. The mutex is free by now, which lets a stop
  // wake a sub-collector that waits inside initialize.
  for (int slot = 0; slot < kSlots && result == 0; ++slot) {
    if (subCollectors_[slot] != nullptr) result = subCollectors_[slot]->initialize();
  }
  return result;
}

// The first non-zero result ends the cycle: if slot 2 returns 5, slots 3 to 7 are passed over and
// 5 is returned. Clearing the checked flag on a full cycle makes the next isBrokerActive ask
// self-discovery again.
int ZBN_Broker_Collector::runCycle() {
  if (isFullCycle()) brokerActiveChecked_ = 0;
  int result = 0;
  for (int slot = 0; slot < kSlots && result == 0; ++slot) {
    if (subCollectors_[slot] != nullptr) result = subCollectors_[slot]->processCycle();
  }
  return result;
}

int ZBN_Broker_Collector::cleanupCollector() {
  int result = 0;
  // Unlike the loops of initCollector and runCycle, this one goes on after a non-zero result, so
  // each filled slot gets its cleanup. The objects themselves stay until the destructor or the
  // next initCollector.
  for (int slot = 0; slot < kSlots; ++slot) {
    if (subCollectors_[slot] != nullptr) result = subCollectors_[slot]->cleanup();
  }
  // The dispatcher sends the deregistrations issued above before it ends:
  // nothing to wait for here (a wait could be cut short by the stop's own
  // wake-up anyway).
  if (qmgrDispatcher_ != nullptr) qmgrDispatcher_->termDispatcher(1);
  termXMLParser();
  return result;
}

bool ZBN_Broker_Collector::lookupBroker(DiscoveredState& state) {
  ZBN_SelfDiscovery* discovery = pZBNAgent != nullptr ? pZBNAgent->getSelfDiscovery() : nullptr;
  if (discovery == nullptr) return false;
  // Refreshes the record, then reads it under the data lock.
  if (discovery->getBroker(brokerName_, getComponentType()) == nullptr) return false;
  bool found = false;
  // The record is searched for again under the lock instead of using the pointer returned above,
  // which is only tested for null. The UUIDs are copied into strings, so the caller holds nothing
  // that points into the list after the release.
  discovery->getDataLock();
  for (BrokerDiscoveredData* broker = discovery->getDiscoveredBrokers(); broker != nullptr; broker = broker->next) {
    // Name and component type must both match, as in the refresh above.
    if (std::strcmp(broker->brokerNameUTF8, brokerName_) == 0 && broker->componentType == getComponentType()) {
      state.active = broker->running;
      state.uuid = broker->uuidUTF8;
      state.uuidNative = broker->uuidNative;
      found = true;
      break;
    }
  }
  discovery->releaseDataLock();
  return found;
}

int ZBN_Broker_Collector::isBrokerActive() {
  // The exchange lets one caller do the lookup after each reset; the others go straight to the
  // stored value.
  if (brokerActiveChecked_.exchange(1) == 0) {
    const int previous = brokerActive_.load();
    DiscoveredState state;
    if (lookupBroker(state)) {
      brokerActive_ = state.active != 0 ? 1 : 0;
      if (!uuidKnown_.load() && !state.uuid.empty()) publishUUID(state.uuid, state.uuidNative);
    } else {
      brokerActive_ = 0;
    }
    // This is reached after each lookup that ends inactive, whereas the dispatcher below is told
    // only of a change. The state starts at 1, so a first lookup that finds the broker running
    // tells it nothing, while one that fails passes it 0.
    if (brokerActive_.load() == 0 && pLogger != nullptr)
      pLogger->logMessage("zbnabcol.006", 1, 1, 99, "s", brokerNameNative_);
    if (brokerActive_.load() != previous && qmgrDispatcher_ != nullptr)
      qmgrDispatcher_->retainBrokerResources(brokerActive_.load());
  }
  return brokerActive_.load();
}

// The first UUID wins: the flag is tested again under the mutex because two callers may both have
// seen it unset. It is stored last, since the getters read the buffers without a lock once it is
// true. Text beyond 36 characters is cut.
void ZBN_Broker_Collector::publishUUID(const std::string& uuid, const std::string& uuidNative) {
  std::lock_guard<std::mutex> hold(elementMutex_);
  if (uuidKnown_.load()) return;
  std::snprintf(brokerUUID_, sizeof brokerUUID_, "%s", uuid.c_str());
  std::snprintf(brokerUUIDNative_, sizeof brokerUUIDNative_, "%s", uuidNative.c_str());
  uuidKnown_.store(true);
}

const char* ZBN_Broker_Collector::getBrokerUUID() const { return uuidKnown_.load() ? brokerUUID_ : ""; }
const char* ZBN_Broker_Collector::getBrokerUUIDNative() const {
  return uuidKnown_.load() ? brokerUUIDNative_ : "";
}

// Returns null until the UUID is known. The element is then built once, with a second test under
// the mutex, and later calls take the pointer without locking. The text must not be altered
// afterwards, as callers keep a pointer into it.
const char* ZBN_Broker_Collector::getBrokerXMLElement() {
  const char* element = brokerXMLElement_.load();
  if (element != nullptr || !uuidKnown_.load()) return element;
  std::lock_guard<std::mutex> hold(elementMutex_);
  if (brokerXMLElement_.load() == nullptr) {
    // Both values are escaped because they stand inside quoted attributes, where a quote or
    // ampersand in a broker name would break the XML. The result is an opening tag only, without
    // its end tag.
    brokerXMLElementText_ = std::string(kXmlBrokerBegin) + ZBN_EscapeXML(brokerUUID_) + kXmlBrokerMiddle +
                            ZBN_EscapeXML(brokerName_) + kXmlBrokerEnd;
    brokerXMLElement_.store(brokerXMLElementText_.c_str());
  }
  return brokerXMLElement_.load();
}

void ZBN_Broker_Collector::setStatsHistoryOn() {
  if (statsHistoryOn_.load() != 0) return;
  // Taking the collection lock makes the switch wait for running collections and readers. If the
  // lock is refused the switch is set all the same, the code is logged, and nothing is released.
  const int held = getDataCollectionLock();
  statsHistoryOn_ = 1;
  if (held == 0) {
    releaseDataCollectionLock();
  } else if (pLogger != nullptr) {
    pLogger->logMessage("zbnabcol.027", 0, 0, 106, "ssi", brokerNameNative_, "ZBN_Broker_Collector", held);
  }
}

void ZBN_Broker_Collector::setupRetainEvents() {
  brokerEventRing_.setup(retainBrokerEvents_);
  flowEventRing_.setup(retainFlowEvents_);
}

// The caller gets no result: a null row is ignored, and a non-zero code from the ring appears only
// in the log.
void ZBN_Broker_Collector::addBrokerEvent(zbn_zbntbrev_data_t* row) {
  if (row == nullptr) return;
  const int held = brokerEventRing_.add(*row);
  if (held != 0 && pLogger != nullptr)
    pLogger->logMessage("zbnabcol.007", 0, 0, 106, "ssi", brokerNameNative_, "ZBN_Broker_Events", held);
}

// The position lives in the caller's first and current, which must be kept between calls. The
// ring's error code comes back separately from the copied result, so it shows in the log and not
// in the return value.
int ZBN_Broker_Collector::getNextBrokerEvent(zbn_zbntbrev_data_t* row, int* first, int* current) {
  int held = 0;
  const int copied = brokerEventRing_.next(row, first, current, &held);
  if (held != 0 && pLogger != nullptr) pLogger->logMessage("zbnabcol.008", 0, 0, 61, "si", "BrokerEvents", held);
  return copied;
}

void ZBN_Broker_Collector::addFlowEvent(zbn_zbntflev_data_t* row) {
  if (row == nullptr) return;
  const int held = flowEventRing_.add(*row);
  if (held != 0 && pLogger != nullptr)
    pLogger->logMessage("zbnabcol.009", 0, 0, 106, "ssi", brokerNameNative_, "ZBN_MFlow_Events", held);
}

int ZBN_Broker_Collector::getNextFlowEvent(zbn_zbntflev_data_t* row, int* first, int* current) {
  int held = 0;
  const int copied = flowEventRing_.next(row, first, current, &held);
  if (held != 0 && pLogger != nullptr) pLogger->logMessage("zbnabcol.010", 0, 0, 61, "si", "FlowEvents", held);
  return copied;
}

}  // namespace zbn
