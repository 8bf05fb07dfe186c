/*
 * Builds one broker's tree over its shared segment, and reads, counts, resets and reports through
 * it. Reading copies stored records into the tree. Counting goes the other way: it re-reads one
 * record under its lock, changes it and writes it back. A record at its maximum leads to a reset
 * of the whole tree under the statistics area's lock, and messages that could not be written wait
 * in ZBN_Kept_Counts until addStatistics writes or drops them. Where the tree lock and the area
 * lock are both needed, counting and resetting take the tree lock first.
 */
#include "zbn/model/zbncbrkr.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "zbn/model/zbncreg.h"
#include "zbn/model/zbncrept.h"
#include "zbn/model/zbncridx.h"

namespace zbn {

ZBN_String ZBN_Broker::getTempDirectory() { return ZBN_TempDirectory(); }

ZBN_Broker::ZBN_Broker(const ZBN_Resource_ID* id) : ZBN_VXSI_Resource(ZBN_RT_BROKER, id) {
  init(id);
  // A failed start leaves a constructed object with a non-zero status and its attachments
  // released, so callers have to check the status; no exception tells them.
  if (status != 0) cleanup();
}

ZBN_Broker::ZBN_Broker(const ZBN_Resource_ID* id, double lockWaitSeconds)
    : ZBN_VXSI_Resource(ZBN_RT_BROKER, id), segmentLockWaitSeconds(lockWaitSeconds) {
  init(id);
  if (status != 0) cleanup();
}

ZBN_Broker::~ZBN_Broker() { cleanup(); }

void ZBN_Broker::init(const ZBN_Resource_ID* id) {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::init");
  ZBN_ENTRY();
  statsArea = nullptr;
  eventsArea = nullptr;
  if (id != nullptr && status == 0) status = id->getUuid()->getStatus();
  if (status != 0) return;
  sharedMemory = new (std::nothrow) ZBN_Shared_Memory(this);
  if (sharedMemory == nullptr) {
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Broker::init");
    status = 301;
    return;
  }
  // The wait has to be set before init, which is where the segment's locks are taken.
  sharedMemory->setLockWait(segmentLockWaitSeconds);
  sharedMemory->init();
  if (sharedMemory->OK()) {
    createStatisticsArea();
  } else {
    status = 301;
  }
  // Copied out because the constructors call cleanup when the status is bad, which deletes
  // sharedMemory. segmentLockMissed() can then still tell a missed lock from a segment that is
  // really unusable.
  segmentLockWasMissed = sharedMemory->lockMissed();
}

// Only a failed allocation makes the broker itself unusable (status 301). An area that was made
// but could not be placed shows in its own state, which is why isEmpty and storedResetTime test
// OK() and the address as well as the pointer.
void ZBN_Broker::createStatisticsArea() {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::createStatisticsArea");
  statsArea = new (std::nothrow) ZBN_Stats_Area(getUuid());
  if (statsArea == nullptr) {
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Broker::createStatisticsArea");
    status = 301;
    return;
  }
  statsArea->init(sharedMemory);
}

void ZBN_Broker::createEventsArea() {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::createEventsArea");
  eventsArea = new (std::nothrow) ZBN_Events_Area(getUuid());
  if (eventsArea == nullptr) {
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Broker::createEventsArea");
    status = 301;
    return;
  }
  eventsArea->init(sharedMemory);
}

// Runs twice for a broker whose construction failed, once from the constructor and once from the
// destructor. Setting the pointers to null makes the second run harmless.
void ZBN_Broker::cleanup() {
  delete sharedMemory;
  sharedMemory = nullptr;
  delete statsArea;
  statsArea = nullptr;
  delete eventsArea;
  eventsArea = nullptr;
  executionGroups.cleanup();
}

ZBN_Execution_Group* ZBN_Broker::findExecutionGroup(const ZBN_Resource_ID* id) {
  return static_cast<ZBN_Execution_Group*>(executionGroups.findExecutionGroup(id));
}

// On success the tree owns the new group through executionGroups and the caller gets a borrowed
// pointer. Null means a null record, no memory, or a group that was not OK, and then nothing was
// inserted.
ZBN_Execution_Group* ZBN_Broker::insertExecutionGroup(const ZBN_EGIR* record) {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::insertExecutionGroup");
  ZBN_ENTRY();
  if (record == nullptr) return nullptr;
  auto* group = new (std::nothrow) ZBN_Execution_Group(record);
  if (group == nullptr) {
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Broker::insertExecutionGroup");
    return nullptr;
  }
  if (!group->OK()) {
    delete group;
    return nullptr;
  }
  group->setParent(this);
  executionGroups.insert(group);
  return group;
}

ZBN_Execution_Group* ZBN_Broker::insertExecutionGroup(const ZBN_Resource_ID* id) {
  ZBN_EGIR record(id);
  return insertExecutionGroup(&record);
}

// Refreshes the tree from the area. The record set and the index are members that are reused, so
// two reads of the same object must not overlap. Whatever was read is still merged when the read
// reports an error, and that error takes precedence over one from the merge.
ZBN_ReturnCode ZBN_Broker::readStatsArea(int keepAll) {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::readStatsArea");
  ZBN_ENTRY();
  if (statsArea == nullptr) return ZBN_ReturnCode();
  ZBN_Record_Set& records = readRecords;
  ZBN_ReturnCode code = statsArea->read(&records);
  ZBN_Record_Set_Iterator next(records);
  while (ZBN_Record* record = next.getNext()) {
    if (record->type() != ZBN_RT_BROKER) continue;
    // Copied by value, because the records read here are destroyed at the end of this method. The
    // search stops at the first broker record.
    if (ZBN_BRIR* broker = getInformationRecord()) *broker = *static_cast<ZBN_BRIR*>(record);
    break;
  }
  ZBN_ReturnCode levels;
  if (records.entries() != 0) {
    readIndex.rebuild(records);
    levels = findExecutionGroups(readIndex, keepAll);
  }
  records.clearAndDestroy();
  return code.getCode() != 0 ? code : levels;
}

ZBN_ReturnCode ZBN_Broker::findExecutionGroups(ZBN_Record_Set* records, int keepAll) {
  if (records == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  if (records->entries() == 0) return ZBN_ReturnCode();
  ZBN_Record_Index index(*records);
  return findExecutionGroups(index, keepAll);
}

// Merges the stored groups below this broker into the tree. A group already present is reused, so
// repeated reads make no duplicates. One that cannot be made sets the return code, but the loop
// goes on with the rest. Groups of the tree that have no record in the index are not visited, and
// so are not pruned here either.
ZBN_ReturnCode ZBN_Broker::findExecutionGroups(const ZBN_Record_Index& records, int keepAll) {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::findExecutionGroups");
  ZBN_ENTRY();
  ZBN_ReturnCode code;
  for (ZBN_Record* child : records.childrenOf(getRecordId())) {
    if (child->type() != ZBN_RT_EXECUTION_GROUP) continue;
    auto* stored = static_cast<ZBN_EGIR*>(child);
    ZBN_Resource_ID id = stored->getResourceId();
    ZBN_Execution_Group* group = findExecutionGroup(&id);
    if (group == nullptr) group = insertExecutionGroup(stored);
    if (group == nullptr) {
      code = ZBN_ReturnCode(ZBN_RC_NOT_FOUND);
      continue;
    }
    group->findMessageFlows(records, keepAll);
    if (group->messageFlows() == 0 && keepAll == 0) {
      // Taken out of the set before the delete, so that the set never holds a pointer to a freed
      // group.
      executionGroups.remove(group);
      delete group;
    }
  }
  return code;
}

// Puts the tree's own records into the set, not copies. The caller may clear the set but must not
// destroy its contents.
ZBN_ReturnCode ZBN_Broker::getRecords(ZBN_Record_Set* set) {
  if (set == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  if (informationRecord == nullptr) return ZBN_ReturnCode(ZBN_RC_NO_INFORMATION);
  set->insert(informationRecord);
  ZBN_ReturnCode code;
  ZBN_VXSI_Resource_Set_Iterator next(executionGroups);
  while (ZBN_VXSI_Resource* group = next.getNext()) code = group->getRecords(set);
  return code;
}

ZBN_ReturnCode ZBN_Broker::putRecord(ZBN_Record* record) {
  return statsArea != nullptr ? statsArea->put(record) : ZBN_ReturnCode();
}

ZBN_ReturnCode ZBN_Broker::getRecord(ZBN_Record* record) {
  return statsArea != nullptr ? statsArea->get(record) : ZBN_ReturnCode();
}

ZBN_ReturnCode ZBN_Broker::populateStatsArea() {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::populateStatsArea");
  ZBN_ENTRY();
  if (status != 0) return ZBN_ReturnCode();
  ZBN_Record_Set records;
  getRecords(&records);
  ZBN_Record_Set_Iterator next(records);
  while (ZBN_Record* record = next.getNext()) {
    // A statistics record is written under its own lock: a per-message update
    // in another process never sees it half written.
    if (record->type() == ZBN_RT_STATISTICS) {
      // A statistics record whose lock is not had is skipped: the area keeps its old content and
      // the loop goes on.
      if (record->lock()) {
        putRecord(record);
        record->unlock();
      }
    } else {
      putRecord(record);
    }
  }
  // Clears without destroying, since the records still belong to the tree. The sets filled by
  // statsArea->read hold new copies and need clearAndDestroy instead.
  records.clear();
  return ZBN_ReturnCode();
}

int ZBN_Broker::deleteNode(ZBN_Node* node) {
  if (node == nullptr || statsArea == nullptr) return 1;
  node->markDeleted();
  if (!statsArea->lock()) return 0;
  putRecord(node->getInformationRecord());
  statsArea->unlock();
  return 1;
}

void ZBN_Broker::initStatistics() {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::initStatistics");
  ZBN_ENTRY();
  ZBN_VXSI_Resource::initStatistics();
  ZBN_VXSI_Resource_Set_Iterator next(executionGroups);
  while (ZBN_VXSI_Resource* group = next.getNext()) group->initStatistics();
}

ZBN_ReturnCode ZBN_Broker::getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other) {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::getStatistics");
  ZBN_ENTRY();
  // The groups are gathered into this broker's three records once. Without the flag, a second call
  // would gather them again into the same records.
  if (statisticsCollected == 0) {
    ZBN_VXSI_Resource_Set_Iterator next(executionGroups);
    while (ZBN_VXSI_Resource* group = next.getNext()) {
      group->getStatistics(inputStatistics, outputStatistics, otherStatistics);
    }
    statisticsCollected = 1;
  }
  return ZBN_VXSI_Resource::getStatistics(input, output, other);
}

void ZBN_Broker::reportCounterMaximum() {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::updateStatistics");
#ifdef ZBN_PROFILE_PLUGIN
  ZBN_String label = getLabel();
  ZBN_ReportNotice(&RAS1__EPB_, __LINE__, 3, "Maximum reached. Reset statistics.", label.getcValue());
#else
  ZBN_TRACE(ZBN_TRACE_ERROR, "Maximum reached. Reset statistics");
#endif
}

ZBN_ReturnCode ZBN_Broker::updateStatistics(ZBN_STIR* record, _TimeStamp queued, _TimeStamp elapsed, int size) {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::updateStatistics");
  ZBN_ENTRY();
  if (status != 0) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  if (record == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  // The threads of one node share this tree and its records: one at a time
  // counts or resets, so a reset never rewrites a record under another.
  std::lock_guard<std::recursive_mutex> tree(treeLock);
  // A lock not had within its wait: the message goes on without statistics.
  if (!record->lock()) return ZBN_ReturnCode(ZBN_RC_MUTEX);
  // Other processes count in the same stored record, so this tree's copy may be old. Reading,
  // counting and writing under one hold of the record's lock keeps their counts from being
  // overwritten.
  getRecord(record);
  ZBN_ReturnCode code = record->updateStatistics(queued, elapsed, size);
  if (code.getCode() == ZBN_RC_COUNTER_MAX) {
    reportCounterMaximum();
    // The area lock comes before record locks: the reset runs without ours.
    record->unlock();
    // The result also decides the code for a record lock missed afterwards: ZBN_RC_MUTEX when the
    // reset was done, ZBN_RC_COUNTER_MAX when it is still owed.
    const int resetDone = resetForMaximum(record, 1);
    // Not had: the area lock's holder may be resetting the broker itself
    // (the agent's reset), and the record is counted if that reached it.
    // Otherwise the message is not counted and the reset stays owed.
    if (!relockAfterReset(record, 1, resetDone)) return ZBN_ReturnCode(resetDone ? ZBN_RC_MUTEX : code.getCode());
    // If the reset was not had and nobody else reset the record, the maximum can be met again
    // here. The code is then non-zero, nothing is written, and the caller keeps the message.
    code = record->updateStatistics(queued, elapsed, size);
  }
  if (code.getCode() == 0) putRecord(record);
  record->unlock();
  return code;
}

int ZBN_Broker::resetForMaximum(ZBN_STIR* record, int64_t adding) {
  if (statsArea == nullptr || !statsArea->lock()) return 0;
  // While this writer waited for the area's lock, its holder (the agent, or
  // another writer at its maximum) may have reset the broker: a record that
  // can take the count now is not reset again, which would drop what was
  // counted since.
  int stillAtMaximum = 1;
  // If the record's lock is not had, the record is taken to be still at its maximum and the reset
  // goes ahead.
  if (record->lock()) {
    getRecord(record);
    // With adding 1, only a count above kMaxCount - 1 calls for the reset; a count of exactly
    // kMaxCount - 1 can still take the message.
    stillAtMaximum = record->getMessageCount() > ZBN_STIR::kMaxCount - adding ? 1 : 0;
    record->unlock();
  }
  // resetStatistics takes the tree lock and the area lock again on this thread, so both have to be
  // re-entrant.
  const int done = stillAtMaximum != 0 ? resetStatistics(0) : 1;
  statsArea->unlock();
  return done;
}

int ZBN_Broker::relockAfterReset(ZBN_STIR* record, int64_t adding, int resetDone) {
  // On a return of 1 the record's lock stays held and the caller must release it; on 0 nothing is
  // held.
  if (!record->lock()) return 0;
  getRecord(record);
  if (resetDone != 0 && record->getMessageCount() > ZBN_STIR::kMaxCount - adding) record->reset();
  return 1;
}

ZBN_ReturnCode ZBN_Broker::addStatistics(ZBN_STIR* record, ZBN_Kept_Counts& kept) {
  if (status != 0) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  if (record == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  // Nothing kept means nothing to write, so the call returns before it waits for any lock.
  if (kept.isEmpty()) return ZBN_ReturnCode();
  std::lock_guard<std::recursive_mutex> tree(treeLock);
  if (statsArea == nullptr || !statsArea->lock()) return ZBN_ReturnCode(ZBN_RC_MUTEX);
  ZBN_ReturnCode code = addKeptHeld(record, kept);
  statsArea->unlock();
  return code;
}

ZBN_ReturnCode ZBN_Broker::addKeptHeld(ZBN_STIR* record, ZBN_Kept_Counts& kept) {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::addStatistics");
  unsigned int resetTime = 0;
  // Taken before followReset, which may clear the counts; the trace below would otherwise report
  // 0.
  const long long counted = static_cast<long long>(kept.counts.getMessageCount());
  if (storedResetTime(&resetTime) != 0) kept.followReset(resetTime);
  if (kept.isEmpty()) {
    ZBN_TRACE(ZBN_TRACE_FLOW, "%lld kept counts from before the statistics reset at %u dropped", counted, resetTime);
    return ZBN_ReturnCode();
  }
  if (!record->lock()) return ZBN_ReturnCode(ZBN_RC_MUTEX);
  getRecord(record);
  const int64_t adding = kept.counts.getMessageCount();
  // Subtracting from the maximum avoids forming a sum that could overflow. With 10 kept messages,
  // a stored count of kMaxCount - 10 still fits and ends at exactly kMaxCount, while kMaxCount - 9
  // needs the reset first.
  if (record->getMessageCount() > ZBN_STIR::kMaxCount - adding) {
    // Reported once for the counts that met it, however often their writing
    // was tried.
    if (kept.maximumReported == 0) reportCounterMaximum();
    record->unlock();
    // This thread holds the area lock: the reset is had. The kept counts
    // come after it, whether written now or later.
    resetStatistics(0);
    // Noting the new reset time matters when the lock below is missed. With the old time, the next
    // attempt would take this very reset for one that came after the counts, and drop them.
    kept.maximumReported = 0;
    kept.resetTimeKnown = 1;
    kept.resetTime = lastResetTime();
    if (!relockAfterReset(record, adding, 1)) return ZBN_ReturnCode(ZBN_RC_MUTEX);
  }
  *record += kept.counts;
  putRecord(record);
  record->unlock();
  kept.clear();
  return ZBN_ReturnCode();
}

int ZBN_Broker::storedResetTime(unsigned int* time, int readArea) {
  if (time == nullptr || statsArea == nullptr || !statsArea->OK() || statsArea->getAddress() == nullptr) return 0;
  // The broker record's place changes with a rebuild of the tree.
  std::lock_guard<std::recursive_mutex> tree(treeLock);
  ZBN_BRIR* own = getInformationRecord();
  if (own != nullptr && own->getAddress() != nullptr) {
    // Reads into a separate record at the same address, so the tree's own broker record stays as
    // it is while the stored time is looked up.
    ZBN_BRIR stored;
    stored.setAddress(own->getAddress());
    if (getRecord(&stored).getCode() != 0) return 0;
    *time = stored.getResetTime();
    return 1;
  }
  // ZBN_Kept_Counts::keep passes 0 for messages after the first, so that a writer in trouble does
  // not read the whole area for each message.
  if (readArea == 0) return 0;
  // This tree has not read or written the broker record yet: the area's.
  ZBN_Record_Set records;
  statsArea->read(&records);
  *time = 0;
  ZBN_Record_Set_Iterator next(records);
  while (ZBN_Record* record = next.getNext()) {
    if (record->type() != ZBN_RT_BROKER) continue;
    *time = static_cast<ZBN_BRIR*>(record)->getResetTime();
    break;
  }
  records.clearAndDestroy();
  return 1;
}

void ZBN_Kept_Counts::keep(ZBN_Broker* broker, _TimeStamp queued, _TimeStamp elapsed, int size) {
  unsigned int stored = 0;
  if (isEmpty()) {
    resetTimeKnown = broker != nullptr ? broker->storedResetTime(&stored) : 0;
    resetTime = stored;
  } else if (resetTimeKnown != 0 && broker != nullptr && broker->storedResetTime(&stored, 0) != 0) {
    followReset(stored);
    // Empty here means followReset dropped the older counts. This message is then the first one
    // kept, and it is tied to the new reset time.
    if (isEmpty()) {
      resetTimeKnown = 1;
      resetTime = stored;
    }
  }
  counts.updateStatistics(queued, elapsed, size);
}

// With a known time, any different value is a reset: kept at 1000, a stored 1000 gives 0 and 1001
// gives 1. Without one, counts first kept at second 500 give 0 for a stored 499 and 1 for 500. A
// stored 0 gives 0 there, as no reset was stamped.
int ZBN_Kept_Counts::resetSince(unsigned int storedResetTime) const {
  if (resetTimeKnown != 0) return storedResetTime != resetTime ? 1 : 0;
  return storedResetTime != 0 && storedResetTime >= counts.getfirstCollection() ? 1 : 0;
}

// Example: counts kept at reset time 1000 meet a stored 1400. Normally they are cleared. With
// maximumReported set they survive, now tied to 1400, and a later maximum will be reported anew.
void ZBN_Kept_Counts::followReset(unsigned int storedResetTime) {
  if (resetSince(storedResetTime) == 0) return;
  if (maximumReported == 0) {
    clear();
    return;
  }
  maximumReported = 0;
  resetTimeKnown = 1;
  resetTime = storedResetTime;
}

void ZBN_Kept_Counts::clear() {
  counts.reset();
  resetTimeKnown = 0;
  resetTime = 0;
  maximumReported = 0;
}

int ZBN_Broker::resetStatistics(int underRecordLocks) {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::resetStatistics");
  ZBN_ENTRY();
  if (statsArea == nullptr) return 0;
  std::lock_guard<std::recursive_mutex> tree(treeLock);
  const double wait = underRecordLocks != 0 ? kCommandLockWaitSeconds : kLockWaitSeconds;
  if (!statsArea->lock(wait)) return 0;
  // resetStatistics(ZBN_STIR*) takes its wait from this field and reports a missed lock through
  // resetLockMissed, so both are set before the groups are walked. The normal wait is restored at
  // the end for calls outside a full reset.
  resetLockWaitSeconds = wait;
  resetLockMissed = 0;
  // Reading first brings in groups that other processes stored and the broker's latest reset time,
  // on which the new stamp below builds.
  readStatsArea(0);
  ZBN_VXSI_Resource_Set_Iterator next(executionGroups);
  while (ZBN_VXSI_Resource* group = next.getNext()) {
    static_cast<ZBN_Execution_Group*>(group)->resetStatistics(underRecordLocks != 0 ? this : nullptr);
  }
  // Stamped also when a record was missed: the records that were reset must
  // be re-based by the readers. The stamp has whole seconds and the readers
  // notice a reset by a new value: one in the second of the last one is
  // stamped a second after it.
  if (ZBN_BRIR* broker = getInformationRecord())
    broker->setResetTime(std::max<unsigned int>(ZBN_Now1901(), broker->getResetTime() + 1));
  // Under record locks, resetStatistics(ZBN_STIR*) writes the records itself, which leaves the
  // broker record with its new stamp. Otherwise the groups were given no broker to write through,
  // and the whole tree is written out.
  if (underRecordLocks != 0) {
    putRecord(informationRecord);
  } else {
    populateStatsArea();
  }
  statsArea->unlock();
  resetLockWaitSeconds = kLockWaitSeconds;
  return resetLockMissed == 0 ? 1 : 0;
}

ZBN_ReturnCode ZBN_Broker::resetStatistics(ZBN_STIR* record) {
  if (status != 0) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  if (record == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  // After one lock of a reset was missed the others are only tried, so that
  // one stuck holder cannot hold the reset for a wait per record.
  if (!record->lock(resetLockMissed != 0 ? 0 : resetLockWaitSeconds)) {
    resetLockMissed = 1;
    return ZBN_ReturnCode(ZBN_RC_MUTEX);
  }
  getRecord(record);
  record->reset();
  putRecord(record);
  record->unlock();
  return ZBN_ReturnCode();
}

unsigned int ZBN_Broker::lastResetTime() const {
  ZBN_BRIR* broker = getInformationRecord();
  return broker != nullptr ? broker->getResetTime() : 0;
}

// An area that cannot be used also answers 1. segmentLockMissed() tells whether a missed lock was
// the reason.
int ZBN_Broker::isEmpty() {
  if (statsArea == nullptr || !statsArea->OK() || statsArea->getAddress() == nullptr) return 1;
  return statsArea->isEmpty();
}

int ZBN_Broker::isEventAreaEmpty() {
  if (status != 0) return 1;
  std::lock_guard<std::recursive_mutex> tree(treeLock);
  // Even this query may make the events area, or replace an unusable one.
  ZBN_Events_Area* events = usableEventsArea();
  return events != nullptr ? events->getTemplatesArea()->isEmpty() : 1;
}

namespace {

bool eventsUsable(const ZBN_Events_Area* events) {
  return events != nullptr && events->OK() && events->getTemplatesArea() != nullptr &&
         events->getTemplatesArea()->OK() && events->getDataArea() != nullptr && events->getDataArea()->OK();
}

}  // namespace

ZBN_Events_Area* ZBN_Broker::usableEventsArea() {
  if (status != 0) return nullptr;
  if (eventsUsable(eventsArea)) return eventsArea;
  // Replacing the area invalidates pointers to the old one, so callers hold treeLock for as long
  // as they use the result.
  delete eventsArea;
  eventsArea = nullptr;
  createEventsArea();
  return eventsUsable(eventsArea) ? eventsArea : nullptr;
}

ZBN_ReturnCode ZBN_Broker::getEvents(ZBN_Ordered_Record_Set* events) {
  if (status != 0) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  std::lock_guard<std::recursive_mutex> tree(treeLock);
  ZBN_Events_Area* area = usableEventsArea();
  // An area that was made but is unusable stays in eventsArea; a null pointer at this point
  // therefore means that the allocation failed.
  if (area == nullptr) return ZBN_ReturnCode(eventsArea == nullptr ? ZBN_RC_ALLOCATION : ZBN_RC_UNUSABLE);
  return area->getEvents(events);
}

ZBN_EVTR* ZBN_Broker::setEventTemplate(ZBN_EVTR* eventTemplate) {
  if (status != 0 || eventTemplate == nullptr) return nullptr;
  std::lock_guard<std::recursive_mutex> tree(treeLock);
  ZBN_Events_Area* area = usableEventsArea();
  return area != nullptr ? area->setEventTemplate(eventTemplate) : nullptr;
}

ZBN_ReturnCode ZBN_Broker::postEvent(ZBN_EVDR* data) {
  if (status != 0) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  if (data == nullptr) return ZBN_ReturnCode(ZBN_RC_NO_RECORD);
  // Posting never makes the area: its template's setting does (and makes it
  // again after a missed lock).
  std::lock_guard<std::recursive_mutex> tree(treeLock);
  if (!eventsUsable(eventsArea)) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  return eventsArea->postEvent(data);
}

void ZBN_Broker::dump() {
  ZBN_POINT("zbncbrkr", "ZBN_Broker::dump");
  if (statsArea == nullptr) createStatisticsArea();
  if (statsArea != nullptr && statsArea->OK() && statsArea->getAddress() != nullptr) {
    ZBN_TraceLine(&RAS1__EPB_, __LINE__, "Statistics area");
    statsArea->dump();
  } else {
    ZBN_TraceLine(&RAS1__EPB_, __LINE__, "Statistics area unavailable");
  }
  // Held through the whole events dump, so that another thread cannot replace the area while it is
  // printed.
  std::lock_guard<std::recursive_mutex> tree(treeLock);
  if (ZBN_Events_Area* events = usableEventsArea()) {
    ZBN_TraceLine(&RAS1__EPB_, __LINE__, "Events area");
    events->dump();
  } else {
    ZBN_TraceLine(&RAS1__EPB_, __LINE__, "Events area unavailable");
  }
}

void ZBN_Broker::print() {
  ZBN_VXSI_Resource::print();
  executionGroups.print();
}

}  // namespace zbn
