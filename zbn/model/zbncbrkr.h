// ZBN_Broker: the root of one broker's tree and the owner of its segment
// attachment, statistics area and events area. The plug-in node writes
// through it, the broker agent and the dump tool read through it.
//
// Lock order: the statistics-area lock before any record lock. A per-message
// update holds only its record's lock; at a counter maximum it releases that
// lock before the full reset (area lock, then each statistics record's lock
// while it is written) and takes it again for the retry. Counts a writer kept
// for later are written under the area lock and then the record's.
#pragma once

#include <mutex>

#include "zbn/model/zbncarea.h"
#include "zbn/model/zbncevar.h"
#include "zbn/model/zbncexgr.h"
#include "zbn/model/zbncridx.h"
#include "zbn/model/zbncshm.h"

namespace zbn {

class ZBN_Broker;

// Counts of messages that a writer could not write when they passed (a lock
// not had in time, no record yet, or a counter maximum whose reset could not
// be had), and the statistics reset they came after. ZBN_Broker::addStatistics
// writes them, or drops them when the broker's statistics were reset after
// they were kept: no count from before a reset shows after it.
struct ZBN_Kept_Counts {
  ZBN_STIR counts{0};
  // The reset time stored in the writer's segment when the first of them was
  // kept; not known when the writer had no segment then, or has followed
  // another one since.
  int resetTimeKnown = 0;
  unsigned int resetTime = 0;
  // They met a counter maximum (reported) and await the reset it calls for,
  // which their writing does unless another reset comes first.
  int maximumReported = 0;

  int isEmpty() const { return counts.isEmpty(); }
  // Keeps one message; the first one notes the broker's stored reset time.
  // Where the broker record's place is known (a lock wait has just run out:
  // its read costs nothing beside it), the counts follow a reset since
  // (followReset). Without it (no record yet) the messages kept after a
  // reset go with those kept before it.
  void keep(ZBN_Broker* broker, _TimeStamp queued, _TimeStamp elapsed, int size);
  // Whether a segment whose stored reset time is this one was reset after
  // the counts were kept. Without a known reset time: a reset stamped in or
  // after the second of the first kept count (a reset in that second may
  // have come just before it: those counts are dropped all the same).
  int resetSince(unsigned int storedResetTime) const;
  // After a reset since they were kept the counts are dropped, unless they
  // awaited the reset of a counter maximum: that reset (another writer's at
  // the same maximum, say) was theirs, and they now come after it.
  void followReset(unsigned int storedResetTime);
  void clear();
};

class ZBN_Broker : public ZBN_VXSI_Resource {
 public:
  static ZBN_String getTempDirectory();

  explicit ZBN_Broker(const ZBN_Resource_ID* id);
  // Waits for the segment's and the attach table's locks up to lockWaitSeconds
  // (a user's command: kCommandLockWaitSeconds) instead of a message's wait.
  ZBN_Broker(const ZBN_Resource_ID* id, double lockWaitSeconds);
  ~ZBN_Broker() override;

  void init(const ZBN_Resource_ID* id);
  void createStatisticsArea();
  void createEventsArea();
  void cleanup();
  void flush() { executionGroups.cleanup(); }

  ZBN_Execution_Group_Set* getExecutionGroups() { return &executionGroups; }
  ZBN_BRIR* getInformationRecord() const { return static_cast<ZBN_BRIR*>(informationRecord); }
  ZBN_Stats_Area* getStatsArea() const { return statsArea; }
  // Non-zero when the segment this tree reads or writes is no longer the
  // broker's (see ZBN_Shared_Memory::isReplaced): a reader or writer attaches
  // anew. isSegmentRemoved asks only whether it was removed.
  int isSegmentReplaced() const { return sharedMemory != nullptr ? sharedMemory->isReplaced() : 0; }
  int isSegmentRemoved() const { return sharedMemory != nullptr ? sharedMemory->isRemoved() : 0; }
  ZBN_Execution_Group* findExecutionGroup(const ZBN_Resource_ID* id);
  ZBN_Execution_Group* insertExecutionGroup(const ZBN_EGIR* record);
  ZBN_Execution_Group* insertExecutionGroup(const ZBN_Resource_ID* id);

  ZBN_ReturnCode readStatsArea(int keepAll);
  ZBN_ReturnCode findExecutionGroups(ZBN_Record_Set* records, int keepAll);
  ZBN_ReturnCode getRecords(ZBN_Record_Set* set) override;
  ZBN_ReturnCode putRecord(ZBN_Record* record);
  ZBN_ReturnCode getRecord(ZBN_Record* record);
  ZBN_ReturnCode populateStatsArea();
  // Marks the node deleted and writes its record under the statistics area's
  // lock: 1 when written, 0 when the lock was not had in time (the node is
  // marked in this tree only).
  int deleteNode(ZBN_Node* node);

