// The bases of the short-term statistics histories of queues and channel
// instances: one sample, the history of one resource, and the list of
// histories with its name lookup and its per-cycle clean-up.
//
// The lists and the samples of a history are held so that access by index is
// constant time; their order, insertion and search rules are those of singly
// linked lists addressed by index. Everything here is read and changed only
// under the queue-manager resource lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <vector>

#include "zvx/runtime/memory_manager.h"

namespace zvx {

class AGFVXManagerResource;
class MonitoredResource;

class AGFSTHSample : public CMMemoryManager {
 public:
  // Made now; born summarised unless PERFORM STARTMON HISTORY(YES).
  AGFSTHSample();
  virtual ~AGFSTHSample() = default;
  AGFSTHSample(const AGFSTHSample&) = delete;
  AGFSTHSample& operator=(const AGFSTHSample&) = delete;

  int32_t summarised;
  time_t sampleTime;
};

class AGFStats : public CMMemoryManager {
 public:
  // The name of the resource's last sample; no samples yet.
  explicit AGFStats(MonitoredResource* resource);
  virtual ~AGFStats();
  AGFStats(const AGFStats&) = delete;
  AGFStats& operator=(const AGFStats&) = delete;

  virtual bool operator==(const AGFStats& other) const;
  virtual bool operator<(const AGFStats& other) const;
  // Called by the clean-up for a history whose resource was not updated in the cycle.
  virtual void SetStopped() {}
  // A virtual resource's history expires at the first cycle that misses it.
  virtual int IsVirtualResource() const { return 0; }

  const char* ResourceName() const { return resourceName; }
  // Removes and deletes the oldest sample.
  void DeleteOldestSample();

  char resourceName[49] = {};
  int32_t lastCycle = 0;
  time_t lastSampleTime;
  int32_t firstSample = 1;
  int32_t hasNewData = 0;
  int32_t superseded = 0;
  // Oldest first; owned.
  std::deque<AGFSTHSample*> samples;
};

class AGFStatsQueue : public CMMemoryManager {
 public:
  AGFStatsQueue() = default;
  virtual ~AGFStatsQueue();
  AGFStatsQueue(const AGFStatsQueue&) = delete;
  AGFStatsQueue& operator=(const AGFStatsQueue&) = delete;

  // Called by CleanUp for every expired history after it left the list and
  // before it is deleted.
  virtual void CleanupDefinitionQueue(AGFStats* history, AGFVXManagerResource* manager);
  virtual void SetStopped() {}

  // The history of that name, else NULL with insertPosition set.
  AGFStats* find(const char* name);
  // lastFound when it is an index of the list, else 0 (and lastFound becomes 0).
  int getLastFound();
  // 1 when a new history belongs before insertPosition, 0 when it is appended.
  int OKInsertAt() const;
  // The per-cycle clean-up: trims the histories sampled in this cycle, stops
  // and expires the others.
  void CleanUp(AGFVXManagerResource* manager);
  // The same with the time of the clean-up given (tests).
  void CleanUp(AGFVXManagerResource* manager, time_t now);

  size_t entries() const { return histories_.size(); }
  AGFStats* at(size_t index) const { return histories_[index]; }
  void insertAt(size_t index, AGFStats* history);
  void append(AGFStats* history);
  // Inserts before insertPosition when OKInsertAt answers 1, else appends.
  void insertOrAppend(AGFStats* history);
  // Takes the history at index out of the list; the caller owns it.
  AGFStats* removeAt(size_t index);

  int32_t lastFound = 0;
  int32_t insertPosition = -1;

 private:
  // Ranged search from start to end (exclusive); sets lastFound or insertPosition.
  AGFStats* findInRange(const char* name, size_t start, size_t end);

  std::vector<AGFStats*> histories_;
};

// Debug builds: the calling thread holds the resource lock of the monitored
// queue manager (when there is one).
void CheckResourceLockHeld();

}  // namespace zvx
