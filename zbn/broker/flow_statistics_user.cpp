/*
 * Keeps one user's two snapshots of a broker's statistics and reads a new one whenever a sample is
 * asked for. takeSample() swaps the pair, so the older snapshot object is read over and the newer
 * one becomes the one to compare with; when no new snapshot can be set up, neither is left. A
 * sample and the two snapshot getters renew the access time from which idleness is measured. The
 * class is also entered in the RW factory at program start, so that an object can be made from its
 * class id.
 */
#include "zbn/broker/flow_statistics_user.h"

#include <cstring>

#include "rw/factory.h"
#include "rw/rwtime.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/broker/flow_statistics.h"

namespace zbn {

RWClassID UserStatistics::myAtom = 0x7FE9;

namespace {

RWCollectable* rwCreateUserStatistics() { return new UserStatistics; }

class RWInitCtorUserStatistics {
 public:
  RWInitCtorUserStatistics() {
    getRWFactory()->addFunction(rwCreateUserStatistics, UserStatistics::myAtom, "UserStatistics");
  }
  ~RWInitCtorUserStatistics() { getRWFactory()->removeFunction(UserStatistics::myAtom); }
};
RWInitCtorUserStatistics rwDummyUserStatistics;

uint32_t nowSeconds() { return static_cast<uint32_t>(RWTime::now().seconds()); }

}  // namespace

RWCollectable* UserStatistics::newSpecies() const { return new UserStatistics; }

RWCollectable* UserStatistics::copy() const { return new UserStatistics(user, maxInactivityTime); }

UserStatistics::UserStatistics() = default;

UserStatistics::UserStatistics(const char* userId, int maxInactivityMinutes)
    : lastAccessTime(nowSeconds()), maxInactivityTime(maxInactivityMinutes) {
  // Looks at 21 bytes at most, so a long id is not read to its end, while the 21st still shows
  // that it exceeds the field. The zeroed array supplies the end mark.
  if (userId != nullptr)
    std::memcpy(user, userId, ZBN_UTF8CutLength(userId, strnlen(userId, kUserLength + 1), kUserLength));
}

UserStatistics::~UserStatistics() {
  delete currentStats;
  delete previousStats;
}

int UserStatistics::takeSample(ZBN_Broker_Collector* collector, ZBN_MFlow_Statistics* statistics) {
  int result = 0;
  // Snapshots of a segment the broker has replaced are dropped: the new
  // sample attaches the new segment and starts a new pair.
  if ((currentStats != nullptr && currentStats->isSegmentReplaced() != 0) ||
      (previousStats != nullptr && previousStats->isSegmentReplaced() != 0)) {
    delete currentStats;
    delete previousStats;
    currentStats = previousStats = nullptr;
    sampleDateTime = previousSampleDateTime = 0;
  }
  std::swap(currentStats, previousStats);
  if (currentStats == nullptr) {
    const char* uuid = collector->getBrokerUUIDNative();
    if (uuid != nullptr && *uuid != '\0') {
      ZBN_String uuidText(uuid);
      ZBN_String label(collector->getBrokerNameNative());
      ZBN_Resource_ID id(&uuidText, &label);
      auto* snapshot = new ZBN_Broker(&id);
      if (!statistics->snapshotUsable(snapshot, "zbnamfst.021")) {
        delete snapshot;
        result = 122;
      } else {
        currentStats = snapshot;
      }
    } else {
      result = 610;
    }
    // A previous sample without a current one has nothing to be compared with, so a failed set-up
    // drops it too and the next success starts a new pair.
    if (currentStats == nullptr && previousStats != nullptr) {
      delete previousStats;
      previousStats = nullptr;
      previousSampleDateTime = 0;
    }
  }
  if (currentStats != nullptr) {
    currentStats->flush();
    const uint32_t readTime = nowSeconds();
    currentStats->readStatsArea(0);
    // The interval is the distance between these two times: samples read at 100 and 220 give 120,
    // and a first sample leaves 0 here, which getCurrentInterval() reports as 0.
    previousSampleDateTime = sampleDateTime;
    sampleDateTime = readTime;
    currentStats->initStatistics();
    statistics->setAgentOnlyInfo(currentStats);
    if (previousStats != nullptr && previousStats->lastResetTime() != currentStats->lastResetTime()) {
      // Counts since the reset: the earlier sample becomes an empty tree.
      previousStats->flush();
      previousStats->initStatistics();
    }
  }
  lastAccessTime = nowSeconds();
  return result;
}

int UserStatistics::passedMaxInactivityTime() const {
  if (maxInactivityTime == 0) return 0;
  // With a limit of 1 minute an idle time of 60 seconds is still allowed and 61 is too long.
  const uint32_t idle = nowSeconds() - lastAccessTime.load();
  return idle > static_cast<uint32_t>(maxInactivityTime) * 60u ? 1 : 0;
}

void UserStatistics::updateLastAccessTime() { lastAccessTime = nowSeconds(); }

ZBN_Broker* UserStatistics::getCurrentStats() {
  updateLastAccessTime();
  return currentStats;
}

ZBN_Broker* UserStatistics::getPreviousStats() {
  updateLastAccessTime();
  return previousStats;
}

}  // namespace zbn
