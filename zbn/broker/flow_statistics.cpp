/*
 * Keeps snapshots of a broker's shared statistics area and hands out pairs of them, so that
 * callers can compare a current sample with an earlier one. Each full collection cycle attaches or
 * rotates snapshots, reads the area into the current one and then looks for a statistics reset.
 * Five role pointers (current, previous, historical, current for history, reset history) may name
 * the same snapshot, so one is deleted only when no role names it any more. Role changes in the
 * cycle and in setHistoryCycle run under the collector's data collection lock. Named users have
 * their own samples, kept in a separate table.
 */
#include "zbn/broker/flow_statistics.h"

#include <cstring>

#include "agf/ras1.h"
#include "rw/rwtime.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/logger.h"
#include "zbn/broker/flow_statistics_user.h"
#include "zbn/discovery/self_discovery.h"
#include "zbn/model/zbncwait.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnamfst", "ZBN_MFlow_Statistics");

// The unit's number in its message about an empty statistics area.
constexpr int kUnitNumber = 9502;
// Tried in this order by setAgentOnlyInfo; the first name that self discovery matches to a group's
// process wins.
constexpr const char* kProcessNames[] = {"Morvenex", "Morvenex32", "Morvenex64"};

// RWTime counts its seconds from 1901, so these values can be compared with each other but not
// with Unix time() values.
uint32_t nowSeconds() { return static_cast<uint32_t>(RWTime::now().seconds()); }

bool traceDetail() { return (RAS1_Sync(&kTrace) & RAS1_DETAIL) != 0; }

// A null or empty filter lets everything through. Otherwise the match is exact and case-sensitive,
// and a resource without label text fails it.
bool filterPasses(const char* filter, ZBN_VXSI_Resource* resource) {
  if (filter == nullptr || *filter == '\0') return true;
  ZBN_String label = resource->getLabel();
  const char* text = label.getcValue_U();
  return text != nullptr && std::strcmp(filter, text) == 0;
}

}  // namespace

ZBN_Broker_Sub_Collector* ZBN_MFlow_Statistics::create(ZBN_Broker_Collector* collector) {
  return new ZBN_MFlow_Statistics(collector);
}

ZBN_MFlow_Statistics::ZBN_MFlow_Statistics(ZBN_Broker_Collector* collector)
    : ZBN_Broker_Sub_Collector(collector), activationTime(nowSeconds()), lastHistoryTime(nowSeconds()) {
  // A mutex that could not be set up leaves status at 301. initialize() then returns that value,
  // and processCycle() returns at once without ever touching a snapshot.
  if (statLock.getStatus() != 0) {
    status = 301;
    if (pLogger != nullptr)
      pLogger->logMessage("zbnamfst.001", 0, 0, 15, "ssis", "statLock", "ZBN_Mutex", statLock.getStatus(),
                          "ZBN_MFlow_Statistics");
  }
}

ZBN_MFlow_Statistics::~ZBN_MFlow_Statistics() {
  // The snapshots need the role-aware deletion, since several roles may share one; the user table
  // owns its entries singly and can destroy them itself.
  dropAll();
  userStatistics.clearAndDestroy();
}

const char* ZBN_MFlow_Statistics::brokerName() { return getCollector()->getBrokerNameNative(); }

int ZBN_MFlow_Statistics::initialize() {
  // Paired with removeEventsListener in cleanup(): the collector holds a pointer to this object
  // from here until then.
  getCollector()->addEventsListener(this);
  brokerAreaSet = 0;
  brokerAreaEmpty = 0;
  emptyAreaGrace = 1;
  activationTime = nowSeconds();
  brokerActive = 0;
  return status;
}

int ZBN_MFlow_Statistics::cleanup() {
  getCollector()->removeEventsListener(this);
  return 0;
}

// Gives an area that was written off as empty another chance. Types are compared by prefix, and a
// Status row counts only if it is not retained and its brev_desc1 is 2. Only flags and the
// activation time change here; the next full cycle does the attaching.
void ZBN_MFlow_Statistics::processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage*, ZBN_VX_Message*,
                                        int retained) {
  if (row == nullptr) return;
  const bool configuration = std::strncmp(row->brev_type, "Configuration", 13) == 0;
  const bool brokerStatus = std::strncmp(row->brev_type, "Status", 6) == 0 && row->brev_desc1 == 2 && retained == 0;
  if (!configuration && !brokerStatus) return;
  brokerAreaEmpty = 0;
  emptyAreaGrace = 1;
  activationTime = nowSeconds();
}

