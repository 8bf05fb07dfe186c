/*
 * Sorts statistics messages by command number and turns each known one into a record for the
 * container. Collect picks the record type, and keep parses the message before the matching append
 * function gets the record. The container is borrowed and may be null; the record is then deleted
 * after parsing.
 */
#include "zvx/streams/statistics_processor.h"

#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"
#include "zvx/streams/channel_statistics.h"
#include "zvx/streams/queue_statistics.h"
#include "zvx/streams/statistics_container.h"
#include "zvx/streams/vxi_statistics.h"

namespace zvx {

namespace {

TracePoint kCollect = RAS1_POINT("zvxstat", "AGFStatisticsProcessor::Collect");

constexpr const char* kStatisticsQueue = "SYSTEM.ADMIN.STATISTICS.QUEUE";
constexpr int kVXIStatistics = 164;
constexpr int kQueueStatistics = 165;
constexpr int kChannelStatistics = 166;

// Parses the message into a new record and hands it to the container.
template <class Record>
void keep(PCFMessage* message, AGFStatisticsContainer* container, void (AGFStatisticsContainer::*append)(Record*)) {
  // Ownership passes to the container with the append call, so the record must not be touched
  // after it.
  auto* record = new Record();
  record->parsePCF(message);
  if (container != nullptr)
    (container->*append)(record);
  else
    delete record;
}

}  // namespace

AGFStatisticsProcessor::AGFStatisticsProcessor(VXInterface* connection, long openOptions, VXManagerResource* resource,
                                               AGFStatisticsContainer* target)
    : AGFAccountStatisticsBaseProcessor(connection, kStatisticsQueue, "", openOptions, resource), container(target) {}

void AGFStatisticsProcessor::Collect(PCFMessage* message) {
  if (message == nullptr) return;
  switch (message->Command()) {
    case kVXIStatistics:
      keep(message, container, &AGFStatisticsContainer::appendVXIStatistics);
      return;
    case kQueueStatistics:
      keep(message, container, &AGFStatisticsContainer::appendQueueStatistics);
      return;
    case kChannelStatistics:
      keep(message, container, &AGFStatisticsContainer::appendChannelStatistics);
      return;
  }
  // Reached only by commands without a case above; the message leaves a trace line and no record.
  TracePrintf(kCollect, RAS1_DETAIL, "Found unknown command, it is :[%d]\n", message->Command());
}

}  // namespace zvx
