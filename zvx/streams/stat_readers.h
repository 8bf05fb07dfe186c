// The readers of the statistics histories through which the collectors of
// QMQUEUES, QMQ_SH, QMQ_LH, QMCHANS, QMCH_SH and QMCH_LH read them.
//
// Mode 0: one call; the reader takes the resource lock and returns a chain of
// copied records for the caller to free with ZVX_FreeData. Mode 1 starts an
// iteration (an opaque cursor in *cursor), mode 2 gives the next record in the
// same reused record, mode 3 ends the iteration early; in modes 1 and 2 the
// caller holds the resource lock. The iteration ends when *result comes back NULL.
#pragma once

#include "zvx/access/iterator.h"
#include "zvx/streams/channel_stats.h"
#include "zvx/streams/queue_stats.h"

namespace zvx {

class QStatisticsIterator : public Iterator {
 public:
  // The next queue history to report, skipping the aliases that would repeat
  // or could not show a base queue; NULL at the end.
  AGFQueueStats* Next(AGFVXManagerResource* manager);
};

class CStatisticsIterator : public Iterator {
 public:
  // The next channel history; NULL at the end.
  AGFChannelStats* Next(AGFVXManagerResource* manager);
};

// A queue name in modes 1 and 2 gives that queue's record once, then the end.
void ZVX_GetQueueStatistics(char* queueName, char* managerName, ZVX_GetQueueStatistics_Data** result, StatType type,
                            void** cursor, int mode, unsigned long* count);
// An empty channel name matches every channel; connectionName only in mode 0.
void ZVX_GetChannelStatistics(char* channelName, char* connectionName, char* managerName,
                              ZVX_GetChannelStatistics_Data** result, StatType type, void** cursor, int mode,
                              unsigned long* count);

}  // namespace zvx