// Says whether snapshots must be kept across several collection cycles to span one history cycle.
// With a collection interval of 300, a history cycle of 900 gives 1 and one of 300 gives 0, since
// the latest pair then covers it. A history cycle not yet known (0) counts as longer.
int ZBN_MFlow_Statistics::historyRotationHolds() {
  ZBN_Broker_Collector* collector = getCollector();
  if (collector->isStatsHistoryOn() == 0) return 0;
  const int cycle = historyCycle.load();
  return cycle == 0 || cycle > collector->getCycleInterval() ? 1 : 0;
}

bool ZBN_MFlow_Statistics::named(const ZBN_Broker* snapshot) const {
  return snapshot != nullptr && (snapshot == currentStats || snapshot == previousStats ||
                                 snapshot == historicalStats || snapshot == currentForHistoryStats ||
                                 snapshot == resetHistoryStats);
}

// Callers copy the five roles, reassign them, then pass the copy here. Whatever was named before
// and is not named now gets deleted, so a role can be overwritten without checking who else shares
// its snapshot.
void ZBN_MFlow_Statistics::deleteUnnamed(ZBN_Broker* const (&before)[5]) {
  for (int i = 0; i < 5; ++i) {
    ZBN_Broker* snapshot = before[i];
    if (snapshot == nullptr || named(snapshot)) continue;
    // One snapshot may have held several roles, as current and previous do after an attach;
    // without this check it would be deleted twice.
    bool seenEarlier = false;
    for (int j = 0; j < i; ++j) seenEarlier = seenEarlier || before[j] == snapshot;
    if (!seenEarlier) delete snapshot;
  }
}

// Returns the first non-zero state among the roles, which processCycle turns into text for the
// trace. One snapshot on a replaced segment is enough to have all of them dropped.
int ZBN_MFlow_Statistics::segmentReplaced() const {
  for (const ZBN_Broker* snapshot :
       {currentStats, previousStats, historicalStats, currentForHistoryStats, resetHistoryStats}) {
    const int state = snapshot != nullptr ? snapshot->isSegmentReplaced() : 0;
    if (state != 0) return state;
  }
  return 0;
}

void ZBN_MFlow_Statistics::dropAll() {
  ZBN_Broker* const before[5] = {currentStats, previousStats, historicalStats, currentForHistoryStats,
                                 resetHistoryStats};
  // Cleared before the deletion, because deleteUnnamed spares whatever a role still names.
  currentStats = previousStats = historicalStats = currentForHistoryStats = resetHistoryStats = nullptr;
  deleteUnnamed(before);
}

void ZBN_MFlow_Statistics::zero(ZBN_Broker* snapshot) {
  if (snapshot == nullptr) return;
  snapshot->flush();
  snapshot->initStatistics();
}

