/*
 * Prepares a statistics-history request: filter terms become key values and a time range, the
 * situation name becomes the collection flag, and a queue name is resolved to the queue whose
 * statistics are read. Reading is one pass that counts matches, then settles duplicates and
 * defaults once the counts are final. The alias lookup reads histories that another thread
 * changes, so it copies what it needs before it gives the lock back.
 */
#include "zvx/collectors/history_request.h"

#include <cstring>
#include <vector>

#include "agf/agf.h"
#include "zvx/access/field_format.h"
#include "zvx/collectors/collector_columns.h"
#include "zvx/collectors/collector_frame.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/queue_stats.h"

namespace zvx {

namespace {

constexpr char kHistoryCollection[] = "UADVISOR_";
constexpr int kMaxTimeFilters = 2;

}  // namespace

void ReadHistoryRequest(qnagf& request, HistoryKey* keys, int keyCount, TimeRange* range, const char* timeColumn) {
  std::vector<int> counts(keyCount > 0 ? keyCount : 0);
  for (int k = 0; k < keyCount; ++k) keys[k].value[0] = '\0';
  int timeFilters = 0;
  if (range != nullptr) *range = TimeRange{};
  request.ResetFilterInfo();
  FLT1_FILTERINFO* term = nullptr;
  while (request.GetFilterInfo(&term) == 0) {
    for (int k = 0; k < keyCount; ++k) {
      if (std::strcmp(term->column, keys[k].column) != 0) continue;
      // Counted before the type check, so a second filter that is not text also clears the key
      // below.
      ++counts[k];
      if (term->valueType == FLT1_VALUE_TEXT) CopyFilterText(keys[k].value, keys[k].size, *term);
    }
    if (range == nullptr || std::strcmp(term->column, timeColumn) != 0) continue;
    ++timeFilters;
    if (term->valueType != FLT1_VALUE_TEXT) continue;
    if (term->compare == INTF_GE) CopyFilterText(range->earliest, sizeof range->earliest, *term);
    if (term->compare == INTF_LE) CopyFilterText(range->latest, sizeof range->latest, *term);
  }
  for (int k = 0; k < keyCount; ++k) {
    if (counts[k] > 1) keys[k].value[0] = '\0';
  }
  if (range == nullptr) return;
  // Three filters, say two with INTF_GE and one with INTF_LE, drop the whole range; the next lines
  // then open it from the zero time to now.
  if (timeFilters > kMaxTimeFilters) *range = TimeRange{};
  if (range->earliest[0] == '\0') std::memcpy(range->earliest, kNoTimeStamp, kTimeStampLength);
  if (range->latest[0] == '\0') AGF_GenerateTimeStamp(range->latest, 0);
  range->latest[kTimeStampLength] = '\0';
}

int HistoryCollectionFlag(qnagf& request) {
  const char* situation = request.SituationName();
  const bool collection =
      situation != nullptr && std::strncmp(situation, kHistoryCollection, sizeof kHistoryCollection - 1) == 0;
  return collection ? 0 : 1;
}

QueueLookup ResolveQueueAlias(const char* queueName) {
  QueueLookup lookup;
  std::strncpy(lookup.name, queueName, sizeof lookup.name - 1);
  AGFVXManagerResource* manager = pAGFVXManagerResource;
  // Without a name or a stream list the given name is sampled as it stands, since proceed starts
  // out true.
  if (queueName[0] == '\0' || manager == nullptr || manager->Streams == nullptr) return lookup;
  // The collection thread changes the histories: read the entry under the lock.
  // Refused by the agent's stop: no rows.
  if (!LockResources()) {
    lookup.proceed = false;
    return lookup;
  }
  const auto* history = static_cast<const AGFQueueStats*>(manager->Streams->QueueHistories.find(queueName));
  if (history != nullptr && history->QueueType() == AGFQueueStats::kAliasQueue) {
    const char* base = history->BaseQueueName();
    if (base[0] == '\0') {
      // No return here: the lock must still be released at the end.
      lookup.proceed = false;
    } else {
      lookup.alias = true;
      // The base queue's name replaces the alias's whole.
      std::memset(lookup.name, 0, sizeof lookup.name);
      // The copy brings no terminator. Without the clearing, "Q1" over "ALIAS1" would read
      // "Q1IAS1".
      std::memcpy(lookup.name, base, strnlen(base, sizeof lookup.name - 1));
      std::memcpy(lookup.aliasName, history->record.queueName, sizeof lookup.aliasName);
    }
  }
  UnlockResources();
  return lookup;
}

}  // namespace zvx
