// UserStatistics: one user's own pair of statistics snapshots of a broker,
// read only when that user asks for a sample. The flow-statistics
// sub-collector keeps, finds, expires and destroys them.
#pragma once

#include <atomic>
#include <cstdint>

#include "rw/collect.h"
#include "zbn/model/zbncbrkr.h"

namespace zbn {

class ZBN_Broker_Collector;
class ZBN_MFlow_Statistics;

class UserStatistics : public RWCollectable {
 public:
  static constexpr int kUserLength = 20;
  static RWClassID myAtom;
  static RWClassID classIsA() { return myAtom; }
  RWClassID isA() const override { return myAtom; }
  RWCollectable* newSpecies() const override;
  // The same user and limit without snapshots: the snapshots stay owned once.
  RWCollectable* copy() const override;

  UserStatistics();
  UserStatistics(const char* userId, int maxInactivityMinutes);
  UserStatistics(const UserStatistics&) = delete;
  UserStatistics& operator=(const UserStatistics&) = delete;
  ~UserStatistics() override;

  // Reads a new sample (the caller holds the collector's data lock
  // exclusive): 0, 122 (the shared statistics cannot be used) or 610 (the
  // broker UUID is not known yet).
  int takeSample(ZBN_Broker_Collector* collector, ZBN_MFlow_Statistics* statistics);
  int passedMaxInactivityTime() const;
  void updateLastAccessTime();
  const char* getUser() const { return user; }
  ZBN_Broker* getCurrentStats();
  ZBN_Broker* getPreviousStats();
  unsigned getCurrentInterval() const { return previousSampleDateTime == 0 ? 0 : sampleDateTime - previousSampleDateTime; }
  unsigned getSampleDateTime() const { return sampleDateTime; }

 private:
  char user[kUserLength + 1] = {};
  ZBN_Broker* currentStats = nullptr;
  ZBN_Broker* previousStats = nullptr;
  uint32_t sampleDateTime = 0;
  uint32_t previousSampleDateTime = 0;
  std::atomic<uint32_t> lastAccessTime{0};
  int32_t maxInactivityTime = 0;
};

}  // namespace zbn