// Runs one collection cycle: adjust the interval, take the lock, attach or rotate, read, check for
// a reset, and expire users. An inactive broker only has its current snapshot retired. Without the
// lock nothing but the interval changes, and the cycle is skipped with a message.
int ZBN_MFlow_Statistics::processCycle() {
  ZBN_Broker_Collector* collector = getCollector();
  if (status != 0 || collector->isFullCycle() == 0) return status;
  // Staggering against a historical request that has just fixed its end.
  if (cycleStaggered != 0) {
    // The added seconds last for one cycle. Undoing them before the test below keeps repeated
    // staggering from adding up.
    collector->setInterval(collector->getCycleInterval());
    cycleStaggered = 0;
  }
  const int cycle = historyCycle.load();
  // Staggers only when collection is no more frequent than history and a history request fixed its
  // end under 30 seconds ago. With lastHistoryTime 1000, a cycle at 1029 is staggered and one at
  // 1030 is not.
  if (collector->isStatsHistoryOn() != 0 && cycle > 0 && collector->getCycleInterval() >= cycle &&
      nowSeconds() < lastHistoryTime.load() + 30u) {
    collector->setInterval(collector->getCycleInterval() + static_cast<int>(kStaggerSeconds));
    cycleStaggered = 1;
    if (traceDetail())
      RAS1_Printf(&kTrace, __LINE__, "Requested statistics cycle staggered with history cycle for broker %s\n",
                  brokerName());
  }
  const int lockResult = collector->getDataCollectionLock();
  if (lockResult == 0 && collector->isBrokerActive() != 0) {
    if (brokerActive == 0) {
      brokerActive = 1;
      // The grace period for an empty area is measured from this moment, not from when the agent
      // started.
      activationTime = nowSeconds();
    }
    const int replaced = brokerAreaSet != 0 ? segmentReplaced() : 0;
    if (replaced != 0) {
      // The broker made its segment again: this cycle attaches the new one,
      // whose counts the figures start from, as at the first attach. A
      // segment that is gone without a new one yet is waited for: an empty one
      // is not kept (see setNewCurrentBroker).
      if (RAS1_Sync(&kTrace) & RAS1_ERROR)
        RAS1_Printf(&kTrace, __LINE__, "%s: %s\n", brokerName(), ZBN_Shared_Memory::replacementText(replaced));
      brokerAreaSet = 0;
      // The new segment may still be empty: it has the grace of a broker
      // that has just become active.
      brokerAreaEmpty = 0;
      emptyAreaGrace = 1;
      activationTime = nowSeconds();
    }
    // Attaches when no area is held, unless the area was given up as empty. Without a broker UUID
    // nothing is marked as set, so the next full cycle tries again.
    if (brokerAreaSet == 0 && brokerAreaEmpty.load() == 0) {
      const char* uuid = collector->getBrokerUUIDNative();
      if (uuid != nullptr && *uuid != '\0') {
        // Set before the attempt because setNewCurrentBroker clears it again when the snapshot
        // fails or its area cannot be used yet.
        brokerAreaSet = 1;
        ZBN_String label(brokerName());
        ZBN_String uuidText(uuid);
        brokerId.setLabel(&label);
        brokerId.setUuid(&uuidText);
        dropAll();
        sampleDateTime = previousSampleDateTime = historicalSampleDateTime = 0;
        setNewCurrentBroker();
        // Equal pointers mark a first sample: checkReset then only records the reset time,
        // determineStatObjects offers no previous snapshot, and the next moveRoles creates a
        // second one.
        previousStats = currentStats;
      }
    } else if (brokerAreaSet != 0) {
      moveRoles();
    }
    // Stays null after a failed or empty attach, and then there is nothing to read this cycle.
    if (currentStats != nullptr) {
      readCurrent();
      checkReset();
    }
  } else if (lockResult == 0) {
    brokerActive = 0;
    brokerWentInactive();
  }
  if (lockResult == 0) {
    // Done for inactive brokers too, so idle users expire even while no statistics arrive.
    cleanUserStatistics();
    collector->releaseDataCollectionLock();
  } else if (pLogger != nullptr) {
    pLogger->logMessage("zbnamfst.004", 0, 0, 106, "ssi", brokerName(), "ZBN_MFlow_Statistics", lockResult);
  }
  return status;
}

// Chooses the snapshot the coming read will fill. After an attach, current and previous are both
// S1; the next cycle makes S2 current with S1 as previous. Without history rotation the two then
// swap each cycle, so no new ones are allocated. With rotation, the third cycle sets S1 aside as
// historical and makes S3 current, after which S2 and S3 swap.
void ZBN_MFlow_Statistics::moveRoles() {
  ZBN_Broker* const before[5] = {currentStats, previousStats, historicalStats, currentForHistoryStats,
                                 resetHistoryStats};
  ZBN_Broker* old = currentStats;
  // Where both roles share a snapshot, the old one survives as previous; only the current role
  // gets a new object.
  if (currentStats == nullptr || previousStats == currentStats) {
    currentStats = nullptr;
    setNewCurrentBroker();
  } else if (historicalStats == nullptr && historyRotationHolds() != 0) {
    historicalStats = previousStats;
    historicalSampleDateTime = previousSampleDateTime;
    currentStats = nullptr;
    previousStats = old;
    setNewCurrentBroker();
  } else if (previousStats == currentForHistoryStats && historyRotationHolds() != 0) {
    // The old baseline is reused as the new current snapshot.
    currentStats = historicalStats;
    // Previous is the snapshot that closed the last history period, so it becomes the baseline of
    // the next one. Swapping it into the current role instead would overwrite those figures with
    // the coming read.
    historicalStats = previousStats;
    historicalSampleDateTime = previousSampleDateTime;
    resetHistoryStats = nullptr;
    currentForHistoryStats = nullptr;
    previousStats = old;
  } else {
    currentStats = previousStats;
    previousStats = old;
  }
  deleteUnnamed(before);
}

