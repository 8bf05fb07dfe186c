// The columns that the statistics tables (QMQUEUES, QMQ_SH, QMQ_LH, QMCHANS,
// QMCH_SH, QMCH_LH) fill alike from the statistics histories' records: the
// queue interval with its rates and projections, the page-set and pool
// identifiers, and the channel interval with its retry figures. Products and
// sums are taken in 64 bits and held within the 32-bit columns.
#pragma once

#include <cstdint>
#include <cstring>

#include "zvx/access/field_format.h"
#include "zvx/streams/channel_stats.h"
#include "zvx/streams/queue_stats.h"

namespace zvx {

// A value held within the range of a 32-bit column.
int32_t Saturate32(int64_t value);

// Time until the queue is empty and until it is full, in hundredths of a
// second; -4 without an interval, -2 without activity, -1 when puts and reads
// balance, -3 when the queue moves the other way.
struct QueueProjections {
  int32_t timeToEmpty = 0;
  int32_t timeToFull = 0;
};
QueueProjections ProjectQueue(int32_t depth, int32_t maxDepth, int32_t interval, int32_t put, int32_t read);

// Depth in tenths of a percent of the maximum depth; 0 without a maximum.
int32_t PercentFull(int32_t depth, int32_t maxDepth);

// Four characters: two blanks and the identifier's two digits, or "n/a" and a
// blank for -1.
void FillPoolId(char* column, int16_t id);

// The eight characters of int_timec for an interval in hundredths, blank-padded.
void FillIntervalText(char* column, int32_t hundredths);

// Retries a running channel instance has used, and the time they took.
struct RetryFigures {
  int32_t shortRetries = 0;
  int32_t longRetries = 0;
  int32_t retryTime = 0;
};
RetryFigures ChannelRetries(const ZVX_GetChannelStatistics_Data& record, const ZVX_ChanStats& entry);

// The interval columns of a queue row from one statistics entry.
template <class Row>
void FillQueueInterval(Row& row, const ZVX_GetQueueStatistics_Data& record, const ZVX_QueueStats& entry) {
  ZVX_FormatDateTime(row.qcrdat_tim, 0, entry.creationDate, entry.creationTime, nullptr);
  row.qretintex = ZVX_SetQRetintex(record.retentionInterval, entry.creationDate, entry.creationTime);
  row.qput_inh = entry.inhibitPut;
  row.qget_inh = entry.inhibitGet;
  row.qopopens = entry.openOutputCount;
  row.qipopens = entry.openInputCount;
  row.qtopens = Saturate32(int64_t{entry.openOutputCount} + entry.openInputCount);
  row.qcurdep = entry.currentDepth;
  row.qhighdep = entry.highDepth;
  row.qpctfull = PercentFull(entry.currentDepth, record.maxDepth);
  row.qtrigg = entry.triggerControl;
  row.qttype = entry.triggerType;
  row.qtdepth = entry.triggerDepth;
  row.qtmsgpri = entry.triggerMsgPriority;
  row.int_time = entry.intervalTime;
  row.msgsput = entry.msgsPut;
  row.msgsread = entry.msgsRead;
  std::memcpy(row.qlastput, entry.lastPutTime, sizeof row.qlastput);
  std::memcpy(row.qlastread, entry.lastGetTime, sizeof row.qlastread);
  row.qputrate = ZVX_SetRate(entry.intervalTime, entry.msgsPut, 1);
  row.qreadrate = ZVX_SetRate(entry.intervalTime, entry.msgsRead, 1);
  const QueueProjections projections =
      ProjectQueue(entry.currentDepth, record.maxDepth, entry.intervalTime, entry.msgsPut, entry.msgsRead);
  row.qtimezero = projections.timeToEmpty;
  row.qtimefull = projections.timeToFull;
  row.cnttranpgm = 0;
  row.msgsbrowsd = 0;
  row.insizeavg = 0;
  row.outsizeavg = 0;
  row.avgvxtime = 0;
  row.avgapptime = 0;
  row.curropexcl = 0;
}

// The interval columns of a channel row from one statistics entry of a
// running instance.
template <class Row>
void FillChannelInterval(Row& row, const ZVX_ChanStats& entry) {
  std::memcpy(row.mcajobnm, entry.mcaJobName, sizeof row.mcajobnm);
  row.chstatus = entry.channelStatus;
  row.chindoubt = entry.indoubtStatus;
  row.stopreq = entry.stopRequested;
  row.mcastat = entry.mcaStatus;
  row.substate = entry.substate;
  row.chmsgs = entry.msgs;
  row.chbatcmp = entry.batches;
  row.chcurmsgs = entry.currentMsgs;
  row.chabysnt = entry.bytesSent;
  row.chabyrcv = entry.bytesReceived;
  row.chabusnt = entry.buffersSent;
  row.chaburcv = entry.buffersReceived;
  row.chrate = ZVX_SetChRate(entry.intervalTime, entry.bytesReceived, entry.bytesSent);
  ZVX_FormatDateTime(row.chsdat_tim, 0, entry.startDate, entry.startTime, nullptr);
  ZVX_FormatDateTime(row.chlm_dttm, 0, entry.lastMsgDate, entry.lastMsgTime, nullptr);
  ZVX_FormatDateTime(row.ssl_d_t, 0, entry.sslKeyResetDate, entry.sslKeyResetTime, nullptr);
  std::memcpy(row.chcurluwid, entry.currentLuwid, sizeof row.chcurluwid);
  row.chcurseqno = entry.currentSeqNumber;
  std::memcpy(row.chlstluwid, entry.lastLuwid, sizeof row.chlstluwid);
  row.chlstseqno = entry.lastSeqNumber;
  row.int_time = entry.intervalTime;
  row.chxmitqd = entry.xmitQueueDepth;
  row.xqmsgsa = entry.xmitQueueMsgsAvailable;
  std::memcpy(row.locladdr, entry.localAddress, sizeof row.locladdr);
  std::memcpy(row.rqmname, entry.remoteQMgrName, sizeof row.rqmname);
  std::memcpy(row.rappltag, entry.remoteApplTag, sizeof row.rappltag);
  row.stcomprate = entry.compressionRate[0];
  row.ltcomprate = entry.compressionRate[1];
  row.stcomptime = entry.compressionTime[0];
  row.ltcomptime = entry.compressionTime[1];
  row.stexittime = entry.exitTime[0];
  row.ltexittime = entry.exitTime[1];
  row.stnettime = entry.networkTime[0];
  row.ltnettime = entry.networkTime[1];
  row.stxqtime = entry.xmitQueueTime[0];
  row.ltxqtime = entry.xmitQueueTime[1];
  row.stbachz = entry.batchSize[0];
  row.ltbachz = entry.batchSize[1];
  row.sslrkeys = entry.sslKeyResets;
  row.dftcomphdr = entry.headerCompression[0];
  row.lstcomhdr = entry.headerCompression[1];
  row.dftcommsg = entry.messageCompression[0];
  row.lstcommsg = entry.messageCompression[1];
}

// The queue columns of a history row (QMQ_SH, QMQ_LH) from the queue's record.
template <class Row>
void FillQueueHistoryColumns(Row& row, const ZVX_GetQueueStatistics_Data& record) {
  std::memcpy(row.qname, record.queueName, sizeof row.qname);
  row.qdefstate = record.definitionState;
  row.qdepthresh = record.depthHighLimit;
  row.qdepthrpct = Saturate32(int64_t{record.depthHighLimit} * 10);
  row.qusage = record.usage;
  row.qdeftype = record.definitionType;
  row.qmaxdep = record.maxDepth;
  row.qtype = record.queueType;
  row.qsgdisp = record.sharingDisposition;
  std::memcpy(row.stg_class, record.storageClass, sizeof row.stg_class);
  std::memcpy(row.qsgname, record.sharingGroupName, sizeof row.qsgname);
  std::memcpy(row.strname, record.structureName, sizeof row.strname);
  FillPoolId(row.pageset_id, record.pageSetId);
  FillPoolId(row.pool_id, record.bufferPoolId);
  std::memcpy(row.process, record.processName, sizeof row.process);
  std::memcpy(row.initq, record.initiationQueueName, sizeof row.initq);
}

// The channel columns of a history row (QMCH_SH, QMCH_LH) from the instance's record.
template <class Row>
void FillChannelHistoryColumns(Row& row, const ZVX_GetChannelStatistics_Data& record) {
  std::memcpy(row.chname, record.channelName, sizeof row.chname);
  std::memcpy(row.chconnam, record.connectionName, sizeof row.chconnam);
  row.chdefstate = record.definitionState;
  row.chtype = record.channelType;
}

// The interval columns of a history row (QMQ_SH, QMQ_LH): the entry's time
// stamp, the interval, and int_timec where the table has it.
template <class Row>
void FillQueueHistoryInterval(Row& row, const ZVX_GetQueueStatistics_Data& record, const ZVX_QueueStats& entry) {
  std::memcpy(row.sdate_time, entry.sampleTimestamp, sizeof row.sdate_time);
  FillQueueInterval(row, record, entry);
  if constexpr (requires { row.int_timec; }) FillIntervalText(row.int_timec, entry.intervalTime);
}

// The interval columns of a history row (QMCH_SH, QMCH_LH).
template <class Row>
void FillChannelHistoryInterval(Row& row, const ZVX_ChanStats& entry) {
  std::memcpy(row.sdate_time, entry.sampleTimestamp, sizeof row.sdate_time);
  FillChannelInterval(row, entry);
  if constexpr (requires { row.int_timec; }) FillIntervalText(row.int_timec, entry.intervalTime);
}

}  // namespace zvx
