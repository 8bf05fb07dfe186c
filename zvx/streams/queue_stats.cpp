/*
 * Keeps a list of timed samples for each monitored queue and answers requests for current, listed
 * and summarised statistics from it. CollectHistory finds or makes a queue's history and lets
 * AddSample extend it, with the resource lock held. The Get methods copy the definition and the
 * sample values into structures whose chains are released with ZVX_FreeData. An alias queue stores
 * no samples and borrows those of its base queue. GetQueueStatsHistory also changes state: it
 * marks samples as summarised and trims the list.
 */
#include "zvx/streams/queue_stats.h"

#include <cstring>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/sample.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/stat_fields.h"
#include "zvx/streams/stat_trace.h"

namespace zvx {

namespace {

constexpr long kResourceQueue = 2016;
constexpr long kInhibitPut = 10, kInhibitGet = 9, kCurrentDepth = 3, kOpenInput = 17, kOpenOutput = 18;
constexpr long kTriggerControl = 24, kTriggerType = 28, kTriggerDepth = 29, kTriggerPriority = 26;
constexpr long kCreationDate = 2004, kCreationTime = 2005, kBaseQueueName = 2002, kBaseType = 193;
constexpr long kDefinitionType = 7, kMaxDepth = 15, kRetention = 21, kUsage = 12, kDepthHighLimit = 40;
constexpr long kProcessName = 2012, kInitiationQueue = 2008, kDescription = 2013;
// Stored as an alias's definitionType when its sample gives a base type other than a queue;
// kBaseUnknown stands for a base that is neither in the histories nor monitored.
constexpr int32_t kBaseNotAQueue = 999;
constexpr int32_t kBaseUnknown = 9999;
constexpr int32_t kBaseTypeQueue = 1;

TracePoint kQueueSample = ZVX_STAT_POINT("AGFSTHQueueSample::AGFSTHQueueSample");
TracePoint kQueueStats = ZVX_STAT_POINT("AGFQueueStats::AGFQueueStats");
TracePoint kAddSample = ZVX_STAT_POINT("AGFQueueStats::AddSample");
TracePoint kCurrent = ZVX_STAT_POINT("AGFQueueStats::GetQueueStatistics");
TracePoint kAll = ZVX_STAT_POINT("AGFQueueStats::GetQueueStatsAll");
TracePoint kHistory = ZVX_STAT_POINT("AGFQueueStats::GetQueueStatsHistory");
TracePoint kSummary = ZVX_STAT_POINT("AGFQueueStats::CreateQueueSummary");
TracePoint kCollect = ZVX_STAT_POINT("AGFQueueStatsQueue::CollectHistory");
TracePoint kCleanupDefinition = ZVX_STAT_POINT("AGFQueueStatsQueue::CleanupDefinitionQueue");

// A resource without an owner falls back to the global manager, so the cycle checks below have a
// counter to compare with.
VXManagerResource* ownerOf(MonitoredResource* resource) {
  return resource->Owner() != nullptr ? resource->Owner() : pAGFVXManagerResource;
}

// The monitored queue of that name (any type), or NULL.
QueueResource* monitoredQueue(AGFVXManagerResource* manager, const char* name) {
  // The look-up uses a fixed length of 48, so a shorter name has to be padded first; the extra
  // byte holds the terminator.
  char key[49];
  PlacePadded(key, 48, name);
  key[48] = '\0';
  return static_cast<QueueResource*>(manager->Queues.Find(key, 48, 0));
}

AGFQueueStatsQueue* queueHistories(AGFVXManagerResource* manager) {
  return manager->Streams != nullptr ? &manager->Streams->QueueHistories : nullptr;
}

// The values of a record without its chains.
void copyDefinition(ZVX_GetQueueStatistics_Data* out, const ZVX_GetQueueStatistics_Data& from) {
  *out = from;
  // The plain assignment also copied the pointers. Left in place, they would let the receiver free
  // chains that belong to the record. A chain that out held before is overwritten, not freed, so
  // out should come in without one.
  out->next = nullptr;
  out->stats = nullptr;
}

}  // namespace

ZVX_QueueStats::ZVX_QueueStats() {
  StampZeros(lastPutTime);
  StampZeros(lastGetTime);
}

ZVX_QueueStats* ZVX_QueueStats::CopyAlone() const {
  auto* copy = new ZVX_QueueStats();
  if (copy == nullptr) return nullptr;
  *copy = *this;
  // The copy must not point into the source's chain, or freeing the copy would free the entries
  // after it as well.
  copy->next = nullptr;
  return copy;
}

AGFSTHQueueSample::AGFSTHQueueSample(QueueResource* queue) {
  ZVX_STAT_TRACE(kQueueSample);
  StampNow(stats.sampleTimestamp);
  const Sample& sample = *queue->getLastSample();
  stats.inhibitPut = sample.Find(kResourceQueue, kInhibitPut);
  stats.inhibitGet = sample.Find(kResourceQueue, kInhibitGet);
  stats.currentDepth = sample.Find(kResourceQueue, kCurrentDepth);
  stats.openInputCount = sample.Find(kResourceQueue, kOpenInput);
  stats.openOutputCount = sample.Find(kResourceQueue, kOpenOutput);
  stats.triggerControl = sample.Find(kResourceQueue, kTriggerControl);
  stats.triggerType = sample.Find(kResourceQueue, kTriggerType);
  stats.triggerDepth = sample.Find(kResourceQueue, kTriggerDepth);
  stats.triggerMsgPriority = sample.Find(kResourceQueue, kTriggerPriority);
  CopyStringParameter(sample, kCreationDate, stats.creationDate, sizeof stats.creationDate);
  CopyStringParameter(sample, kCreationTime, stats.creationTime, sizeof stats.creationTime);
  stats.msgsPut = queue->Get_msg_put();
  stats.msgsRead = queue->Get_msg_read();
  stats.highDepth = queue->Get_hwm_q_depth();
  // The reset must follow the three reads above, so that a sample holds just the activity since
  // the previous one. Building a sample therefore has a side effect on the queue: a second one in
  // the same cycle would take the activity away from the first.
  queue->ResetQueueStatistics();
}

AGFQueueStats::AGFQueueStats(QueueResource* queue) : AGFStats(queue) {
  ZVX_STAT_TRACE(kQueueStats);
  // The list's order and look-ups are by the queue's own name.
  CopyTrimmed(resourceName, 48, queue->GetQueueName(), std::strlen(queue->GetQueueName()));
  const Sample& sample = *queue->getLastSample();
  record.queueType = sample.QueueType();
  if (record.queueType == kAliasQueue) {
    char base[48];
    std::memset(base, ' ', sizeof base);
    // The local buffer has no terminator, so its length of 48 is passed along.
    if (CopyStringParameter(sample, kBaseQueueName, base, sizeof base)) CopyTrimmed(baseQueueName, 48, base, 48);
    long baseType = 0;
    // A missing base type leaves definitionType alone, as does type 1; any other value marks the
    // base as not a queue.
    if (sample.Find(kBaseType, &baseType) && baseType != kBaseTypeQueue) record.definitionType = kBaseNotAQueue;
  }
  PlacePadded(record.queueName, sizeof record.queueName, resourceName);
  record.definitionState = 1;
  std::memset(record.description, ' ', sizeof record.description);
  std::memset(record.storageClass, ' ', sizeof record.storageClass);
  std::memset(record.sharingGroupName, ' ', sizeof record.sharingGroupName);
  std::memset(record.structureName, ' ', sizeof record.structureName);
  std::memset(record.processName, ' ', sizeof record.processName);
  std::memset(record.initiationQueueName, ' ', sizeof record.initiationQueueName);
  record.sharingDisposition = -2;
}

void AGFQueueStats::AddSample(MonitoredResource* resource) {
  ZVX_STAT_TRACE(kAddSample);
  auto* queue = static_cast<QueueResource*>(resource);
  // The stamp is stored even when the method returns on the next line, because GetQueueStatistics
  // judges by it whether the definition is still current. A stamp other than the owner's counter
  // means that this cycle has not refreshed the queue, and its old values must not become a new
  // sample.
  lastCycle = queue->CycleStamp();
  if (lastCycle != ownerOf(queue)->CycleCounter) return;
  const Sample& sample = *queue->getLastSample();
  // For an alias just the base name is refreshed, since the alias may have been redirected; its
  // samples list stays empty.
  if (record.queueType == kAliasQueue) {
    char base[48];
    std::memset(base, ' ', sizeof base);
    if (CopyStringParameter(sample, kBaseQueueName, base, sizeof base)) CopyTrimmed(baseQueueName, 48, base, 48);
    return;
  }
  record.definitionType = sample.Find(kResourceQueue, kDefinitionType);
  record.maxDepth = sample.Find(kResourceQueue, kMaxDepth);
  record.retentionInterval = sample.Find(kResourceQueue, kRetention);
  record.usage = sample.Find(kResourceQueue, kUsage);
  record.depthHighLimit = sample.Find(kResourceQueue, kDepthHighLimit);
  // Blanking first keeps text from an earlier cycle from surviving when the new sample lacks the
  // parameter.
  std::memset(record.processName, ' ', sizeof record.processName);
  std::memset(record.initiationQueueName, ' ', sizeof record.initiationQueueName);
  std::memset(record.description, ' ', sizeof record.description);
  CopyStringParameter(sample, kProcessName, record.processName, sizeof record.processName);
  CopyStringParameter(sample, kInitiationQueue, record.initiationQueueName, sizeof record.initiationQueueName);
  CopyStringParameter(sample, kDescription, record.description, sizeof record.description);

  auto* added = new AGFSTHQueueSample(queue);
  if (added == nullptr) {
    LogAllocationFailure("AGFSTHQueueSample");
    return;
  }
  // The first sample has no predecessor to measure from. Later ones get the distance to the
  // previous sample in hundredths of a second, so 60 seconds give 6000. The previous time is kept
  // outside the list because trimming may have removed that sample.
  if (firstSample != 0)
    firstSample = 0;
  else
    added->stats.intervalTime = IntervalHundredths(added->sampleTime, lastSampleTime);
  lastSampleTime = added->sampleTime;
  if (queue->StatisticsRequested()) {
    // This must be read before the push_back below, while the newest entry is still the previous
    // sample. A sample without puts or gets inherits the matching last time from it: after a put
    // at 10:00 and an idle interval, lastPutTime still says 10:00.
    const ZVX_QueueStats* previous = samples.empty() ? nullptr : &newestStats();
    if (added->stats.msgsPut > 0)
      std::memcpy(added->stats.lastPutTime, added->stats.sampleTimestamp, 16);
    else if (previous != nullptr)
      std::memcpy(added->stats.lastPutTime, previous->lastPutTime, 16);
    if (added->stats.msgsRead > 0)
      std::memcpy(added->stats.lastGetTime, added->stats.sampleTimestamp, 16);
    else if (previous != nullptr)
      std::memcpy(added->stats.lastGetTime, previous->lastGetTime, 16);
  }
  samples.push_back(added);
  hasNewData = 1;
}

const ZVX_QueueStats& AGFQueueStats::newestStats() const {
  // The list must not be empty, as back() is undefined then; callers test this first.
  return static_cast<const AGFSTHQueueSample*>(samples.back())->stats;
}

void AGFQueueStats::GetQueueStatistics(AGFVXManagerResource* manager, ZVX_GetQueueStatistics_Data* out) {
  ZVX_STAT_TRACE(kCurrent);
  const AGFQueueStats* source = this;
  const bool alias = record.queueType == kAliasQueue;
  if (!alias) {
    copyDefinition(out, record);
    // A queue the running cycle has not reached yet is current while the last completed cycle had it.
    if (lastCycle != manager->CycleCounter && lastCycle != manager->CompletedCycle) out->definitionState = 0;
  } else {
    AGFQueueStatsQueue* list = queueHistories(manager);
    auto* base = list != nullptr ? static_cast<AGFQueueStats*>(list->find(baseQueueName)) : nullptr;
    // The reply combines the base queue's definition and samples with the alias's own name and
    // type. A base that is itself an alias is not followed further.
    if (base != nullptr && base->QueueType() != kAliasQueue) {
      copyDefinition(out, base->record);
      std::memcpy(out->queueName, record.queueName, sizeof out->queueName);
      out->queueType = kAliasQueue;
      source = base;
    } else {
      copyDefinition(out, record);
      // A base that is monitored but has no usable history yet gives a reply without statistics.
      // Otherwise the base is marked unknown, unless it is already known not to be a queue, and an
      // empty statistics entry is made to carry the alias's inhibit flags.
      if (monitoredQueue(manager, baseQueueName) != nullptr) return;
      if (out->definitionType != kBaseNotAQueue) out->definitionType = kBaseUnknown;
      if ((out->stats = new ZVX_QueueStats()) == nullptr) {
        LogAllocationFailure("ZVX_QueueStats");
        return;
      }
    }
  }
  if (!source->samples.empty()) {
    ZVX_QueueStats* newest = source->newestStats().CopyAlone();
    if (newest == nullptr) {
      LogAllocationFailure("ZVX_QueueStats");
      return;
    }
    ZVX_FreeData(out->stats);
    out->stats = newest;
  }
  if (alias && out->stats != nullptr) {
    // Put and get inhibition are set on the alias itself, so they replace the values copied from
    // the base.
    if (QueueResource* own = monitoredQueue(manager, resourceName)) {
      out->stats->inhibitPut = own->getLastSample()->Find(kResourceQueue, kInhibitPut);
      out->stats->inhibitGet = own->getLastSample()->Find(kResourceQueue, kInhibitGet);
    }
  }
}

void AGFQueueStats::GetQueueStatsAll(AGFVXManagerResource* manager, ZVX_GetQueueStatistics_Data* out) {
  ZVX_STAT_TRACE(kAll);
  if (record.queueType == kAliasQueue || samples.empty()) return;
  GetQueueStatistics(manager, out);
  // The copy of the newest sample becomes the head of the chain. Its time and totals are cleared
  // and summed anew below, while fields such as the current depth keep the newest values.
  ZVX_QueueStats* summary = out->stats;
  if (summary == nullptr) return;
  StampZeros(summary->sampleTimestamp);
  summary->intervalTime = 0;
  summary->msgsPut = 0;
  summary->msgsRead = 0;
  ZVX_QueueStats* tail = summary;
  // A negative setting must become 0 before the cast, or it would turn into a huge count. With 5
  // samples and AGGRHIST 3, the chain is the summary followed by samples 4, 3 and 2, newest first.
  const size_t listed = manager->AGGRHIST > 0 ? static_cast<size_t>(manager->AGGRHIST) : 0;
  for (size_t k = 0; k < samples.size() && k < listed; ++k) {
    const auto* sample = static_cast<const AGFSTHQueueSample*>(samples[samples.size() - 1 - k]);
    ZVX_QueueStats* copy = sample->stats.CopyAlone();
    if (copy == nullptr) {
      LogAllocationFailure("ZVX_QueueStats");
      return;
    }
    tail->next = copy;
    tail = copy;
    CreateQueueSummary(summary, copy);
  }
}

void AGFQueueStats::GetQueueStatsHistory(AGFVXManagerResource* manager, ZVX_GetQueueStatistics_Data* out) {
  ZVX_STAT_TRACE(kHistory);
  if (record.queueType == kAliasQueue) return;
  if (samples.empty()) {
    hasNewData = 0;
    return;
  }
  GetQueueStatistics(manager, out);
  ZVX_QueueStats* sum = out->stats;
  if (sum == nullptr) return;
  StampNow(sum->sampleTimestamp);
  sum->intervalTime = 0;
  sum->msgsPut = 0;
  sum->msgsRead = 0;
  for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
    auto* sample = static_cast<AGFSTHQueueSample*>(*it);
    // The mark makes a sample count in one history summary only, even if it stays in the list for
    // GetQueueStatsAll.
    if (sample->summarised != 0) continue;
    sample->summarised = 1;
    CreateQueueSummary(sum, &sample->stats);
  }
  // Trimming follows the summing, so samples beyond the limit are still counted before they are
  // deleted.
  const size_t keep = manager->AGGRHIST > 0 ? static_cast<size_t>(manager->AGGRHIST) : 0;
  while (samples.size() > keep) DeleteOldestSample();
  // A total interval of zero, as when no sample was new, leaves no period to report, so out keeps
  // the definition but no statistics.
  if (sum->intervalTime == 0) {
    ZVX_FreeData(sum);
    out->stats = nullptr;
  }
  hasNewData = 0;
}