// Tries to put a fresh snapshot in the current role. It stays there only if it is usable and its
// area is not empty; otherwise currentStats ends up null and the flags decide whether later cycles
// try again.
void ZBN_MFlow_Statistics::setNewCurrentBroker() {
  auto* snapshot = new ZBN_Broker(&brokerId);
  currentStats = snapshot;
  if (!snapshotUsable(snapshot, "zbnamfst.007")) {
    currentStats = nullptr;
    delete snapshot;
    brokerAreaSet = 0;
    return;
  }
  if (snapshot->isEmpty() == 0) return;
  if (snapshot->segmentLockMissed() != 0) {
    // Its area could not be placed for a lock of the segment not had in
    // time: not an empty area, looked at again next cycle.
    currentStats = nullptr;
    brokerAreaSet = 0;
    if (!named(snapshot)) delete snapshot;
    return;
  }
  if (emptyAreaGrace.load() == 0) {
    if (pLogger != nullptr) pLogger->logMessage("zbnamfst.008", 1, 1, 123, "si", brokerName(), kUnitNumber);
    // Stops further attach attempts. With brokerAreaSet at 0 as well, processCycle leaves the area
    // alone until processEvent or initialize clears this flag.
    brokerAreaEmpty = 1;
    brokerAreaSet = 0;
  } else if (previousStats == nullptr) {
    // Within the grace period and with no earlier snapshot, the next cycle starts over with a full
    // attach. If a previous snapshot exists the area stays set, and moveRoles tries again because
    // currentStats is null.
    brokerAreaSet = 0;
  }
  currentStats = nullptr;
  if (!named(snapshot)) delete snapshot;
  // Ending the grace comes last, so the attempt that notices the time has run out is still quiet;
  // the next empty one logs the message and gives up.
  if (emptyAreaGrace.load() != 0 && nowSeconds() > activationTime.load() + kGracePeriod) emptyAreaGrace = 0;
}

bool ZBN_MFlow_Statistics::snapshotUsable(ZBN_Broker* snapshot, const char* key) {
  if (snapshot->OK()) return true;
  if (pLogger != nullptr) pLogger->logMessage(key, 1, 1, 122, "si", brokerName(), snapshot->getStatus());
  return false;
}

void ZBN_MFlow_Statistics::readCurrent() {
  // A snapshot reused by moveRoles still holds the figures of an earlier cycle, which must go
  // before the new read.
  currentStats->flush();
  const uint32_t readTime = nowSeconds();
  const ZBN_ReturnCode rc = currentStats->readStatsArea(0);
  // Both times move on even if the read failed. For example, a sample at 1000 followed by one at
  // 1300 gives an interval of 300; after an attach the previous time is 0, which is reported as
  // interval 0.
  previousSampleDateTime = sampleDateTime;
  sampleDateTime = readTime;
  currentStats->initStatistics();
  setAgentOnlyInfo(currentStats);
  if (rc != 0 && pLogger != nullptr)
    pLogger->logMessage("zbnamfst.002", 0, 0, 121, "si", brokerName(), static_cast<int>(rc));
}

