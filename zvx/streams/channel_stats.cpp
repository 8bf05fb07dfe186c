/*
 * Turns the status replies of running channel instances into interval histories and copies those
 * histories out as result records. AddSample builds a sample from a connection's last reply,
 * CalcDeltas replaces its absolute counts with the difference to the previous sample, and only
 * then is it stored in samples, newest last. SetStopped closes a running period with one
 * zero-count sample. Three readers work on the same samples: one copies the newest, one lists the
 * newest under a total, and one adds up those not yet summarised. The last one also changes state,
 * since it marks samples and trims old ones.
 */
#include "zvx/streams/channel_stats.h"

#include <algorithm>
#include <cstring>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/channel_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/model/sample.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/pcf_structure.h"
#include "zvx/streams/event_walk.h"
#include "zvx/streams/stat_fields.h"
#include "zvx/streams/stat_trace.h"

namespace zvx {

namespace {

// Ids for the Find calls and parameter walks below. 3505 and 3530 also appear as literal cases in
// applyString, so a change to one has to reach the other.
constexpr long kResourceChannel = 3501;
constexpr long kResourceQueue = 2016;
constexpr long kTransportType = 1501, kShortRetry = 1505, kShortTimer = 1504, kLongRetry = 1507, kLongTimer = 1506;
constexpr long kClusterQmgrType = 1084;
constexpr long kXmitQueueName = 3505, kConnectionName = 3506, kJobName = 3530;
constexpr long kCurrentDepth = 3;
constexpr int32_t kStoppedStatus = 101;
constexpr int32_t kClusterSender = 9, kClusterReceiver = 8;
// Stored in record.instanceState. Running() in the header compares with the literal 1, so kRunning
// has to stay 1.
constexpr int32_t kRunning = 1, kStopped = 2;
constexpr const char* kClusterTransmitQueue = "SYSTEM.CLUSTER.TRANSMIT.QUEUE";

TracePoint kChannelSample = ZVX_STAT_POINT("AGFSTHChannelSample::AGFSTHChannelSample");
TracePoint kChannelStats = ZVX_STAT_POINT("AGFChannelStats::AGFChannelStats");
TracePoint kAddSample = ZVX_STAT_POINT("AGFChannelStats::AddSample");
TracePoint kCalcDeltas = ZVX_STAT_POINT("AGFChannelStats::CalcDeltas");
TracePoint kSetStopped = ZVX_STAT_POINT("AGFChannelStats::SetStopped");
TracePoint kGetJobName = ZVX_STAT_POINT("AGFChannelStats::GetJobName");
TracePoint kCurrent = ZVX_STAT_POINT("AGFChannelStats::GetChannelStatistics");
TracePoint kAll = ZVX_STAT_POINT("AGFChannelStats::GetChannelStatsAll");
TracePoint kHistory = ZVX_STAT_POINT("AGFChannelStats::GetChannelStatsHistory");
TracePoint kSummary = ZVX_STAT_POINT("AGFChannelStats::CreateChannelSummary");

// The result can still be null when neither the resource nor the process has a manager, which is
// why depthOfQueue and CalcDeltas test it before use.
VXManagerResource* ownerOf(MonitoredResource* resource) {
  return resource->Owner() != nullptr ? resource->Owner() : pAGFVXManagerResource;
}

// The sample interval of the queue manager, in seconds.
int32_t sampleIntervalOf(VXManagerResource* owner) {
  // The cast gives null for a null owner as well as for one of another type; the global manager
  // then supplies the interval, and without one the result is 0.
  auto* manager = dynamic_cast<AGFVXManagerResource*>(owner);
  if (manager == nullptr) manager = pAGFVXManagerResource;
  return manager != nullptr ? manager->SampleInterval : 0;
}

// The current depth of the monitored queue named by a 48-character field; 0 when not monitored.
int32_t depthOfQueue(VXManagerResource* manager, const char* field) {
  if (manager == nullptr) return 0;
  // A field with all 48 characters in use has no terminator, so the look-up gets a terminated
  // copy.
  char key[49];
  std::memcpy(key, field, 48);
  key[48] = '\0';
  MonitoredResource* queue = manager->Queues.Find(key, 48, 0);
  return queue != nullptr ? queue->getLastSample()->Find(kResourceQueue, kCurrentDepth) : 0;
}

// A string parameter's characters over a field, cut to the field.
void copyText(PCFMessageIterator& p, char* field, size_t width) {
  const char* text = p.Strings();
  if (text == nullptr) return;
  // A negative length becomes 0 before the cast, which would otherwise make it a huge size. No
  // terminator is written and the rest of the field keeps its fill: 5 characters copied into a
  // blank 48-character field leave 43 blanks after them.
  std::memcpy(field, text, std::min(static_cast<size_t>(std::max(p.StringLength(), 0)), width));
}

// A list of exactly two values fills the pair; any other count marks both unreported.
void copyPair(PCFMessageIterator& p, int32_t* pair) {
  const int32_t* values = p.IntValues();
  if (values == nullptr || p.Count() != 2) {
    pair[0] = pair[1] = -1;
    return;
  }
  std::memcpy(pair, values, 2 * sizeof(int32_t));
}

// An id that is not listed changes nothing, and a value the reply lacks keeps its initial value:
// -1 for substate, xmitQueueMsgsAvailable and sslKeyResets, 0 for the others.
void applyInteger(ZVX_ChanStats& s, int id, int32_t value) {
  switch (id) {
    case 1523: s.instanceType = value; break;
    case 1527: s.channelStatus = value; break;
    case 1528: s.indoubtStatus = value; break;
    case 1529: s.lastSeqNumber = value; break;
    case 1531: s.currentMsgs = value; break;
    case 1532: s.currentSeqNumber = value; break;
    case 1534: s.msgs = value; break;
    case 1535: s.bytesSent = value; break;
    case 1536: s.bytesReceived = value; break;
    case 1537: s.batches = value; break;
    case 1538: s.buffersSent = value; break;
    case 1539: s.buffersReceived = value; break;
    case 1540: s.longRetriesLeft = value; break;
    case 1541: s.shortRetriesLeft = value; break;
    case 1542: s.mcaStatus = value; break;
    case 1543: s.stopRequested = value; break;
    case 1608: s.xmitQueueMsgsAvailable = value; break;
    case 1609: s.substate = value; break;
    case 1610: s.sslKeyResets = value; break;
    default: break;
  }
}

// Null tells the sample constructor that the list is not kept, and copyPair is then skipped.
int32_t* pairOf(ZVX_ChanStats& s, int id) {
  switch (id) {
    case 1575: return s.headerCompression;
    case 1576: return s.messageCompression;
    case 1604: return s.xmitQueueTime;
    case 1605: return s.networkTime;
    case 1606: return s.exitTime;
    case 1607: return s.batchSize;
    case 1611: return s.compressionRate;
    case 1612: return s.compressionTime;
    default: return nullptr;
  }
}

void applyString(ZVX_ChanStats& s, PCFMessageIterator& p) {
  switch (p.Parameter()) {
    case 2017: copyText(p, s.remoteQMgrName, sizeof s.remoteQMgrName); break;
    case 3505: copyText(p, s.xmitQueueName, sizeof s.xmitQueueName); break;
    case 3520: copyText(p, s.localAddress, sizeof s.localAddress); break;
    case 3524: copyText(p, s.lastMsgTime, sizeof s.lastMsgTime); break;
    case 3525: copyText(p, s.lastMsgDate, sizeof s.lastMsgDate); break;
    case 3528: copyText(p, s.startTime, sizeof s.startTime); break;
    case 3529: copyText(p, s.startDate, sizeof s.startDate); break;
    case 3530: copyText(p, s.mcaJobName, sizeof s.mcaJobName); break;
    case 3531: copyText(p, s.lastLuwid, sizeof s.lastLuwid); break;
    case 3532: copyText(p, s.currentLuwid, sizeof s.currentLuwid); break;
    case 3548: copyText(p, s.remoteApplTag, sizeof s.remoteApplTag); break;
    case 3558: copyText(p, s.sslKeyResetDate, sizeof s.sslKeyResetDate); break;
    case 3559: copyText(p, s.sslKeyResetTime, sizeof s.sslKeyResetTime); break;
    default: break;
  }
}

// While a cycle runs, instances it has not reached yet still carry an earlier stamp, so two values
// count as current. With CycleCounter 8 and CompletedCycle 7, stamps 7 and 8 pass and 6 does not.
bool currentIn(int32_t cycle, const AGFVXManagerResource& manager) {
  return cycle == manager.CycleCounter || cycle == manager.CompletedCycle;
}

}  // namespace

ZVX_ChanStats::ZVX_ChanStats() = default;

ZVX_ChanStats* ZVX_ChanStats::CopyAlone() const {
  auto* copy = new ZVX_ChanStats();
  if (copy == nullptr) return nullptr;
  *copy = *this;
  // The assignment above copied the link too. Left in place, the copy would share the rest of the
  // chain with its source, and freeing both chains would delete those records twice.
  copy->next = nullptr;
  return copy;
}

AGFSTHChannelSample::AGFSTHChannelSample(ChannelConnectionResource* instance) {
  ZVX_STAT_TRACE(kChannelSample);
  StampNow(stats.sampleTimestamp);
  // The fills have to precede the walk because copyText writes only the characters received. Names
  // end up padded with blanks, and a date or time missing from the reply stays all '0' characters,
  // which CalcDeltas compares like any other start stamp.
  std::memset(stats.currentLuwid, ' ', sizeof stats.currentLuwid);
  std::memset(stats.lastLuwid, ' ', sizeof stats.lastLuwid);
  std::memset(stats.mcaJobName, ' ', sizeof stats.mcaJobName);
  std::memset(stats.localAddress, ' ', sizeof stats.localAddress);
  std::memset(stats.remoteQMgrName, ' ', sizeof stats.remoteQMgrName);
  std::memset(stats.remoteApplTag, ' ', sizeof stats.remoteApplTag);
  std::memset(stats.xmitQueueName, ' ', sizeof stats.xmitQueueName);
  std::memset(stats.startDate, '0', sizeof stats.startDate);
  std::memset(stats.lastMsgDate, '0', sizeof stats.lastMsgDate);
  std::memset(stats.sslKeyResetDate, '0', sizeof stats.sslKeyResetDate);
  std::memset(stats.startTime, '0', sizeof stats.startTime);
  std::memset(stats.lastMsgTime, '0', sizeof stats.lastMsgTime);
  std::memset(stats.sslKeyResetTime, '0', sizeof stats.sslKeyResetTime);
  PCFMessage* reply = instance->getLastSample()->GetPCFRef();
  if (reply != nullptr) {
    WalkParameters(reply, [&](PCFMessageIterator& p) {
      switch (p.Type()) {
        case kPCFInteger:
          applyInteger(stats, p.Parameter(), p.Value());
          break;
        case kPCFIntegerList:
          if (int32_t* pair = pairOf(stats, p.Parameter())) copyPair(p, pair);
          break;
        case kPCFString:
          applyString(stats, p);
          break;
        default:
          break;
      }
    });
  }
  stats.xmitQueueDepth = 0;
  // A blank first character means the reply named no transmission queue, since the field was
  // filled with blanks above; the depth then stays 0.
  if (stats.xmitQueueName[0] != ' ') stats.xmitQueueDepth = depthOfQueue(ownerOf(instance), stats.xmitQueueName);
}

AGFSTHChannelSample::AGFSTHChannelSample(const AGFSTHChannelSample* from) {
  ZVX_STAT_TRACE(kChannelSample);
  stats = from->stats;
  stats.next = nullptr;
  StampNow(stats.sampleTimestamp);
  // The seven counts still hold the values of the source sample at this point; SetStopped clears
  // them after construction.
  stats.intervalTime = 0;
  stats.channelStatus = kStoppedStatus;
}

AGFChannelStats::AGFChannelStats(ChannelResource* channel) : AGFStats(channel) {
  ZVX_STAT_TRACE(kChannelStats);
  // The list's key and look-ups are by the channel's own name.
  CopyTrimmed(resourceName, 48, channel->GetChannelName(), std::strlen(channel->GetChannelName()));
  PlacePadded(record.channelName, sizeof record.channelName, channel->GetChannelName());
  std::memset(record.connectionName, ' ', sizeof record.connectionName);
  record.definitionState = 1;
  // A new history counts as stopped until AddSample receives a connection, so a SetStopped call
  // before that adds no sample.
  record.instanceState = kStopped;
  record.channelType = static_cast<int32_t>(channel->ResourceSubtype());
  record.transportType = channel->getLastSample()->Find(kResourceChannel, kTransportType);
}

// Needs at least one sample, because back() on an empty container is undefined;
// GetChannelStatistics checks this first. The cast holds because AddSample and SetStopped store
// AGFSTHChannelSample objects.
const ZVX_ChanStats& AGFChannelStats::newestStats() const {
  return static_cast<const AGFSTHChannelSample*>(samples.back())->stats;
}

void AGFChannelStats::AddSample(ChannelResource* channel, ChannelConnectionResource* connection, int refreshNames) {
  ZVX_STAT_TRACE(kAddSample);
  // Stamped with or without a connection, because the display walk of the list stops a history
  // whose lastCycle lags behind the manager's cycle. The owner has to be set before CalcDeltas,
  // which takes the cycle counter and the interval from it.
  lastCycle = channel->CycleStamp();
  sampleOwner_ = ownerOf(channel);
  if (refreshNames != 0) {
    PlacePadded(record.channelName, sizeof record.channelName, channel->GetChannelName());
    std::memset(record.connectionName, ' ', sizeof record.connectionName);
    // Blanked first because GetJobName leaves the buffer alone when the reply has no job name; the
    // name of an earlier job would otherwise remain.
    std::memset(jobName, ' ', 28);
    jobName[28] = '\0';
  }
  record.definitionState = 1;
  const Sample& definition = *channel->getLastSample();
  record.channelType = static_cast<int32_t>(channel->ResourceSubtype());
  // The cluster queue manager type is recorded as one of two plain types: definition value 3 gives
  // 8, the receiver, and other values give 9, the sender. placeTransmissionQueue tests for the 9,
  // so the mapping has to come before it.
  if (record.channelType == kClusterQmgrChannelType)
    record.channelType = definition.Find(kResourceChannel, kClusterQmgrType) == 3 ? kClusterReceiver : kClusterSender;
  record.transportType = definition.Find(kResourceChannel, kTransportType);
  record.shortRetryCount = definition.Find(kResourceChannel, kShortRetry);
  record.shortTimer = definition.Find(kResourceChannel, kShortTimer);
  record.longRetryCount = definition.Find(kResourceChannel, kLongRetry);
  record.longTimer = definition.Find(kResourceChannel, kLongTimer);
  if (connection == nullptr) {
    SetStopped();
    placeTransmissionQueue(channel, refreshNames);
    return;
  }
  if (refreshNames != 0) {
    PlacePadded(connectionName, 264, connection->ResourceName());
    connectionName[264] = '\0';
    std::memcpy(record.connectionName, connectionName, sizeof record.connectionName);
    GetJobName(connection, jobName);
  }
  auto* added = new AGFSTHChannelSample(connection);
  if (added == nullptr) {
    LogAllocationFailure("AGFSTHChannelSample");
    return;
  }
  record.instanceState = kRunning;
  // The differences are formed before the sample is stored, so the readers find interval counts in
  // samples and not absolute ones.
  CalcDeltas(added);
  samples.push_back(added);
  hasNewData = 1;
}

// A stopped instance shows its transmission queue (for a cluster sender the
// cluster transmission queue) and that queue's depth.
void AGFChannelStats::placeTransmissionQueue(ChannelResource* channel, int refreshNames) {
  char workName[48];
  std::memset(workName, ' ', sizeof workName);
  PCFMessage* definition = channel->getLastSample()->GetPCFRef();
  if (definition != nullptr) {
    WalkParameters(definition, [&](PCFMessageIterator& p) {
      if (p.Type() != kPCFString) return;
      if (p.Parameter() == kXmitQueueName) {
        // Blanked again so that a shorter name does not keep the tail of a longer one copied
        // earlier in the walk.
        std::memset(workName, ' ', sizeof workName);
        copyText(p, workName, sizeof workName);
      } else if (p.Parameter() == kConnectionName && refreshNames != 0) {
        copyText(p, record.connectionName, sizeof record.connectionName);
      }
    });
  }
  if (record.channelType == kClusterSender) PlacePadded(workName, sizeof workName, kClusterTransmitQueue);
  record.xmitQueueDepth = 0;
  if (workName[0] == ' ') return;
  std::memcpy(record.xmitQueueName, workName, sizeof workName);
  record.xmitQueueDepth = depthOfQueue(ownerOf(channel), workName);
}

void AGFChannelStats::CalcDeltas(AGFSTHChannelSample* sample) {
  ZVX_STAT_TRACE(kCalcDeltas);
  ZVX_ChanStats& s = sample->stats;
  // The start date and time identify an instance. A pair that differs from the remembered one
  // means that the counters began again.
  const bool restarted = std::memcmp(s.startDate, instanceStartDate, 10) != 0 ||
                         std::memcmp(s.startTime, instanceStartTime, 8) != 0;
  const int32_t oldSeq = previousSeqNumber;
  // After a restart the counts began at zero, so the reported values already are the counts of the
  // interval and nothing may be subtracted.
  const bool subtractNothing = firstSample == 0 && restarted;
  const int32_t before[7] = {
      subtractNothing ? 0 : previousCurrentMsgs,   subtractNothing ? 0 : previousBatches,
      subtractNothing ? 0 : previousBuffersReceived, subtractNothing ? 0 : previousBuffersSent,
      subtractNothing ? 0 : previousBytesReceived, subtractNothing ? 0 : previousBytesSent,
      subtractNothing ? 0 : previousMsgs};
  // The absolute values are saved before the sample's counts are changed in place. Saved
  // afterwards, they would make the next call subtract a difference instead of a total.
  previousCurrentMsgs = s.currentMsgs;
  previousBatches = s.batches;
  previousBuffersReceived = s.buffersReceived;
  previousBuffersSent = s.buffersSent;
  previousBytesReceived = s.bytesReceived;
  previousBytesSent = s.bytesSent;
  previousMsgs = s.msgs;
  previousSeqNumber = s.currentSeqNumber;
  int32_t* counts[7] = {&s.currentMsgs,   &s.batches,   &s.buffersReceived, &s.buffersSent,
                        &s.bytesReceived, &s.bytesSent, &s.msgs};
  if (firstSample == 0) {
    // With 100 messages remembered and 130 reported, the interval gets 30. After a restart that
    // reports 5, it gets 5.
    for (int k = 0; k < 7; ++k) *counts[k] = WrappingSub(*counts[k], before[k]);
  } else if (sampleOwner_ != nullptr && sampleOwner_->CycleCounter == 1) {
    // The agent's first cycle: the counts since the instance started are no interval.
    for (int32_t* count : counts) *count = 0;
  }
  if (firstSample == 0 && restarted) {
    // Messages moved between the last sample and the restart are missing from the new count, so
    // the sequence number may raise it: an advance from 200 to 212 with a count of 5 gives 12. A
    // sequence number that went back gives a negative advance and leaves the count alone.
    const int32_t advance = WrappingSub(previousSeqNumber, oldSeq);
    if (advance > s.msgs) s.msgs = advance;
  }
  if (firstSample != 0 || restarted) {
    std::memcpy(instanceStartDate, s.startDate, 10);
    instanceStartDate[10] = '\0';
    std::memcpy(instanceStartTime, s.startTime, 8);
    instanceStartTime[8] = '\0';
  }
  if (firstSample != 0) {
    // There is no earlier sample to measure from, so the configured sample interval stands for the
    // elapsed time.
    s.intervalTime = SecondsToHundredths(sampleIntervalOf(sampleOwner_));
    firstSample = 0;
  } else {
    s.intervalTime = IntervalHundredths(sample->sampleTime, lastSampleTime);
  }
  lastSampleTime = sample->sampleTime;
}

void AGFChannelStats::SetStopped() {
  ZVX_STAT_TRACE(kSetStopped);
  // The state set at the end makes later calls fail this test, so one stop adds one sample. The
  // previous counts stay untouched: an instance that reappears with the same start stamp is still
  // measured against its last absolute values.
  if (!samples.empty() && record.instanceState == kRunning) {
    auto* stopped = new AGFSTHChannelSample(static_cast<const AGFSTHChannelSample*>(samples.back()));
    if (stopped == nullptr) {
      LogAllocationFailure("AGFSTHChannelSample");
      return;
    }
    ZVX_ChanStats& s = stopped->stats;
    s.msgs = s.currentMsgs = s.batches = s.buffersReceived = s.buffersSent = s.bytesReceived = s.bytesSent = 0;
    samples.push_back(stopped);
    hasNewData = 1;
  }
  record.instanceState = kStopped;
}

void AGFChannelStats::GetJobName(ChannelConnectionResource* connection, char* jobName) {
  ZVX_STAT_TRACE(kGetJobName);
  char* text = nullptr;
  const int length = connection->getLastSample()->Find(kJobName, &text);
  if (text == nullptr) return;
  // At most 28 characters and a terminator are written, so the buffer needs 29 bytes.
  const size_t copied = std::min(static_cast<size_t>(std::max(length, 0)), size_t{28});
  std::memcpy(jobName, text, copied);
  jobName[copied] = '\0';
}

void AGFChannelStats::GetChannelStatistics(AGFVXManagerResource* manager, ZVX_GetChannelStatistics_Data* out) {
  ZVX_STAT_TRACE(kCurrent);
  *out = record;
  // The links copied from record are not handed on. The interval record attached below is a
  // separate copy, which the receiver releases with ZVX_FreeData.
  out->next = nullptr;
  out->stats = nullptr;
  // An instance the running cycle has not reached yet is current while the last completed cycle had it.
  if (!currentIn(lastCycle, *manager) && !currentIn(lastSeenCycle, *manager)) out->definitionState = 0;
  if (samples.empty()) return;
  if ((out->stats = newestStats().CopyAlone()) == nullptr) LogAllocationFailure("ZVX_ChanStats");
}

namespace {
void clearInterval(ZVX_ChanStats* s) {
  s->intervalTime = 0;
  s->msgs = s->currentMsgs = s->batches = s->buffersReceived = s->buffersSent = s->bytesReceived = s->bytesSent = 0;
}
}  // namespace

void AGFChannelStats::GetChannelStatsAll(AGFVXManagerResource* manager, ZVX_GetChannelStatistics_Data* out) {
  ZVX_STAT_TRACE(kAll);
  // Without samples nothing is written to out, unlike in GetChannelStatistics, which still fills
  // in the definition values.
  if (samples.empty()) return;
  GetChannelStatistics(manager, out);
  ZVX_ChanStats* summary = out->stats;
  if (summary == nullptr) return;
  StampZeros(summary->sampleTimestamp);
  // The copy of the newest sample becomes the total. Its status values stay, but its counts
  // restart at zero, because the loop adds that same sample again.
  clearInterval(summary);
  ZVX_ChanStats* tail = summary;
  const size_t listed = manager->AGGRHIST > 0 ? static_cast<size_t>(manager->AGGRHIST) : 0;
  for (size_t k = 0; k < samples.size() && k < listed; ++k) {
    // Walks from the newest sample backwards. With 5 samples and AGGRHIST 3 it takes indexes 4, 3
    // and 2, and the total covers just those three.
    const auto* sample = static_cast<const AGFSTHChannelSample*>(samples[samples.size() - 1 - k]);
    ZVX_ChanStats* copy = sample->stats.CopyAlone();
    if (copy == nullptr) {
      LogAllocationFailure("ZVX_ChanStats");
      return;
    }
    tail->next = copy;
    tail = copy;
    CreateChannelSummary(summary, copy);
  }
}

void AGFChannelStats::GetChannelStatsHistory(AGFVXManagerResource* manager, ZVX_GetChannelStatistics_Data* out) {
  ZVX_STAT_TRACE(kHistory);
  if (samples.empty()) {
    hasNewData = 0;
    return;
  }
  GetChannelStatistics(manager, out);
  ZVX_ChanStats* sum = out->stats;
  if (sum == nullptr) return;
  StampNow(sum->sampleTimestamp);
  clearInterval(sum);
  for (auto it = samples.rbegin(); it != samples.rend(); ++it) {
    auto* sample = static_cast<AGFSTHChannelSample*>(*it);
    // The mark keeps a sample out of the next history read even when it stays in samples for
    // GetChannelStatsAll.
    if (sample->summarised != 0) continue;
    sample->summarised = 1;
    CreateChannelSummary(sum, &sample->stats);
  }
  // The time stays 0 when no unsummarised sample was left or when the only new ones were stopped
  // samples, which carry no interval and zero counts. The record is then returned without
  // intervals.
  if (sum->intervalTime == 0) {
    ZVX_FreeData(sum);
    out->stats = nullptr;
  }
  // Trimming follows the summing so that a sample is counted before it can be dropped. An AGGRHIST
  // of 0 or less keeps none.
  const size_t keep = manager->AGGRHIST > 0 ? static_cast<size_t>(manager->AGGRHIST) : 0;
  while (samples.size() > keep) DeleteOldestSample();
  hasNewData = 0;
}

void AGFChannelStats::CreateChannelSummary(ZVX_ChanStats* sum, const ZVX_ChanStats* one) {
  ZVX_STAT_TRACE(kSummary);
  // Just the interval and the seven counts are added; names, dates and status in sum remain those
  // of the sample it was copied from.
  sum->intervalTime = WrappingAdd(sum->intervalTime, one->intervalTime);
  sum->currentMsgs = WrappingAdd(sum->currentMsgs, one->currentMsgs);
  sum->batches = WrappingAdd(sum->batches, one->batches);
  sum->buffersReceived = WrappingAdd(sum->buffersReceived, one->buffersReceived);
  sum->buffersSent = WrappingAdd(sum->buffersSent, one->buffersSent);
  sum->bytesReceived = WrappingAdd(sum->bytesReceived, one->bytesReceived);
  sum->bytesSent = WrappingAdd(sum->bytesSent, one->bytesSent);
  sum->msgs = WrappingAdd(sum->msgs, one->msgs);
}

void ZVX_FreeData(ZVX_ChanStats* chain) {
  while (chain != nullptr) {
    ZVX_ChanStats* next = chain->next;
    delete chain;
    chain = next;
  }
}

void ZVX_FreeData(ZVX_GetChannelStatistics_Data* chain) {
  while (chain != nullptr) {
    ZVX_GetChannelStatistics_Data* next = chain->next;
    // The record declares no destructor that would release its intervals, so they are freed before
    // it is deleted.
    ZVX_FreeData(chain->stats);
    delete chain;
    chain = next;
  }
}

}  // namespace zvx