void AGFQueueStats::CreateQueueSummary(ZVX_QueueStats* sum, const ZVX_QueueStats* one) {
  ZVX_STAT_TRACE(kSummary);
  // Intervals and counts add up, while the high depth is a maximum: 6000, 10 puts and depth 40
  // joined with 6000, 5 puts and depth 25 give 12000, 15 and 40.
  sum->intervalTime = WrappingAdd(sum->intervalTime, one->intervalTime);
  sum->msgsPut = WrappingAdd(sum->msgsPut, one->msgsPut);
  sum->msgsRead = WrappingAdd(sum->msgsRead, one->msgsRead);
  if (one->highDepth > sum->highDepth) sum->highDepth = one->highDepth;
}

void AGFQueueStatsQueue::CollectHistory(QueueResource* queue, int cycle) {
  ZVX_STAT_TRACE(kCollect);
  CheckResourceLockHeld();
  const char* name = queue->GetQueueName();
  AGFStats* history = nullptr;
  // In the first cycle the queues arrive in ascending order: appended without
  // a search while they sort after the last history (an equal name is looked up).
  const bool appendUnsearched =
      cycle <= 1 && (entries() == 0 || std::strcmp(at(entries() - 1)->ResourceName(), name) < 0);
  // The position is set by hand here because no search runs before insertOrAppend.
  if (appendUnsearched)
    insertPosition = -1;
  else
    history = find(name);
  if (history == nullptr) {
    // Without this test, a queue not refreshed in this cycle would get a history that AddSample
    // then leaves empty. An alias is exempt, as it has no samples anyway.
    if (queue->getLastSample()->QueueType() != AGFQueueStats::kAliasQueue &&
        queue->CycleStamp() != ownerOf(queue)->CycleCounter)
      return;
    auto* made = new AGFQueueStats(queue);
    if (made == nullptr) {
      LogAllocationFailure("AGFQueueStats");
      return;
    }
    insertOrAppend(made);
    history = made;
  }
  // A new history also needs this call, since its constructor stores the definition but takes no
  // sample.
  static_cast<AGFQueueStats*>(history)->AddSample(queue);
}