// Compares the reset time in the fresh sample with the last one seen. After a reset the earlier
// snapshot holds counts from before it, so it can no longer serve as the baseline for the new
// ones.
void ZBN_MFlow_Statistics::checkReset() {
  const uint32_t resetTime = currentStats->lastResetTime();
  if (previousStats == currentStats) {
    lastStatsResetTime = resetTime;
    return;
  }
  if (resetTime == lastStatsResetTime) return;
  if (pLogger != nullptr) pLogger->logMessage("zbnamfst.003", 0, 1, 125, "s", brokerName());
  lastStatsResetTime = resetTime;
  // The snapshot from before the reset is set aside for history instead of being zeroed. Current
  // then doubles as previous, so the next moveRoles creates a new snapshot as it does after an
  // attach.
  if (historicalStats != nullptr && resetHistoryStats == nullptr && previousStats != currentForHistoryStats &&
      historyRotationHolds() != 0) {
    resetHistoryStats = previousStats;
    previousStats = currentStats;
    return;
  }
  // Zeroing gives the new counts a baseline of nothing. If previous also closes the history period
  // and history spans several cycles, the historical baseline is zeroed with it.
  zero(previousStats);
  const int cycle = historyCycle.load();
  if (historicalStats != nullptr && previousStats == currentForHistoryStats &&
      (cycle == 0 || cycle > getCollector()->getCycleInterval()))
    zero(historicalStats);
}

// Retires the last sample to previous and leaves no current one, so requests for current
// statistics find nothing. Later inactive cycles return at once because currentStats is already
// null. When the broker returns, moveRoles creates a new snapshot.
void ZBN_MFlow_Statistics::brokerWentInactive() {
  if (brokerAreaSet == 0 || currentStats == nullptr) return;
  if (traceDetail())
    RAS1_Printf(&kTrace, __LINE__, "%s: Broker went inactive. Setting broker areas so current is 0.\n", brokerName());
  ZBN_Broker* const before[5] = {currentStats, previousStats, historicalStats, currentForHistoryStats,
                                 resetHistoryStats};
  if (previousStats != currentStats) {
    // This snapshot ends a history period, so it is kept as the baseline of the next one instead
    // of being dropped.
    if (previousStats == currentForHistoryStats && historyRotationHolds() != 0) {
      if (previousStats != historicalStats) {
        historicalStats = previousStats;
        historicalSampleDateTime = previousSampleDateTime;
      }
      currentForHistoryStats = nullptr;
    } else {
      previousStats = nullptr;
    }
    previousStats = currentStats;
  }
  currentStats = nullptr;
  deleteUnnamed(before);
}

// Adds what the statistics area does not supply: job details from self discovery and the sub flow
// collections. Without self discovery every group is marked as not active, but its sub flows are
// still built.
void ZBN_MFlow_Statistics::setAgentOnlyInfo(ZBN_Broker* snapshot) {
  if (snapshot == nullptr) return;
  ZBN_SelfDiscovery* discovery = pZBNAgent != nullptr ? pZBNAgent->getSelfDiscovery() : nullptr;
  ZBN_VXSI_Resource_Set_Iterator groups(*snapshot->getExecutionGroups());
  while (ZBN_VXSI_Resource* resource = groups.getNext()) {
    auto* group = static_cast<ZBN_Execution_Group*>(resource);
    int found = 0;
    for (const char* processName : kProcessNames) {
      if (discovery == nullptr) break;
      if (discovery->getJobInfo(group->getProcessId(), processName, brokerName(), group->jobName,
                                group->jobStartTime, group->asid) != 0) {
        found = 1;
        break;
      }
    }
    group->jobActive = found;
    ZBN_VXSI_Resource_Set_Iterator flows(*group->getMessageFlows());
    while (ZBN_VXSI_Resource* flow = flows.getNext()) static_cast<ZBN_Message_Flow*>(flow)->buildSubFlowCollection();
  }
}

