// A walk over the records of a statistics reader in modes 1, 2 and 3 that
// stops at every interval entry of each record, and once at a record without
// entries. The caller holds the resource lock from first() to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zvx/collectors/collector_columns.h"
#include "zvx/streams/stat_readers.h"

namespace zvx {

// Reader: void(Record** result, void** cursor, int mode), one call of the
// statistics reader with the walk's fixed names and kind.
template <class Record, class Entry, class Reader>
class StatisticsWalk {
 public:
  explicit StatisticsWalk(Reader reader) : reader_(reader) {}
  StatisticsWalk(const StatisticsWalk&) = delete;
  StatisticsWalk& operator=(const StatisticsWalk&) = delete;
  ~StatisticsWalk() { end(); }

  // true while a record is current.
  bool first() { return place(step(1)); }
  bool next() {
    if (entry_ != nullptr && entry_->next != nullptr) {
      entry_ = entry_->next;
      return true;
    }
    return place(step(2));
  }
  // Ends an iteration that is still open.
  void end() {
    if (cursor_ != nullptr) reader_(&record_, &cursor_, 3);
    record_ = nullptr;
    entry_ = nullptr;
  }
  const Record& record() const { return *record_; }
  // The current entry; null for a record without entries.
  const Entry* entry() const { return entry_; }

 private:
  bool step(int mode) {
    reader_(&record_, &cursor_, mode);
    return record_ != nullptr;
  }
  bool place(bool current) {
    entry_ = current ? record_->stats : nullptr;
    return current;
  }

  Reader reader_;
  Record* record_ = nullptr;
  void* cursor_ = nullptr;
  const Entry* entry_ = nullptr;
};

// A terminated copy of the origin-node record's queue-manager name, for the
// readers' name parameter.
struct ManagerName {
  explicit ManagerName(const char (&qmname)[48]) {
    std::memcpy(text, qmname, 48);
    text[48] = '\0';
  }
  char text[49];
};

// The entries of the queue and of the channel statistics list (0 without
// them); the caller holds the resource lock.
size_t QueueStatisticsEntries();
size_t ChannelStatisticsEntries();
// One of the two counts, taken under the resource lock (0 when the agent's stop refused it).
uint32_t CountUnderLock(size_t (*count)());

// The history collection's delivery: under the resource lock, one row per
// entry of every record of the walk (a record without entries gives none), on
// a zeroed row with the origin columns of the agent's queue manager; none when
// the agent's stop refused the lock.
template <class Row, class Agent, class Walk, class Fill>
void DeliverEntriesUnderLock(Agent& agent, Walk& walk, Fill fill) {
  Row row;
  std::memset(&row, 0, sizeof row);
  FillOriginColumns(*agent.originNode, row.originnode, row.qmname, row.host_name);
  if (!LockResources()) return;
  for (bool current = walk.first(); current; current = walk.next()) {
    if (walk.entry() == nullptr) continue;
    fill(row, walk.record(), *walk.entry());
    agent.AddData(&row, 1);
  }
  UnlockResources();
  walk.end();
}

// One row per entry of each record of a reader's mode-0 chain.
template <class Agent, class Row, class Record, class Fill>
void DeliverChain(Agent& agent, Row& row, const Record* chain, Fill fill) {
  for (const Record* record = chain; record != nullptr; record = record->next) {
    for (const auto* entry = record->stats; entry != nullptr; entry = entry->next) {
      fill(row, *record, *entry);
      agent.AddData(&row, 1);
    }
  }
}

}  // namespace zvx
