// ZBN_Broker: the root of one broker's tree and the owner of its segment
// attachment, statistics area and events area. The plug-in node writes
// through it, the broker agent and the dump tool read through it.
//
// Lock order: the statistics-area lock before any record lock. A per-message
// update holds only its record's lock; at a counter maximum it releases that
// lock before the full reset (area lock, then each statistics record's lock
// while it is written) and takes it again for the retry.
#pragma once

#include <mutex>

#include "zbn/model/zbncarea.h"
#include "zbn/model/zbncevar.h"
#include "zbn/model/zbncexgr.h"
#include "zbn/model/zbncridx.h"
#include "zbn/model/zbncshm.h"

namespace zbn {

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
  ZBN_ReturnCode updateStatistics(ZBN_STIR* record, _TimeStamp queued, _TimeStamp elapsed, int size);
  // Adds counts that were not written when they were made (their record's
  // lock not had in time) to the record, under its lock: ZBN_RC_MUTEX when
  // the lock is not had now either (the counts are the caller's still).
  ZBN_ReturnCode addStatistics(ZBN_STIR* record, const ZBN_STIR& counts);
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