void AGFQueueStatsQueue::CleanupDefinitionQueue(AGFStats* history, AGFVXManagerResource* manager) {
  ZVX_STAT_TRACE(kCleanupDefinition);
  // A temporary resource serves as the search key, with just its name set. Whatever remove hands
  // back is deleted here, while the history stays with the caller.
  QueueResource key("", 0, 0, "", "", nullptr, 0);
  key.SetQueueName(history->ResourceName());
  MonitoredResource* removed = manager->Queues.remove(&key);
  if (removed == nullptr) return;
  TracePrintf(kCleanupDefinition, kTraceFlow, "Queue Definition entry for %s removed\n", history->ResourceName());
  delete removed;
}

void ZVX_FreeData(ZVX_QueueStats* chain) {
  while (chain != nullptr) {
    // The link is read before the delete that would make it invalid; a null chain is simply empty.
    ZVX_QueueStats* next = chain->next;
    delete chain;
    chain = next;
  }
}

void ZVX_FreeData(ZVX_GetQueueStatistics_Data* chain) {
  while (chain != nullptr) {
    ZVX_GetQueueStatistics_Data* next = chain->next;
    // An entry's statistics go before the entry that points to them. The entries themselves must
    // come from new; for an entry held elsewhere, free its stats chain alone.
    ZVX_FreeData(chain->stats);
    delete chain;
    chain = next;
  }
}

}  // namespace zvx