// Called with the history interval in seconds; fixes which snapshot ends the current history
// period. The cycle value is stored before the lock is taken, so it takes effect even if the lock
// is not had and the roles stay as they were.
void ZBN_MFlow_Statistics::setHistoryCycle(int seconds) {
  const int old = historyCycle.load();
  if (old == 0) {
    historyCycle = seconds;
  } else if (old != seconds) {
    if (pLogger != nullptr) pLogger->logMessage("zbnamfst.005", 0, 1, 118, "sii", brokerName(), seconds, old);
    historyCycle = seconds;
  }
  ZBN_Broker_Collector* collector = getCollector();
  const int lockResult = collector->getDataCollectionLock();
  if (lockResult != 0) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnamfst.006", 0, 0, 106, "ssi", brokerName(), "ZBN_MFlow_Statistics", lockResult);
    return;
  }
  const long long now = nowSeconds();
  // Requests may come up to 60 seconds early and still open a new period: with the last one at
  // 1000 and a cycle of 900, anything from 1840 on does. Earlier calls keep the same pair, so
  // requests within one period see the same figures. Signed 64-bit values keep a short cycle from
  // wrapping below zero.
  const long long due = static_cast<long long>(lastHistoryTime.load()) + historyCycle.load() - 60;
  if (now >= due || currentForHistoryStats == nullptr) {
    if (traceDetail()) RAS1_Printf(&kTrace, __LINE__, "%s: Resetting current for history broker area.\n", brokerName());
    ZBN_Broker* const before[5] = {currentStats, previousStats, historicalStats, currentForHistoryStats,
                                   resetHistoryStats};
    if (collector->getCycleInterval() < historyCycle.load()) {
      // Without a baseline there is nothing to report against yet; moveRoles supplies one in a
      // later cycle.
      if (historicalStats == nullptr) {
        currentForHistoryStats = nullptr;
      } else if (currentStats != nullptr) {
        currentForHistoryStats = currentStats;
      } else if (previousStats != nullptr && previousStats != currentForHistoryStats) {
        // With no current sample, as when the broker is inactive, the last one taken is used, but
        // not if it already closed a period.
        currentForHistoryStats = previousStats;
      } else {
        currentForHistoryStats = nullptr;
      }
    } else {
      // Collection is no more frequent than history here, so the latest ordinary pair serves as
      // the history pair.
      historicalStats = previousStats;
      currentForHistoryStats = currentStats;
      historicalSampleDateTime = previousSampleDateTime;
    }
    deleteUnnamed(before);
    lastHistoryTime = static_cast<uint32_t>(now);
  }
  collector->releaseDataCollectionLock();
}

// Picks the pair for history, for a named user or for the normal cycle, in that order. It returns
// 0 when there is no current snapshot, and leaves *previous untouched if there is no separate
// baseline, so callers should set it to null first. The snapshots stay owned here or by the user
// entry, and later cycles may refill or delete them; no lock is taken in this method.
int ZBN_MFlow_Statistics::determineStatObjects(int history, const char* userId, ZBN_Broker** current,
                                               ZBN_Broker** previous, unsigned* interval, unsigned* sampleTime) {
  *sampleTime = sampleDateTime;
  if (history != 0) {
    *interval = historicalSampleDateTime == 0 ? 0 : sampleDateTime - historicalSampleDateTime;
    if (currentForHistoryStats == nullptr) return 0;
    *current = currentForHistoryStats;
    if (historicalStats != nullptr && historicalStats != currentForHistoryStats) *previous = historicalStats;
    return 1;
  }
  if (userId != nullptr && *userId != '\0') {
    UserStatistics* user = findUserStatistics(userId);
    if (user == nullptr) return 0;
    *interval = user->getCurrentInterval();
    *sampleTime = user->getSampleDateTime();
    *current = user->getCurrentStats();
    if (*current == nullptr) return 0;
    *previous = user->getPreviousStats();
    return 1;
  }
  *interval = previousSampleDateTime == 0 ? 0 : sampleDateTime - previousSampleDateTime;
  if (currentStats == nullptr) return 0;
  *current = currentStats;
  if (previousStats != nullptr && previousStats != currentStats) *previous = previousStats;
  return 1;
}

ZBN_VXSI_Resource_Set_Iterator* ZBN_MFlow_Statistics::getExecGroupIterator(ZBN_Broker* snapshot) {
  if (snapshot == nullptr) return nullptr;
  return new ZBN_VXSI_Resource_Set_Iterator(*snapshot->getExecutionGroups());
}

// Null means that there is no group or that the filter excludes it; a group without flows still
// gets an iterator. The caller must delete the result, as with the other iterator getters.
ZBN_VXSI_Resource_Set_Iterator* ZBN_MFlow_Statistics::getMsgFlowIterator(ZBN_Execution_Group* group,
                                                                         const char* groupFilter) {
  if (group == nullptr || !filterPasses(groupFilter, group)) return nullptr;
  return new ZBN_VXSI_Resource_Set_Iterator(*group->getMessageFlows());
}

