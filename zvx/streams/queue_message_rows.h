// The message-detail rows (QMVXIMDET) of the queue records, accounting and
// statistics alike: one row per message metric of a group of the record; a
// history read adds the rows of every group, once per record.
#pragma once

#include <vector>

#include "zvx/streams/record_rows.h"
#include "zvx_qmvximdet.h"

namespace zvx {

// Metrics tried for a queue group's message detail (not every one gives a row).
inline constexpr int kQueueMessageMetrics = 16;

template <class Group>
int AddQueueGroupMessageRows(const AGFAccountStatisticsBase& record, zvx_qmvximdet_base& agent,
                             const zvx_qmvximdet_data_t& row, Group* group) {
  if (group == nullptr) return 0;
  zvx_qmvximdet_data_t copy = row;
  for (int metric = 0; metric < kQueueMessageMetrics; ++metric) {
    AGFASInfoBase::initMessageDetailData(copy);
    if (!group->GetMessageDetailData(copy, metric, record.secElapsed)) continue;
    FillIntervalColumns(record, copy);
    agent.AddData(&copy, 1);
  }
  return 1;
}

template <class Group>
int AddQueueMessageRows(AGFAccountStatisticsBase& record, zvx_qmvximdet_base& agent, const zvx_qmvximdet_data_t& row,
                        const std::vector<Group*>& groups, int sampleHandle, int history) {
  if (history) {
    if (HistoryTaken(history, record.messageHis)) return 1;
    for (Group* group : groups) AddQueueGroupMessageRows(record, agent, row, group);
    return 1;
  }
  for (Group* group : groups) {
    if (group->SampleHandle() == sampleHandle) {
      AddQueueGroupMessageRows(record, agent, row, group);
      return 1;
    }
  }
  return 0;
}

}  // namespace zvx
