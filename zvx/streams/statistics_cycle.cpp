/*
 * Makes a queue manager's statistics reader when its settings ask for one, and runs later read
 * passes with it. The reader fills the container of the same streams object, which is trimmed
 * after a pass that read something. Both functions hold StatisticsLock exclusively while they use
 * the reader or the container, so they cannot overlap.
 */
#include "zvx/streams/statistics_cycle.h"

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/manager_streams.h"
#include "zvx/streams/statistics_processor.h"

namespace zvx {

namespace {

enum : int { kStatisticsRemove = 1, kStatisticsBrowse = 2 };
constexpr int kReaderCommandLevel = 600;

}  // namespace

void MakeStatisticsReader(AGFVXManagerResource& resource, ZVX_ManagerStreams& streams) {
  const int mode = resource.STATISTICSINFO;
  if (mode != kStatisticsRemove && mode != kStatisticsBrowse) return;
  const int recent = resource.RECENTSTATISTICSSAMPLES;
  streams.StatisticsLock.get(LockExclusive, WaitForLock);
  // Set before the level check, so the count takes effect even below level 600; zero or less gives
  // the default.
  streams.Statistics.setRecentSample(recent > 0 ? static_cast<unsigned>(recent) : kDefaultRecentSamples);
  // An existing reader is kept, along with its open mode, even if STATISTICSINFO has changed
  // between remove and browse.
  if (resource.GetCommandLevel() >= kReaderCommandLevel && streams.StatisticsReader == nullptr) {
    streams.StatisticsReader =
        new AGFStatisticsProcessor(resource.Connection, mode == kStatisticsRemove ? kAccountingOpenRemove
                                                                                  : kAccountingOpenBrowse,
                                   &resource, &streams.Statistics);
    MAGFExceptionHandler* errors = MAGFExceptionHandler::Get();
    if (streams.StatisticsReader == nullptr) errors->TerminateOnNew("AGFStatisticsProcessor");
    // A failed open is logged once here; the reader tries it again later.
    const int type = errors->GetExpType();
    // Other exception types stay pending for the caller.
    if (type == ExpQueue || type == ExpVX) errors->HandleAndRemove(0);
  }
  streams.StatisticsLock.release(LockExclusive);
}

void CollectStatistics(ZVX_ManagerStreams& streams) {
  streams.StatisticsLock.get(LockExclusive, WaitForLock);
  if (streams.StatisticsReader != nullptr && streams.StatisticsReader->CollectData())
    streams.Statistics.CheckOverdue();
  streams.StatisticsLock.release(LockExclusive);
}

}  // namespace zvx
