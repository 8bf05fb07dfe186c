// History readers: each reads a table's whole history file in its constructor
// and keeps a copy of every row that matches the request, in file order, for a
// collector to walk with entries() and at(). Origin nodes are compared over
// their 128 bytes and times as 16-character time stamps, byte by byte; a name
// is a prefix of its column's raw bytes (an empty name matches every row, one
// longer than its column none).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "zvx/runtime/memory_manager.h"
#include "zvx/streams/history_files.h"
#include "zvx_qmch_lh_data.h"
#include "zvx_qmeventh_data.h"
#include "zvx_qmq_lh_data.h"

namespace zvx {

// One stored row of QMEVENTH, QMCH_LH or QMQ_LH.
class EVHRow : public CMMemoryManager, public zvx_qmeventh_data_t {};
class CLHRow : public CMMemoryManager, public zvx_qmch_lh_data_t {};
class QLHRow : public CMMemoryManager, public zvx_qmq_lh_data_t {};
static_assert(sizeof(EVHRow) == sizeof(zvx_qmeventh_data_t));
static_assert(sizeof(CLHRow) == sizeof(zvx_qmch_lh_data_t));
static_assert(sizeof(QLHRow) == sizeof(zvx_qmq_lh_data_t));

// The matching rows of one reader; deleting the reader deletes them.
template <class Row>
class HistoryRowList {
 public:
  size_t entries() const { return rows_.size(); }
  Row* at(size_t position) const { return rows_.at(position).get(); }
  void append(Row* row) { rows_.emplace_back(row); }

 private:
  std::vector<std::unique_ptr<Row>> rows_;
};

// The event log: with an event id, the rows of that id at exactly fromTime;
// without one (null), the rows from fromTime to toTime, both included.
class EventHistoryFiles : public CMMemoryManager {
 public:
  EventHistoryFiles(const char* originNode, const char* eventId, const char* fromTime, const char* toTime);
  size_t entries() const { return rows_.entries(); }
  EVHRow* at(size_t position) const { return rows_.at(position); }

 private:
  HistoryFiles file_;
  HistoryRowList<EVHRow> rows_;
};

// The channel history: rows whose channel, job and connection names begin
// with the given ones, from fromTime to toTime.
class ChannelHistoryFiles : public CMMemoryManager {
 public:
  ChannelHistoryFiles(const char* originNode, const char* channelName, const char* connectionName,
                      const char* mcaJobName, const char* fromTime, const char* toTime);
  size_t entries() const { return rows_.entries(); }
  CLHRow* at(size_t position) const { return rows_.at(position); }

 private:
  HistoryFiles file_;
  HistoryRowList<CLHRow> rows_;
};

// The queue history: rows whose queue name begins with the given one, from
// fromTime to toTime.
class QueueHistoryFiles : public CMMemoryManager {
 public:
  QueueHistoryFiles(const char* originNode, const char* queueName, const char* fromTime, const char* toTime);
  size_t entries() const { return rows_.entries(); }
  QLHRow* at(size_t position) const { return rows_.at(position); }

 private:
  HistoryFiles file_;
  HistoryRowList<QLHRow> rows_;
};

}  // namespace zvx
