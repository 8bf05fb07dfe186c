/*
 * Finds queue and channel histories and has them fill records for the caller, either as a chain
 * from one call or one record per call. A single call selects its histories under a lock it takes
 * itself, while an iteration keeps only an index into the live list behind the caller's cursor, so
 * the list must not change between its calls. Each selected history passes through GetQStat or
 * GetCStat, which obtain a record, let the history fill it for the wanted type and then place it
 * in the result. The end of an iteration frees the record and the iterator together.
 */
#include "zvx/streams/stat_readers.h"

#include <cstdint>
#include <cstring>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/lock.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/stat_fields.h"
#include "zvx/streams/stat_trace.h"

namespace zvx {

namespace {

// Stored as the iterator's position in place of a list index once the record of a named queue has
// been handled.
constexpr uint32_t kNamedRecordGiven = UINT32_MAX;

TracePoint kQueueReader = ZVX_STAT_POINT("ZVX_GetQueueStatistics");
TracePoint kChannelReader = ZVX_STAT_POINT("ZVX_GetChannelStatistics");
TracePoint kQueueNext = ZVX_STAT_POINT("QStatisticsIterator::Next");
TracePoint kChannelNext = ZVX_STAT_POINT("CStatisticsIterator::Next");

bool empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// A missing manager and missing streams both give NULL, which the callers treat as having no
// histories.
AGFQueueStatsQueue* queueList(AGFVXManagerResource* manager) {
  return manager != nullptr && manager->Streams != nullptr ? &manager->Streams->QueueHistories : nullptr;
}

AGFChannelStatsQueue* channelList(AGFVXManagerResource* manager) {
  return manager != nullptr && manager->Streams != nullptr ? &manager->Streams->ChannelHistories : nullptr;
}

// Walks the links themselves rather than the records, so an empty chain needs no special case.
// Each append passes over the whole chain.
template <typename Record>
void appendToChain(Record** chain, Record* record) {
  while (*chain != nullptr) chain = &(*chain)->next;
  *chain = record;
}

// The record of step A: new in modes 0 and 1, else the reused one, zeroed;
// NULL (message 3 logged) when a new one cannot be made.
template <typename Record>
Record* recordFor(Record** result, int mode, const char* what) {
  // A mode 2 call whose result is NULL also gets a new record, since there is none to reuse.
  if (mode == 0 || mode == 1 || *result == nullptr) {
    auto* record = new Record();
    if (record == nullptr) LogAllocationFailure(what);
    return record;
  }
  (*result)->Init();
  // Init clears the stats pointer as well, so its chain must be freed before this point; the mode
  // 2 path does that through freeStatsOf.
  return *result;
}

template <typename Record>
void placeRecord(Record** result, Record* record, int mode) {
  // Cleared after the history has filled the record, so that the next walk along the chain ends
  // here.
  record->next = nullptr;
  // Mode 0 adds at the tail, which keeps the records in list order.
  if (mode == 0)
    appendToChain(result, record);
  else
    *result = record;
}

void GetQStat(AGFQueueStats* history, StatType type, ZVX_GetQueueStatistics_Data** result, int mode,
              AGFVXManagerResource* manager) {
  ZVX_GetQueueStatistics_Data* record = recordFor(result, mode, "ZVX_GetQueueStatistics_Data");
  if (record == nullptr) return;
  // Another type fills nothing, yet the record is still placed in the result.
  switch (type) {
    case StatCurrent: history->GetQueueStatistics(manager, record); break;
    case StatRecent: history->GetQueueStatsAll(manager, record); break;
    case StatHistory: history->GetQueueStatsHistory(manager, record); break;
    default: break;
  }
  placeRecord(result, record, mode);
}

void GetCStat(AGFChannelStats* history, StatType type, ZVX_GetChannelStatistics_Data** result, int mode,
              AGFVXManagerResource* manager) {
  ZVX_GetChannelStatistics_Data* record = recordFor(result, mode, "ZVX_GetChannelStatistics_Data");
  if (record == nullptr) return;
  switch (type) {
    case StatCurrent: history->GetChannelStatistics(manager, record); break;
    case StatRecent: history->GetChannelStatsAll(manager, record); break;
    case StatHistory: history->GetChannelStatsHistory(manager, record); break;
    default: break;
  }
  placeRecord(result, record, mode);
}

// The cursor is a void pointer, so Cursor must be the type that mode 1 created, or the delete
// would be undefined. Both pointers are cleared, which makes a second call harmless.
template <typename Record, typename Cursor>
void endIteration(Record** result, void** cursor) {
  if (*result != nullptr) {
    ZVX_FreeData(*result);
    *result = nullptr;
  }
  delete static_cast<Cursor*>(*cursor);
  *cursor = nullptr;
}

// Frees only the detail chain and keeps the record for reuse. Clearing the pointer prevents a
// second free of the same chain.
template <typename Record>
void freeStatsOf(Record* record) {
  if (record == nullptr) return;
  ZVX_FreeData(record->stats);
  record->stats = nullptr;
}

}  // namespace

AGFQueueStats* QStatisticsIterator::Next(AGFVXManagerResource* manager) {
  ZVX_STAT_TRACE(kQueueNext);
  AGFQueueStatsQueue* list = queueList(manager);
  if (list == nullptr) return nullptr;
  while (position < list->entries()) {
    // The position advances before the checks, so a skipped alias is not met again.
    auto* history = static_cast<AGFQueueStats*>(list->at(position++));
    if (history->QueueType() != AGFQueueStats::kAliasQueue) return history;
    const char* base = history->BaseQueueName();
    // An alias that names no base, or itself, is left out.
    if (base[0] == '\0' || std::strcmp(base, history->ResourceName()) == 0) continue;
    // find moves the list's search position; the walk keeps its own.
    auto* baseHistory = static_cast<AGFQueueStats*>(list->find(base));
    if (baseHistory != nullptr) {
      // The base has a history of its own. The alias is reported if that base is not an alias, and
      // skipped if it is one.
      if (baseHistory->QueueType() != AGFQueueStats::kAliasQueue) return history;
      continue;
    }
    char key[49];
    // The manager's queues are looked up by a padded key of 48 characters, unlike the histories,
    // which are found by the plain name. The extra byte holds the terminator.
    PlacePadded(key, 48, base);
    key[48] = '\0';
    // Without a base history the alias is reported only if the base is unknown as a queue too. A
    // base that exists but has no history yet hides its alias.
    if (manager->Queues.Find(key, 48, 0) == nullptr) return history;
  }
  return nullptr;
}

AGFChannelStats* CStatisticsIterator::Next(AGFVXManagerResource* manager) {
  ZVX_STAT_TRACE(kChannelNext);
  AGFChannelStatsQueue* list = channelList(manager);
  if (list == nullptr || position >= list->entries()) return nullptr;
  return static_cast<AGFChannelStats*>(list->at(position++));
}

void ZVX_GetQueueStatistics(char* queueName, char*, ZVX_GetQueueStatistics_Data** result, StatType type,
                            void** cursor, int mode, unsigned long*) {
  ZVX_STAT_TRACE(kQueueReader);
  AGFVXManagerResource* manager = pAGFVXManagerResource;
  // Ending comes first because it needs neither a manager nor the lock.
  if (mode == 3) {
    endIteration<ZVX_GetQueueStatistics_Data, QStatisticsIterator>(result, cursor);
    return;
  }
  if (mode == 0) {
    *result = nullptr;
    // An empty name gives nothing here, whereas in an iteration it selects all queues.
    if (manager == nullptr || empty(queueName)) return;
    // Refused by the agent's stop: no record.
    const StopAwareHold hold(manager->ResourceLock);
    if (!hold.held()) return;
    AGFQueueStatsQueue* list = queueList(manager);
    auto* history = list != nullptr ? static_cast<AGFQueueStats*>(list->find(queueName)) : nullptr;
    if (history != nullptr) GetQStat(history, type, result, 0, manager);
    return;
  }
  if (mode == 1) {
    *result = nullptr;
    auto* iterator = new QStatisticsIterator();
    if (iterator == nullptr) {
      LogAllocationFailure("Queue Statistics Iterator");
      return;
    }
    *cursor = iterator;
  } else {
    freeStatsOf(*result);
  }
  auto* iterator = static_cast<QStatisticsIterator*>(*cursor);
  if (iterator == nullptr) return;
  CheckResourceLockHeld();
  AGFQueueStats* history = nullptr;
  if (!empty(queueName)) {
    // A named queue: its record once, then the end.
    if (iterator->position != kNamedRecordGiven && manager != nullptr) {
      AGFQueueStatsQueue* list = queueList(manager);
      history = list != nullptr ? static_cast<AGFQueueStats*>(list->find(queueName)) : nullptr;
    }
    // Set even when the lookup found nothing, so the named queue is not searched for again.
    iterator->position = kNamedRecordGiven;
  } else if (manager != nullptr) {
    history = iterator->Next(manager);
  }
  if (history == nullptr) {
    endIteration<ZVX_GetQueueStatistics_Data, QStatisticsIterator>(result, cursor);
    return;
  }
  GetQStat(history, type, result, mode, manager);
}

void ZVX_GetChannelStatistics(char* channelName, char* connectionName, char*, ZVX_GetChannelStatistics_Data** result,
                              StatType type, void** cursor, int mode, unsigned long*) {
  ZVX_STAT_TRACE(kChannelReader);
  AGFVXManagerResource* manager = pAGFVXManagerResource;
  if (mode == 3) {
    endIteration<ZVX_GetChannelStatistics_Data, CStatisticsIterator>(result, cursor);
    return;
  }
  if (mode == 0) {
    *result = nullptr;
    if (manager == nullptr) return;
    // Refused by the agent's stop: no record.
    const StopAwareHold hold(manager->ResourceLock);
    // A refused hold is turned into a missing list, so both leave by the same return with an empty
    // result.
    AGFChannelStatsQueue* list = hold.held() ? channelList(manager) : nullptr;
    if (list == nullptr) return;
    char connection[265];
    for (size_t i = 0; i < list->entries(); ++i) {
      auto* history = static_cast<AGFChannelStats*>(list->at(i));
      // The connection is compared only when a channel name is given; with an empty channel name
      // it is ignored and every history is taken.
      if (!empty(channelName)) {
        if (std::strcmp(history->ResourceName(), channelName) != 0) continue;
        // The stored connection name is trimmed first, so connectionName has to come without
        // padding to match.
        CopyTrimmed(connection, 264, history->connectionName, std::strlen(history->connectionName));
        if (!empty(connectionName) && std::strcmp(connection, connectionName) != 0) continue;
      }
      GetCStat(history, type, result, 0, manager);
    }
    return;
  }
  if (mode == 1) {
    *result = nullptr;
    auto* iterator = new CStatisticsIterator();
    if (iterator == nullptr) {
      LogAllocationFailure("Channel Statistics Iterator");
      return;
    }
    *cursor = iterator;
  } else {
    freeStatsOf(*result);
  }
  auto* iterator = static_cast<CStatisticsIterator*>(*cursor);
  if (iterator == nullptr) return;
  CheckResourceLockHeld();
  AGFChannelStats* history = nullptr;
  // Several histories can share a channel name, so the walk continues behind the last match on
  // each call. Only current statistics leave out histories that are not OK to display. Without a
  // manager, history stays NULL and the iteration ends below.
  while (manager != nullptr && (history = iterator->Next(manager)) != nullptr) {
    if (type == StatCurrent && history->OkToDisplay() == 0) continue;
    if (!empty(channelName) && std::strcmp(history->ResourceName(), channelName) != 0) continue;
    break;
  }
  if (history == nullptr) {
    endIteration<ZVX_GetChannelStatistics_Data, CStatisticsIterator>(result, cursor);
    return;
  }
  GetCStat(history, type, result, mode, manager);
}

}  // namespace zvx
