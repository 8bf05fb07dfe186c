// The detail rows of the VXI records, accounting and statistics alike: the
// seven message-detail rows (QMVXIMDET) and the eight call-detail rows
// (QMVXICDET) of one record; a history read adds each kind once per record.
#pragma once

#include <cstdint>

#include "zvx/streams/record_rows.h"
#include "zvx_qmvxicdet.h"
#include "zvx_qmvximdet.h"

namespace zvx {

template <class Record>
int AddVXIMessageRows(Record& record, zvx_qmvximdet_base& agent, const zvx_qmvximdet_data_t& row, int history) {
  if (HistoryTaken(history, record.messageHis)) return 1;
  for (int metric = 0; metric <= 6; ++metric) {
    zvx_qmvximdet_data_t copy = row;
    if (record.GetMessageDetailData(copy, metric)) agent.AddData(&copy, 1);
  }
  return 1;
}

template <class Record>
int AddVXICallRows(Record& record, zvx_qmvxicdet_base& agent, const zvx_qmvxicdet_data_t& row, int history) {
  if (HistoryTaken(history, record.callHis)) return 1;
  zvx_qmvxicdet_data_t copy = row;
  for (int metric = 0; metric <= 7; ++metric) {
    Record::initCallDetailData(copy);
    if (record.GetCallDetail(copy, metric)) agent.AddData(&copy, 1);
  }
  return 1;
}

}  // namespace zvx
