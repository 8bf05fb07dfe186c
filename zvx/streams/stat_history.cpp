/*
 * Keeps the sample histories of monitored resources in one list sorted by name. A lookup with find
 * either returns the history or leaves insertPosition for insertOrAppend, so the list must not
 * change between the two calls. The index of the last hit is where the next search starts, which
 * keeps lookups in ascending name order short. CleanUp then trims histories sampled in the current
 * cycle and stops the others, deleting those that have expired. The list owns its histories and
 * each history owns its samples.
 */
#include "zvx/streams/stat_history.h"

#include <cassert>
#include <cstring>

#include "clock/clock.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/monitored_resource.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/stat_trace.h"

namespace zvx {

namespace {

constexpr int kTraceDetail = 0x01;
constexpr time_t kUnsummedGraceSeconds = 3600;

TracePoint kSample = ZVX_STAT_POINT("AGFSTHSample::AGFSTHSample");
TracePoint kStats = ZVX_STAT_POINT("AGFStats::AGFStats");
TracePoint kFind = ZVX_STAT_POINT("AGFStatsQueue::find");
TracePoint kCleanUp = ZVX_STAT_POINT("AGFStatsQueue::CleanUp");

time_t now() { return agf::nowSeconds(); }

}  // namespace

void CheckResourceLockHeld() {
#ifndef NDEBUG
  AGFVXManagerResource* manager = pAGFVXManagerResource;
  assert(manager == nullptr || manager->ResourceLock.heldExclusivelyByCaller());
#endif
}

// Without a base container the sample counts as summarised, so the clean-up does not hold it back
// for a history reader.
AGFSTHSample::AGFSTHSample()
    : summarised(pAGFBaseContainer != nullptr && pAGFBaseContainer->History == 1 ? 0 : 1), sampleTime(now()) {
  ZVX_STAT_TRACE(kSample);
}

AGFStats::AGFStats(MonitoredResource* resource) : lastSampleTime(now()) {
  ZVX_STAT_TRACE(kStats);
  // Passing 48 keeps the last byte at its initial zero, which the strcmp calls on this name need.
  if (resource != nullptr) resource->getLastSample()->ResourceName(resourceName, sizeof resourceName - 1);
}

AGFStats::~AGFStats() {
  for (AGFSTHSample* sample : samples) delete sample;
}

bool AGFStats::operator==(const AGFStats& other) const { return std::strcmp(resourceName, other.resourceName) == 0; }

bool AGFStats::operator<(const AGFStats& other) const { return std::strcmp(resourceName, other.resourceName) < 0; }

void AGFStats::DeleteOldestSample() {
  if (samples.empty()) return;
  delete samples.front();
  samples.pop_front();
}

AGFStatsQueue::~AGFStatsQueue() {
  for (AGFStats* history : histories_) delete history;
}

void AGFStatsQueue::CleanupDefinitionQueue(AGFStats*, AGFVXManagerResource*) {}

void AGFStatsQueue::insertAt(size_t index, AGFStats* history) {
  histories_.insert(histories_.begin() + static_cast<std::ptrdiff_t>(index), history);
}

void AGFStatsQueue::append(AGFStats* history) { histories_.push_back(history); }

void AGFStatsQueue::insertOrAppend(AGFStats* history) {
  if (OKInsertAt() == 1)
    insertAt(static_cast<size_t>(insertPosition), history);
  else
    append(history);
}

AGFStats* AGFStatsQueue::removeAt(size_t index) {
  AGFStats* history = histories_[index];
  histories_.erase(histories_.begin() + static_cast<std::ptrdiff_t>(index));
  return history;
}

int AGFStatsQueue::getLastFound() {
  // Removals can leave lastFound pointing at another history. That is harmless while it is in
  // range, since find searches both sides of it.
  if (lastFound >= 0 && static_cast<size_t>(lastFound) < histories_.size()) return lastFound;
  lastFound = 0;
  return 0;
}

int AGFStatsQueue::OKInsertAt() const {
  return insertPosition >= 0 && static_cast<size_t>(insertPosition) < histories_.size() ? 1 : 0;
}

AGFStats* AGFStatsQueue::findInRange(const char* name, size_t start, size_t end) {
  for (size_t i = start; i < end; ++i) {
    const int order = std::strcmp(histories_[i]->ResourceName(), name);
    if (order < 0) continue;
    if (order == 0) {
      lastFound = static_cast<int32_t>(i);
      return histories_[i];
    }
    insertPosition = static_cast<int32_t>(i);
    return nullptr;
  }
  // Reaching the end of a partial range keeps the position set before. With A, C, E and lastFound
  // 2, looking for D first stops at E with position 2; the second search over A and C ends without
  // a match, and 2 is still right.
  if (end == histories_.size()) insertPosition = static_cast<int32_t>(end);
  return nullptr;
}

AGFStats* AGFStatsQueue::find(const char* name) {
  ZVX_STAT_TRACE(kFind);
  CheckResourceLockHeld();
  insertPosition = -1;
  const size_t start = static_cast<size_t>(getLastFound());
  AGFStats* found = findInRange(name, start, histories_.size());
  // The entry at the start position was already greater: search the part before it.
  if (found == nullptr && insertPosition <= getLastFound())
    found = findInRange(name, 0, static_cast<size_t>(getLastFound()));
  return found;
}

void AGFStatsQueue::CleanUp(AGFVXManagerResource* manager) { CleanUp(manager, now()); }

void AGFStatsQueue::CleanUp(AGFVXManagerResource* manager, time_t cleanUpTime) {
  ZVX_STAT_TRACE(kCleanUp);
  CheckResourceLockHeld();
  const int32_t cycle = manager->CycleCounter;
  const size_t keep = manager->AGGRHIST > 0 ? static_cast<size_t>(manager->AGGRHIST) : 0;
  size_t i = 0;
  while (i < histories_.size()) {
    AGFStats* history = histories_[i];
    if (history->lastCycle == cycle) {
      // Samples leave from the front alone, so one that is still waiting also holds back the newer
      // ones behind it, and the history may exceed the limit for a while.
      while (history->samples.size() > keep) {
        AGFSTHSample* oldest = history->samples.front();
        // A sample the history reader has not summed yet waits for it up to an hour.
        if (oldest->summarised == 0 && cleanUpTime - oldest->sampleTime <= kUnsummedGraceSeconds) break;
        history->DeleteOldestSample();
      }
      ++i;
      continue;
    }
    history->SetStopped();
    // Whole minutes, rounded down: with RETAINHIST 2, 179 seconds give 2 and the history stays,
    // while 180 give 3 and it expires.
    const int64_t minutes = (static_cast<int64_t>(cleanUpTime) - static_cast<int64_t>(history->lastSampleTime)) / 60;
    TracePrintf(kCleanUp, kTraceDetail, "delta time is %d, RetainHist is %d\n", static_cast<int>(minutes),
                manager->RETAINHIST);
    const bool expired = minutes > manager->RETAINHIST || (history->hasNewData == 0 && history->superseded != 0) ||
                         history->IsVirtualResource() != 0;
    if (!expired) {
      ++i;
      continue;
    }
    TracePrintf(kCleanUp, kTraceFlow, "Expired entry for %s found\n", history->ResourceName());
    // The next history moves into index i, so i is not advanced here. The hook needs the history
    // alive, hence the delete comes last.
    removeAt(i);
    CleanupDefinitionQueue(history, manager);
    delete history;
  }
}

}  // namespace zvx