// Unlike the other getters, this one also returns null for a flow that has no sub flows.
ZBN_Sub_Flow_Set_Iterator* ZBN_MFlow_Statistics::getSubFlowIterator(ZBN_Message_Flow* flow, const char* flowFilter) {
  if (flow == nullptr || !filterPasses(flowFilter, flow) || flow->getSubFlows()->entries() == 0) return nullptr;
  return new ZBN_Sub_Flow_Set_Iterator(*flow->getSubFlows());
}

ZBN_VXSI_Resource_Set_Iterator* ZBN_MFlow_Statistics::getFlowNodeIterator(ZBN_Message_Flow* flow,
                                                                          const char* flowFilter) {
  if (flow == nullptr || !filterPasses(flowFilter, flow)) return nullptr;
  return new ZBN_VXSI_Resource_Set_Iterator(*flow->getNodes());
}

void ZBN_MFlow_Statistics::dumpStatistics(ZBN_VXSI_Resource* resource, ZBN_STIR* input, ZBN_STIR* output,
                                          ZBN_STIR* other, int current) {
  RAS1_Printf(&kTrace, __LINE__,
              current != 0 ? "%s Current Statistics for resource: \n" : "%s Previous Statistics for resource: \n",
              brokerName());
  if (resource != nullptr) resource->print();
  const char* headings[] = {"Input Statistics\n", "Output Statistics\n", "Other Statistics\n"};
  ZBN_STIR* records[] = {input, output, other};
  for (int i = 0; i < 3; ++i) {
    RAS1_Printf(&kTrace, __LINE__, "%s", headings[i]);
    if (records[i] != nullptr) records[i]->print();
  }
}

void ZBN_MFlow_Statistics::dumpStatistics(ZBN_Sub_Flow* subFlow, ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other,
                                          int current) {
  RAS1_Printf(&kTrace, __LINE__,
              current != 0 ? "%s Current Statistics for resource: \n" : "%s Previous Statistics for resource: \n",
              brokerName());
  if (subFlow != nullptr) subFlow->print();
  const char* headings[] = {"Input Statistics\n", "Output Statistics\n", "Other Statistics\n"};
  ZBN_STIR* records[] = {input, output, other};
  for (int i = 0; i < 3; ++i) {
    RAS1_Printf(&kTrace, __LINE__, "%s", headings[i]);
    if (records[i] != nullptr) records[i]->print();
  }
}

// Works on a temporary snapshot of its own and leaves the five roles alone. It returns 0 when
// done, 106 for a lock not had, 122 for statistics that cannot be used and 610 when the broker's
// UUID is not known.
int ZBN_MFlow_Statistics::resetStatistics() {
  ZBN_Broker_Collector* collector = getCollector();
  const int lockResult = collector->getDataCollectionLock();
  if (lockResult != 0) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnamfst.015", 0, 0, 106, "ssi", brokerName(), "ZBN_MFlow_Statistics", lockResult);
    return 106;
  }
  int result = 0;
  const char* uuid = collector->getBrokerUUIDNative();
  if (uuid == nullptr || *uuid == '\0') {
    result = 610;
  } else {
    ZBN_String uuidText(uuid);
    ZBN_String label(brokerName());
    ZBN_Resource_ID id(&uuidText, &label);
    // A user's command: the segment's locks are waited for as long as the
    // records' (resetStatistics(1)), and one not had is a lock not had (106),
    // not statistics that cannot be used (122).
    // The stop (stopWaiting) ends these waits, and the lock waits of the
    // snapshot's clean-up.
    ZBN_Abandonable_Waits abandonable(&resetAbandoned_);
    auto* broker = new ZBN_Broker(&id, kCommandLockWaitSeconds);
    const bool areaUsable = broker->getStatsArea() != nullptr && broker->getStatsArea()->OK();
    if (broker->segmentLockMissed()) {
      if (pLogger != nullptr)
        pLogger->logMessage("zbnamfst.015", 0, 0, 106, "ssi", brokerName(), "ZBN_MFlow_Statistics", ZBN_RC_MUTEX);
      result = 106;
    } else if (!snapshotUsable(broker, "zbnamfst.014")) {
      result = 122;
    } else if (!areaUsable) {
      // Reports the area's own status where an area exists, as it is closer to the cause than the
      // snapshot's.
      const int why = broker->getStatsArea() != nullptr ? broker->getStatsArea()->getStatus() : broker->getStatus();
      if (pLogger != nullptr) pLogger->logMessage("zbnamfst.014", 1, 1, 122, "si", brokerName(), why);
      result = 122;
    } else if (!broker->resetStatistics(1)) {
      // A lock held by a writer for longer than a command waits: the reset
      // is not (or not wholly) done, which the caller must learn.
      if (pLogger != nullptr)
        pLogger->logMessage("zbnamfst.015", 0, 0, 106, "ssi", brokerName(), "ZBN_MFlow_Statistics", ZBN_RC_MUTEX);
      result = 106;
    }
    delete broker;
  }
  collector->releaseDataCollectionLock();
  return result;
}

