// Readers of the accounting and statistics queues: every sample interval the
// collection thread has the reader drain its queue (or browse past what it has
// seen); each message with a start date and time becomes records of the
// reader's container.
#pragma once

#include <cstdint>
#include <ctime>

#include "zvx/streams/copy_queue.h"

namespace zvx {

class AGFAccountingContainer;
class PCFMessage;
class VXManagerResource;
class VXMessage;

// Open options of a reader that removes, and of one that browses.
inline constexpr long kAccountingOpenRemove = 132;
inline constexpr long kAccountingOpenBrowse = 8;
// Seconds between attempts to open the queue again.
inline constexpr int64_t kReaderRetrySeconds = 300;

class AGFAccountStatisticsBaseProcessor : public VXCopyQueue {
 public:
  // Opens the queue; an open failure stays registered for the caller.
  AGFAccountStatisticsBaseProcessor(VXInterface* connection, const char* queueName, const char* copyQueueName,
                                    long openOptions, VXManagerResource* resource);
  ~AGFAccountStatisticsBaseProcessor() override;

  // Reads the queue: 1 when at least one message was got in this call.
  int CollectData();
  // The message's start (parameters 2711 and 2712) as seconds; 0 when it has none.
  int getStartDateTime(PCFMessage* message, time_t& start);
  // Turns one message into records.
  virtual void Collect(PCFMessage* message) = 0;

 private:
  VXManagerResource* resource;
  VXMessage* message = nullptr;
  int32_t openOptions;
  int64_t lastOpenTry;
  int64_t lastGet;
  int32_t retryAllowed = 1;
  time_t currentStart = 0;
};

class AGFAccountingProcessor : public AGFAccountStatisticsBaseProcessor {
 public:
  AGFAccountingProcessor(VXInterface* connection, long openOptions, VXManagerResource* resource,
                         AGFAccountingContainer* container);

  // Commands 167 (VXI accounting) and 168 (queue accounting); others are traced and dropped.
  void Collect(PCFMessage* message) override;

 private:
  AGFAccountingContainer* container;
};

}  // namespace zvx