  void initStatistics() override;
  ZBN_ReturnCode getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other) override;
  // Counts one message. ZBN_RC_COUNTER_MAX: the record is at its maximum and
  // the reset that calls for was not had (the statistics area's lock not had
  // in time): nothing was counted, and the caller keeps the message
  // (ZBN_Kept_Counts), whose writing does the reset. ZBN_RC_MUTEX: a lock of
  // the record not had in time, nothing counted.
  ZBN_ReturnCode updateStatistics(ZBN_STIR* record, _TimeStamp queued, _TimeStamp elapsed, int size);
  // Writes kept counts into the record, or drops them when the broker's
  // statistics were reset after they were kept. Under the statistics area's
  // lock, which every reset holds throughout, then the record's: no reset
  // comes between the check and the write. Counts that would take the record
  // past its maximum reset the broker first, as a message does. 0 when
  // written or dropped (kept is then empty); ZBN_RC_MUTEX when a lock was
  // not had in time (kept stays the caller's).
  ZBN_ReturnCode addStatistics(ZBN_STIR* record, ZBN_Kept_Counts& kept);
  // The reset time stored in the segment now, read without a lock as readers
  // read: 1 with *time set (0 when the area holds no broker record yet), 0
  // when it cannot be read. Where this tree has not read or written the
  // broker record yet, the whole area is read for it, unless readArea is 0.
  int storedResetTime(unsigned int* time, int readArea = 1);
  // 1 when every lock was had; 0 when one was not had in time (what it
  // guards is left as it was). The agent's reset (underRecordLocks 1) waits
  // as a command does: a user's reset is not skipped for busy writers.
  int resetStatistics(int underRecordLocks);
  ZBN_ReturnCode resetStatistics(ZBN_STIR* record);
  unsigned int lastResetTime() const;
  // 1 when the segment or one of its areas was not usable because a lock of
  // the segment was not had in time (not because of the segment itself): a
  // later attempt may find it usable, so the tree must not be taken for an
  // empty or a refused one.
  int segmentLockMissed() const {
    return segmentLockWasMissed != 0 || (sharedMemory != nullptr && sharedMemory->lockMissed() != 0) ? 1 : 0;
  }

  int isEmpty();
  int isEventAreaEmpty();
  ZBN_ReturnCode getEvents(ZBN_Ordered_Record_Set* events);
  ZBN_EVTR* setEventTemplate(ZBN_EVTR* eventTemplate);
  ZBN_ReturnCode postEvent(ZBN_EVDR* data);
  void dump();
  void print() override;

 private:
  ZBN_ReturnCode findExecutionGroups(const class ZBN_Record_Index& records, int keepAll);
  // The events area, made when there is none and made again when the last
  // attempt could not place it or one of its two areas (a lock not had in
  // time): a passing outage does not cost the events for good. Null when it
  // cannot be used now. Under treeLock.
  ZBN_Events_Area* usableEventsArea();
  void reportCounterMaximum();
  // After a reset of the broker for a record that could not take a count
  // (resetDone 0: the reset was not had): takes the record's lock again and
  // re-reads it. A record that a reset done did not reach (outside the live
  // tree, or its lock not had then) and that still cannot take adding
  // messages is reset alone, so that the counts that met the maximum are
  // written. 0 when the lock was not had.
  int relockAfterReset(ZBN_STIR* record, int64_t adding, int resetDone);
  // The reset of the broker for a record that cannot take adding messages,
  // under the statistics area's lock: not done when the record can take them
  // once the lock is had (a reset came meanwhile). 1 when the record was
  // found reset or the reset was had, 0 when the area's lock was not had.
  int resetForMaximum(ZBN_STIR* record, int64_t adding);
  ZBN_ReturnCode addKeptHeld(ZBN_STIR* record, ZBN_Kept_Counts& kept);

  ZBN_Shared_Memory* sharedMemory = nullptr;
  ZBN_Stats_Area* statsArea = nullptr;
  ZBN_Events_Area* eventsArea = nullptr;
  ZBN_Execution_Group_Set executionGroups;
  // readStatsArea's records and their index, kept from read to read so that
  // a read of many records finds their containers' memory made.
  ZBN_Record_Set readRecords;
  ZBN_Record_Index readIndex;
  // Serialises this object's counting, resets and events-area changes between
  // the threads that share it (the instances of one plug-in node).
  std::recursive_mutex treeLock;
  // The record locks' wait during resetStatistics(int), and whether one of
  // them was not had in time.
  double resetLockWaitSeconds = kLockWaitSeconds;
  int resetLockMissed = 0;
  double segmentLockWaitSeconds = kLockWaitSeconds;
  int segmentLockWasMissed = 0;
};

}  // namespace zbn
