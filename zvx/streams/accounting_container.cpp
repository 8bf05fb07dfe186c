/*
 * Keeps accounting records in two lists, oldest first, and turns them into table rows on request.
 * Current and recent reads walk back from the newest record and stop at a limit, while history
 * reads pass over records already delivered. Each history read also sets a flag that stays set,
 * and CheckOverdue hands these flags to the lists so that retention can take account of readers
 * still to come. Nothing here takes the lock, so callers must hold it.
 */
#include "zvx/streams/accounting_container.h"

#include "zvx/streams/queue_accounting.h"
#include "zvx/streams/vxi_accounting.h"
#include "zvx_qmq_acct.h"
#include "zvx_qmvxiacct.h"
#include "zvx_qmvxicdet.h"
#include "zvx_qmvximdet.h"

namespace zvx {

namespace {

// The cast is unchecked. It holds because each list is filled by one append method that accepts a
// single record type.
template <class Record>
Record* as(AGFAccountStatisticsBase* record) {
  return static_cast<Record*>(record);
}

}  // namespace

void AGFAccountingContainer::appendVXIAccounting(AGFVXIAccounting* record) {
  if (record != nullptr) vxiList.append(record);
}

void AGFAccountingContainer::appendQueueAccounting(AGFQueueAccounting* record) {
  if (record != nullptr) queueList.append(record);
}

int AGFAccountingContainer::GetVXIAccounting(zvx_qmvxiacct_base& agent, zvx_qmvxiacct_data_t& row, int kind,
                                             const char* applName) {
  // Set before the kind is tested, so the row carries the kind even when the result is 0.
  row.querytype = kind;
  const auto& records = vxiList.records();
  if (kind == kReadCurrent || kind == kReadRecent) {
    // The limit counts matching records, not visited ones. With applications A, B, A, B, A and
    // filter B, a current read skips the newest record and delivers the fourth.
    const unsigned limit = kind == kReadCurrent ? 1 : recentSample;
    unsigned count = 0;
    for (auto it = records.rbegin(); it != records.rend() && count < limit; ++it) {
      auto* record = as<AGFVXIAccounting>(*it);
      if (!record->matchApplName(applName)) continue;
      record->GetData(agent, row, 0);
      ++count;
    }
    return 1;
  }
  if (kind == kReadHistory) {
    // Set even when the list is empty, so records that arrive later are already kept for the next
    // history read.
    vxiHistory = 1;
    // The application filter is not applied here; each record not yet read for history is
    // delivered, newest first.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (!(*it)->isHisAccess()) as<AGFVXIAccounting>(*it)->GetData(agent, row, 1);
    return 1;
  }
  return 0;
}

int AGFAccountingContainer::GetQueueAccounting(zvx_qmq_acct_base& agent, zvx_qmq_acct_data_t& row, int kind,
                                               const char* applName, const char* queueName) {
  row.querytype = kind;
  const auto& records = queueList.records();
  if (kind == kReadCurrent || kind == kReadRecent) {
    const unsigned limit = kind == kReadCurrent ? 1 : recentSample;
    unsigned count = 0;
    for (auto it = records.rbegin(); it != records.rend() && count < limit; ++it) {
      auto* record = as<AGFQueueAccounting>(*it);
      // A record counts only if it also gave data for the queue, so a newest record without that
      // queue does not use up the limit of a current read.
      if (record->matchApplName(applName) && record->GetData(agent, row, queueName, 0)) ++count;
    }
    return 1;
  }
  if (kind == kReadHistory) {
    queueHistory = 1;
    // The empty queue name replaces the caller's filter, so history is not narrowed to one queue.
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (!(*it)->isHisAccess()) as<AGFQueueAccounting>(*it)->GetData(agent, row, "", 1);
    return 1;
  }
  return 0;
}

int AGFAccountingContainer::GetVXIDetail(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle,
                                         int history) {
  const auto& records = vxiList.records();
  if (history) {
    // This flag is shared with GetQueueDetail, and CheckOverdue passes it to both lists.
    messageHistory = 1;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (!(*it)->isMessageHis()) as<AGFVXIAccounting>(*it)->GetMessageData(agent, row, 1);
    return 1;
  }
  for (AGFAccountStatisticsBase* record : records) {
    // The first match ends the search. An unknown handle gives no rows, but the result is still 1.
    if (as<AGFVXIAccounting>(record)->SampleHandle() == sampleHandle) {
      as<AGFVXIAccounting>(record)->GetMessageData(agent, row, 0);
      break;
    }
  }
  return 1;
}

int AGFAccountingContainer::GetVXIDetail(zvx_qmvxicdet_base& agent, zvx_qmvxicdet_data_t& row, int sampleHandle,
                                         int history) {
  const auto& records = vxiList.records();
  if (history) {
    callHistory = 1;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (!(*it)->isCallHis()) as<AGFVXIAccounting>(*it)->GetCallData(agent, row, 1);
    return 1;
  }
  for (AGFAccountStatisticsBase* record : records) {
    if (as<AGFVXIAccounting>(record)->SampleHandle() == sampleHandle) {
      as<AGFVXIAccounting>(record)->GetCallData(agent, row, 0);
      break;
    }
  }
  return 1;
}

int AGFAccountingContainer::GetQueueDetail(zvx_qmvximdet_base& agent, zvx_qmvximdet_data_t& row, int sampleHandle,
                                           int history) {
  const auto& records = queueList.records();
  if (history) {
    messageHistory = 1;
    for (auto it = records.rbegin(); it != records.rend(); ++it)
      if (!(*it)->isMessageHis()) as<AGFQueueAccounting>(*it)->GetMessageData(agent, row, 0, 1);
    return 1;
  }
  // The handle belongs to a queue group inside a record, so each record searches its own groups
  // and reports whether it found the handle.
  for (AGFAccountStatisticsBase* record : records)
    if (as<AGFQueueAccounting>(record)->GetMessageData(agent, row, sampleHandle, 0)) break;
  return 1;
}

void AGFAccountingContainer::CheckOverdue() {
  vxiList.check(recentSample, vxiHistory, messageHistory, callHistory);
  // Queue records have no call detail read, hence the constant 0 where the other list gets
  // callHistory.
  queueList.check(recentSample, queueHistory, messageHistory, 0);
}

}  // namespace zvx