// Walks the whole table comparing names, so the match is exact. The pointer is valid only until
// the entry is destroyed or expires in cleanUserStatistics, which is why the callers that sample
// or delete hold the lock throughout.
UserStatistics* ZBN_MFlow_Statistics::findUserStatistics(const char* userId) {
  if (userId == nullptr || *userId == '\0' || userStatistics.entries() == 0) return nullptr;
  RWHashTableIterator next(userStatistics);
  while (RWCollectable* object = next()) {
    auto* user = static_cast<UserStatistics*>(object);
    if (std::strcmp(user->getUser(), userId) == 0) return user;
  }
  return nullptr;
}

int ZBN_MFlow_Statistics::createUserStatistics(const char* userId, int maxInactivityMinutes) {
  ZBN_Broker_Collector* collector = getCollector();
  const int lockResult = collector->getDataCollectionLock();
  if (lockResult != 0) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnamfst.017", 0, 0, 106, "ssi", brokerName(), "ZBN_MFlow_Statistics", lockResult);
    return 106;
  }
  // The answer when the user already exists; the existing entry and its samples are left as they
  // are.
  int result = 608;
  if (findUserStatistics(userId) == nullptr) {
    auto* user = new UserStatistics(userId, maxInactivityMinutes);
    // Inserted before the first sample, so the entry remains even if takeSample reports an error,
    // and a later sampleUserStatistics can try again.
    userStatistics.insert(user);
    result = user->takeSample(collector, this);
  }
  collector->releaseDataCollectionLock();
  return result;
}

int ZBN_MFlow_Statistics::sampleUserStatistics(const char* userId) {
  ZBN_Broker_Collector* collector = getCollector();
  const int lockResult = collector->getDataCollectionLock();
  if (lockResult != 0) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnamfst.018", 0, 0, 106, "ssi", brokerName(), "ZBN_MFlow_Statistics", lockResult);
    return 106;
  }
  UserStatistics* user = findUserStatistics(userId);
  // 609 stands for a user not in the table, here as in destroyUserStatistics.
  const int result = user != nullptr ? user->takeSample(collector, this) : 609;
  collector->releaseDataCollectionLock();
  return result;
}

int ZBN_MFlow_Statistics::destroyUserStatistics(const char* userId) {
  ZBN_Broker_Collector* collector = getCollector();
  const int lockResult = collector->getDataCollectionLock();
  if (lockResult != 0) {
    if (pLogger != nullptr)
      pLogger->logMessage("zbnamfst.019", 0, 0, 106, "ssi", brokerName(), "ZBN_MFlow_Statistics", lockResult);
    return 106;
  }
  int result = 609;
  if (UserStatistics* user = findUserStatistics(userId)) {
    // The table holds only the pointer and needs the live object to find it, so removal must come
    // before the delete.
    userStatistics.remove(user);
    delete user;
    result = 0;
  }
  collector->releaseDataCollectionLock();
  return result;
}

// Needs the data collection lock, which processCycle holds around the call, since it deletes
// entries that other methods may be using.
void ZBN_MFlow_Statistics::cleanUserStatistics() {
  RWHashTableIterator next(userStatistics);
  while (RWCollectable* object = next()) {
    auto* user = static_cast<UserStatistics*>(object);
    if (user->passedMaxInactivityTime() == 0) continue;
    // Removing through the iterator keeps the walk valid; removing through the table would disturb
    // it.
    next.remove();
    delete user;
  }
}

}  // namespace zbn
