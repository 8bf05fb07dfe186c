// The readers of the queue manager's four event queues (queue manager,
// performance, channel, logger). Every 10 seconds each reads its queue to the
// end; every event message updates its queue's statistics, joins the cycle's
// event messages and goes to the pushed-event dispatcher.
#pragma once

#include <cstdint>
#include <vector>

#include "zvx/runtime/memory_manager.h"
#include "zvx/streams/copy_queue.h"

namespace zvx {

class AGFVXManagerResource;
class PCFMessage;
class VXMessage;

// Open reasons worth retrying (zero-terminated).
extern long retry_reasons[];
// Seconds between open retries, and between attempts of a pending copy.
inline constexpr int64_t kEventRetrySeconds = 300;

class AGFEventQueue : public VXCopyQueue {
 public:
  AGFEventQueue(VXInterface* connection, const char* inputName, const char* copyName, long openOptions);
  ~AGFEventQueue() override;

  // Reads the queue once: 1 when an event was passed on and no non-event ended the call.
  int GetEvents();

 private:
  VXMessage* eventMessage = nullptr;
  int32_t openOptions;
  int64_t lastOpenRetry;
  int64_t lastGet = 0;
  int32_t retryOpen = 1;
};

class AGFEventQueueSet : public CMMemoryManager {
 public:
  // The readers of the monitored object's four event queues.
  AGFEventQueueSet(VXInterface* connection, long openOptions);
  ~AGFEventQueueSet();
  AGFEventQueueSet(const AGFEventQueueSet&) = delete;
  AGFEventQueueSet& operator=(const AGFEventQueueSet&) = delete;

  // Reads every event queue once, in order.
  void Collect();
  const std::vector<AGFEventQueue*>& Readers() const { return readers; }

 private:
  std::vector<AGFEventQueue*> readers;
};

// Adds the statistics of a queue-statistics event (reasons 2053, 2224 to
// 2227) to its queue when the event is the monitored queue manager's.
void ApplyEventStatistics(AGFVXManagerResource& resource, PCFMessage* event);

}  // namespace zvx
