// Short-term statistics histories of channel instances: the result records of
// the channel statistics reader, one channel sample, the history of one
// instance and the list of channel histories, which decides the instance each
// history stands for.
#pragma once

#include <cstdint>

#include "zvx/runtime/memory_manager.h"
#include "zvx/streams/stat_history.h"

namespace zvx {

class ChannelResource;
class ChannelConnectionResource;
class VXManagerResource;

// One interval of one channel instance.
class ZVX_ChanStats : public CMMemoryManager {
 public:
  // Empty texts, zero numbers, -1 for the values the queue manager may not report.
  ZVX_ChanStats();
  // A copy of the values with no next record.
  ZVX_ChanStats* CopyAlone() const;

  ZVX_ChanStats* next = nullptr;
  char sampleTimestamp[16] = {};
  int32_t intervalTime = 0;
  char currentLuwid[16] = {};
  int32_t currentSeqNumber = 0;
  int32_t indoubtStatus = 0;
  int32_t instanceType = 0;
  int32_t channelStatus = 0;
  int32_t stopRequested = 0;
  char startDate[12] = {};
  char startTime[8] = {};
  char lastMsgDate[12] = {};
  char lastMsgTime[8] = {};
  char lastLuwid[16] = {};
  int32_t lastSeqNumber = 0;
  char mcaJobName[28] = {};
  int32_t mcaStatus = 0;
  char localAddress[48] = {};
  char remoteQMgrName[48] = {};
  int32_t xmitQueueDepth = 0;
  int32_t longRetriesLeft = 0;
  int32_t shortRetriesLeft = 0;
  int32_t compressionRate[2] = {-1, -1};
  int32_t compressionTime[2] = {-1, -1};
  int32_t exitTime[2] = {-1, -1};
  int32_t networkTime[2] = {-1, -1};
  int32_t xmitQueueTime[2] = {-1, -1};
  char remoteApplTag[48] = {};
  int32_t substate = -1;
  int32_t batchSize[2] = {-1, -1};
  int32_t xmitQueueMsgsAvailable = -1;
  char sslKeyResetDate[12] = {};
  char sslKeyResetTime[8] = {};
  int32_t sslKeyResets = -1;
  int32_t headerCompression[2] = {-1, -1};
  int32_t messageCompression[2] = {-1, -1};
  char xmitQueueName[48] = {};
  int32_t currentMsgs = 0;
  int32_t batches = 0;
  int32_t buffersReceived = 0;
  int32_t buffersSent = 0;
  int32_t bytesReceived = 0;
  int32_t bytesSent = 0;
  int32_t msgs = 0;
};

// One channel instance with its definition values and a chain of intervals.
class ZVX_GetChannelStatistics_Data : public CMMemoryManager {
 public:
  // All zero bytes.
  void Init() { *this = ZVX_GetChannelStatistics_Data(); }

  ZVX_GetChannelStatistics_Data* next = nullptr;
  char channelName[20] = {};
  char connectionName[264] = {};
  int32_t definitionState = 0;
  int32_t instanceState = 0;
  int32_t channelType = 0;
  int32_t transportType = 0;
  int32_t shortRetryCount = 0;
  int32_t shortTimer = 0;
  int32_t longRetryCount = 0;
  int32_t longTimer = 0;
  int32_t xmitQueueDepth = 0;
  char sharingGroupName[4] = {};
  int32_t sharingDisposition = 0;
  char xmitQueueName[48] = {};
  ZVX_ChanStats* stats = nullptr;
};

class AGFSTHChannelSample : public AGFSTHSample {
 public:
  // The status values of a running instance's last status reply.
  explicit AGFSTHChannelSample(ChannelConnectionResource* instance);
  // A stopped sample: the values of from, status 101, no interval, stamped now.
  explicit AGFSTHChannelSample(const AGFSTHChannelSample* from);

  ZVX_ChanStats stats;
};

class AGFChannelStats : public AGFStats {
 public:
  explicit AGFChannelStats(ChannelResource* channel);

  // One call per cycle; connection NULL: the instance is not running.
  void AddSample(ChannelResource* channel, ChannelConnectionResource* connection, int refreshNames);
  // Turns a new sample's absolute counts into interval counts and sets its interval.
  void CalcDeltas(AGFSTHChannelSample* sample);
  // Copies the job name of the connection's status reply (at most 28 characters).
  static void GetJobName(ChannelConnectionResource* connection, char* jobName);
  // One stopped sample at each transition from running to stopped.
  void SetStopped() override;

  void GetChannelStatistics(AGFVXManagerResource* manager, ZVX_GetChannelStatistics_Data* out);
  void GetChannelStatsAll(AGFVXManagerResource* manager, ZVX_GetChannelStatistics_Data* out);
  void GetChannelStatsHistory(AGFVXManagerResource* manager, ZVX_GetChannelStatistics_Data* out);
  // Adds interval and the seven interval counts of one into sum.
  static void CreateChannelSummary(ZVX_ChanStats* sum, const ZVX_ChanStats* one);

  int OkToDisplay() const { return display; }
  void SetDisplay() { display = 1; }
  void ResetDisplay() { display = 0; }
  int Running() const { return record.instanceState == 1 ? 1 : 0; }

  char connectionName[265] = {};
  char jobName[29] = {};
  char instanceStartTime[9] = {};
  char instanceStartDate[11] = {};
  int32_t previousCurrentMsgs = 0;
  int32_t previousBatches = 0;
  int32_t previousBuffersReceived = 0;
  int32_t previousBuffersSent = 0;
  int32_t previousBytesReceived = 0;
  int32_t previousBytesSent = 0;
  int32_t previousSeqNumber = 0;
  int32_t previousMsgs = 0;
  int32_t display = 1;
  int32_t lastSeenCycle = 0;
  ZVX_GetChannelStatistics_Data record;

 private:
  const ZVX_ChanStats& newestStats() const;
  void placeTransmissionQueue(ChannelResource* channel, int refreshNames);

  // The queue manager of the channel being sampled (its cycle counter and interval).
  VXManagerResource* sampleOwner_ = nullptr;
};

class AGFChannelStatsQueue : public AGFStatsQueue {
 public:
  // Once per channel per cycle, on the collection thread.
  void CollectHistory(ChannelResource* channel, long channelType, int cycle);
  using AGFStatsQueue::find;
  // The history with the whole key, searching from index start.
  AGFStats* find(const char* channelName, const char* connectionName, const char* jobName, unsigned int* position,
                 int start);
  // One history per connection and job of a receiver-type channel; the display walk.
  void ProcessReceiver(ChannelResource* channel, AGFChannelStats* history);
  // Removes the expired instance's channel from the monitored channels once
  // no history of it is left.
  void CleanupDefinitionQueue(AGFStats* history, AGFVXManagerResource* manager) override;

 private:
  void displayWalk(ChannelResource* channel);
};

// Frees the chain of channel records with their interval chains; none does nothing.
void ZVX_FreeData(ZVX_GetChannelStatistics_Data* chain);
// Frees the chain of interval records.
void ZVX_FreeData(ZVX_ChanStats* chain);

}  // namespace zvx
