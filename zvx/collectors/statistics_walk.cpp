/*
 * Counts the queue and channel statistics entries held by the process's queue manager resource,
 * and runs either count between LockResources and UnlockResources.
 */
#include "zvx/collectors/statistics_walk.h"

#include "zvx/collectors/collector_columns.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/streams/manager_streams.h"

namespace zvx {

size_t QueueStatisticsEntries() {
  const AGFVXManagerResource* manager = pAGFVXManagerResource;
  return manager != nullptr && manager->Streams != nullptr ? manager->Streams->QueueHistories.entries() : 0;
}

size_t ChannelStatisticsEntries() {
  const AGFVXManagerResource* manager = pAGFVXManagerResource;
  return manager != nullptr && manager->Streams != nullptr ? manager->Streams->ChannelHistories.entries() : 0;
}

uint32_t CountUnderLock(size_t (*count)()) {
  // A refused lock was not taken, so this path returns without an unlock.
  if (!LockResources()) return 0;
  const auto entries = static_cast<uint32_t>(count());
  UnlockResources();
  return entries;
}

}  // namespace zvx
