// What every accounting and statistics record does alike when it hands rows to
// a table: a history read takes each record (or each kind of its rows) once,
// and every row carries the record's interval.
#pragma once

#include <cstdint>
#include <vector>

#include "zvx/streams/as_records.h"

namespace zvx {

// True when a history read has taken these rows of the record before; marks
// them taken otherwise. A sample (history 0) always takes them.
inline bool HistoryTaken(int history, int32_t& taken) {
  if (!history) return false;
  if (taken) return true;
  taken = 1;
  return false;
}

// The start, end and length of the record's interval.
template <class Row>
void FillIntervalColumns(const AGFAccountStatisticsBase& record, Row& row) {
  AGFASInfoBase::FormatDateTime(row.intst_dttm, sizeof row.intst_dttm, record.startDate, record.startTime);
  AGFASInfoBase::FormatDateTime(row.inted_dttm, sizeof row.inted_dttm, record.endDate, record.endTime);
  row.intrvl_tm = record.secElapsed;
}

// One row per group of a queue or channel record: `fill` makes the group's row
// and returns false for a group the request does not want; the record adds its
// interval, command level and object count. 1 when a row was handed over or a
// history read skips the record; else 0.
template <class Group, class Row, class Agent, class Fill>
int AddGroupRows(AGFAccountStatisticsBase& record, Agent& agent, const Row& row, int history,
                 const std::vector<Group*>& groups, int32_t objectCount, Fill fill) {
  if (HistoryTaken(history, record.hisAccess)) return 1;
  int result = 0;
  for (Group* group : groups) {
    Row copy = row;
    if (!fill(*group, copy)) continue;
    FillIntervalColumns(record, copy);
    copy.cmd_level = record.commandLevel;
    copy.obj_count = objectCount;
    agent.AddData(&copy, 1);
    result = 1;
  }
  return result;
}

}  // namespace zvx
