/*
 * Asks the queue manager about queues and turns its PCF replies into rows or detail records. A
 * cursor function makes the request on its first call, keeps it in the caller's handle and walks
 * the replies, parsing one after another until one is accepted. The definition and details walks
 * share one maker; the status and handle walks share the other, which first swaps an alias for its
 * base queue, and their parsers put the requested name back. Parsers reset the whole row before
 * reading, because a refused reply leaves its values in it.
 */
#include "zvx/access/queue_inquiries.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "agf/agf.h"
#include "zvx/access/field_format.h"
#include "zvx/access/reply_fields.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/lock.h"
#include "zvx/model/monitored_resource.h"
#include "zvx/model/sample.h"
#include "zvx/requests/demand_commands.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

namespace {

constexpr int kReplyTimeout = 60;
constexpr int kQueueDataFailed = 125;
constexpr int kQueueStatusFailed = 111;
constexpr int kNameWidth = 48;
constexpr int kAliasQueue = 3;
constexpr long kBaseQueueName = 2002;

// Names of the two kinds of each maker, as the cursor functions pass them.
constexpr int kRows = 1, kDetails = 2, kQueueStatus = 1, kHandleStatus = 2;

bool isGeneric(const char* name) { return std::strchr(name, '*') != nullptr; }

// At most 48 characters of name, terminated.
void copyName(char (&out)[kNameWidth + 1], const char* name) {
  // strncpy writes no terminator when name has 48 characters or more, so the 49th byte must
  // already be zero. A null name gives an empty string.
  std::memset(out, 0, sizeof out);
  if (name != nullptr) std::strncpy(out, name, kNameWidth);
}

void logFailure(int message, int rc0, int rc1, int rc2, const char* object, const char* qmgr) {
  if (Logger != nullptr) Logger->LogMessage(message, rc0, rc1, rc2, object, qmgr);
}

// The status rows of a request by name carry the name asked for (an alias's
// name when the inquiry named its base queue).
template <size_t N>
void keepRequestedName(char (&qname)[N], const char* queueName) {
  if (queueName == nullptr || isGeneric(queueName)) return;
  char requested[N];
  FillString(requested, queueName, static_cast<int>(N), static_cast<int>(N));
  if (std::memcmp(requested, qname, N) != 0) std::memcpy(qname, requested, N);
}

// The alias's base queue, from the model's last sample of the queue; the name
// is left alone when the queue is not a known alias with a base queue.
void resolveAlias(char (&name)[kNameWidth + 1]) {
  AGFVXManagerResource* manager = pAGFVXManagerResource;
  if (manager == nullptr || isGeneric(name)) return;
  char padded[kNameWidth + 1];
  // The model is searched with the full 48 characters, padding included; the extra byte only
  // terminates the copy.
  FillString(padded, name, kNameWidth, kNameWidth);
  padded[kNameWidth] = '\0';
  // Refused by the agent's stop: the name stays, and the request the caller
  // hands over gets the stop's answer.
  const StopAwareHold hold(manager->ResourceLock);
  if (!hold.held()) return;
  // queue, sample and base are used only while hold is in scope; the base name is copied into the
  // caller's array before the lock is given up.
  if (const MonitoredResource* queue = manager->Queues.Find(padded, kNameWidth, 0)) {
    const Sample* sample = queue->getLastSample();
    char* base = nullptr;
    const int length = sample->QueueType() == kAliasQueue ? sample->Find(kBaseQueueName, &base) : 0;
    char unpadded[kNameWidth + 1];
    if (base != nullptr && length > 0) {
      AGF_CopyUnpad(unpadded, base, std::min(length, kNameWidth));
      // An empty base name must not replace the alias, or the inquiry would go out without a queue
      // name. Both arrays have 49 bytes, so the copy takes the terminator along.
      if (unpadded[0] != '\0') std::memcpy(name, unpadded, sizeof name);
    }
  }
}

}  // namespace

// The handle owns its details record, so a walk given up halfway frees it here; without a record
// the pointer is null and delete does nothing.
qinfoDataHandle::~qinfoDataHandle() { delete details; }

// ---- Makers ----

DemandRequest* MakeRequestQueue(int kind, char* queueName, char* qmgrName) {
  char qmgr[49];
  ManagerNameForMessages(qmgr, qmgrName);
  char name[kNameWidth + 1];
  copyName(name, queueName);
  auto* command = new DisplayQueueDemandCmd(name, kind, kReplyTimeout);
  // The lambda refers to name and qmgr on this stack frame, so it must not be called after the
  // return.
  return MakeDemandRequest(
      command, [&](int rc0, int rc1, int rc2) { logFailure(kQueueDataFailed, rc0, rc1, rc2, name, qmgr); }, true);
}

DemandRequest* MakeRequest(int kind, char* queueName, char* qmgrName) {
  char qmgr[49];
  ManagerNameForMessages(qmgr, qmgrName);
  char name[kNameWidth + 1];
  copyName(name, queueName);
  // Must come before the command is built, so that the inquiry and a failure message both carry
  // the base queue's name. The lock taken for the lookup is released again before the request is
  // made. queueName itself is not changed, which lets the parsers restore the alias.
  resolveAlias(name);
  auto* command = new DisplayQStatusCommand(name, kind, kReplyTimeout);
  return MakeDemandRequest(
      command, [&](int rc0, int rc1, int rc2) { logFailure(kQueueStatusFailed, rc0, rc1, rc2, name, qmgr); },
      false);
}

// ---- Parsers ----

void ParseQueueInfo(PCFMessage& reply, const char*, zvx_qmq_data_data_t* row, int* accepted) {
  // A start value stays where the reply has no matching parameter. Depths and open counts use -1,
  // so that a missing depth differs from a depth of 0, while qtopens uses -2 and clqtype 255.
  // Nothing below fills qsgname, strname or qsgdisp.
  blank(row->qname);
  noTime(row->qcrdat_tim);
  row->qtype = 0;
  row->qusage = row->qput_inh = row->qdeftype = -1;
  row->qdefper = row->qdefprio = 0;
  blank(row->qcluster);
  blank(row->qclusnl);
  blank(row->qclusqmgr);
  row->clqtype = 255;
  noTime(row->altdat_tim);
  noTime(row->cldat_tim);
  blank(row->qsgname);
  blank(row->strname);
  row->qsgdisp = 0;
  blank(row->uqdesc);
  row->qcurdep = row->qipopens = row->qopopens = -1;
  row->qtopens = -2;
  row->qtrigg = row->qttype = row->qtdepth = row->qtmsgpri = row->qget_inh = -1;
  row->qdepthrpct = row->qpctfull = row->qmaxdep = -1;

  // Dates and times are separate parameters, so the halves are gathered here and joined after the
  // loop. A half on its own does not count as filling the row, hence the early return in the loop.
  DateTime created, altered, clustered;
  bool filled = false, openInput = false, openOutput = false;
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    int32_t depthHighLimit = 0;
    if (collect(p, 2004, created.date) || collect(p, 2005, created.time) || collect(p, 2027, altered.date) ||
        collect(p, 2028, altered.time) || collect(p, 2037, clustered.date) || collect(p, 2038, clustered.time))
      return;
    if (readInteger(p, 17, row->qipopens)) {
      openInput = filled = true;
    } else if (readInteger(p, 18, row->qopopens)) {
      openOutput = filled = true;
    } else if (readInteger(p, 40, depthHighLimit)) {
      // A limit of 80 is stored as 800. The multiplication runs in 64 bits because a large value
      // would overflow int32_t.
      row->qdepthrpct = static_cast<int32_t>(int64_t{depthHighLimit} * 10);
      filled = true;
    } else if (readText(p, 2016, row->qname) || readInteger(p, 20, row->qtype) || readInteger(p, 12, row->qusage) ||
               readInteger(p, 10, row->qput_inh) || readInteger(p, 7, row->qdeftype) ||
               readInteger(p, 5, row->qdefper) || readInteger(p, 6, row->qdefprio) ||
               readText(p, 2029, row->qcluster) || readText(p, 2030, row->qclusnl) ||
               readText(p, 2031, row->qclusqmgr) || readInteger(p, 59, row->clqtype) ||
               readText(p, 2013, row->uqdesc) || readInteger(p, 3, row->qcurdep) ||
               readInteger(p, 24, row->qtrigg) || readInteger(p, 28, row->qttype) ||
               readInteger(p, 29, row->qtdepth) || readInteger(p, 26, row->qtmsgpri) ||
               readInteger(p, 9, row->qget_inh) || readInteger(p, 15, row->qmaxdep)) {
      filled = true;
    }
  });
  // write must stand on the left of ||: with filled first, a row that already had values would
  // skip the call and lose its timestamp.
  filled = created.write(row->qcrdat_tim) || filled;
  filled = altered.write(row->altdat_tim) || filled;
  filled = clustered.write(row->cldat_tim) || filled;
  // The total of the open counts the reply carried; -2 when it carried neither.
  if (openInput || openOutput) {
    // A missing count adds 0: 3 inputs without outputs give 3, and 3 with 4 give 7. The 64-bit sum
    // keeps two large counts from overflowing in the addition.
    row->qtopens = static_cast<int32_t>(int64_t{openInput ? row->qipopens : 0} + (openOutput ? row->qopopens : 0));
  }
  // Tenths of a percent, truncated; a depth beyond its maximum is held at the
  // largest value rather than overflowing.
  if (row->qcurdep >= 0 && row->qmaxdep > 0) {
    // 5 of 5000 gives 5 * 1000 / 5000 = 1, while 2000000000 of 1 is far over the limit and is held
    // at 2147483647. With a missing depth or a maximum of 0 this is not reached, and qpctfull
    // stays -1.
    const double tenths = static_cast<double>(row->qcurdep) * 1000.0 / row->qmaxdep;
    row->qpctfull = tenths >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(tenths);
  }
  *accepted = filled ? 1 : 0;
}

void ParseQueueDetails(PCFMessage& reply, const char*, ZVX_QueueDetails* d, int* accepted) {
  // Clears next as well, so the record does not point on to another. Text fields not blanked below
  // stay zero bytes when the reply lacks them.
  std::memset(d, 0, sizeof *d);
  blank(d->clusterName);
  blank(d->clusterNamelist);
  d->defaultBind = 255;
  d->npmClass = -1;
  d->accountingQ = d->monitoringQ = d->statisticsQ = -10;
  d->clwlQueuePriority = d->clwlQueueRank = d->clwlUseQ = -1;
  d->distributionLists = 255;

  bool named = false;
  auto text = [](PCFMessageIterator& p, long id, char* field, int width) {
    if (p.Type() != kPCFString || p.Parameter() != id) return false;
    const int length = p.StringLength();
    // An empty string leaves the start value, yet the parameter still counts as taken, which ends
    // the chain below.
    if (length > 0) FillString(field, p.Strings(), width, length);
    return true;
  };
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    if (text(p, 2016, d->queueName, kNameWidth)) {
      named = true;
      return;
    }
    // The || chain stops at the first match and its result is unused. Several ids share a field
    // because they belong to different queue types: 2017 fills typeName1 for a remote queue, 2019
    // for a local one. If a reply carried two of them, the later would win; typeValue works the
    // same way for 22 and 59.
    text(p, 2013, d->description, 64) || text(p, 2029, d->clusterName, kNameWidth) ||
        text(p, 2030, d->clusterNamelist, kNameWidth) || text(p, 2002, d->typeName1, kNameWidth) ||
        text(p, 2017, d->typeName1, kNameWidth) || text(p, 2019, d->typeName1, kNameWidth) ||
        text(p, 2031, d->typeName1, kNameWidth) || text(p, 2008, d->typeName2, kNameWidth) ||
        text(p, 2018, d->typeName2, kNameWidth) || text(p, 2032, d->typeName2, kNameWidth) ||
        text(p, 2012, d->typeName3, kNameWidth) || text(p, 2024, d->typeName3, kNameWidth) ||
        text(p, 2023, d->triggerData, 64) || readInteger(p, 5, d->defaultPersistence) ||
        readInteger(p, 6, d->defaultPriority) || readInteger(p, 20, d->queueType) || readInteger(p, 45, d->scope) ||
        readInteger(p, 10, d->putInhibited) || readInteger(p, 9, d->getInhibited) ||
        readInteger(p, 61, d->defaultBind) || readInteger(p, 78, d->npmClass) ||
        readInteger(p, 134, d->accountingQ) || readInteger(p, 123, d->monitoringQ) ||
        readInteger(p, 128, d->statisticsQ) || readInteger(p, 96, d->clwlQueuePriority) ||
        readInteger(p, 95, d->clwlQueueRank) || readInteger(p, 98, d->clwlUseQ) || readInteger(p, 22, d->typeValue) ||
        readInteger(p, 59, d->typeValue) || readInteger(p, 4, d->defaultInputOpenOption) ||
        readInteger(p, 7, d->definitionType) || readInteger(p, 8, d->hardenGetBackout) ||
        readInteger(p, 13, d->maxMsgLength) || readInteger(p, 15, d->maxDepth) ||
        readInteger(p, 16, d->msgDeliverySequence) || readInteger(p, 21, d->retentionInterval) ||
        readInteger(p, 23, d->shareability) || readInteger(p, 24, d->triggerControl) ||
        readInteger(p, 29, d->triggerDepth) || readInteger(p, 26, d->triggerMsgPriority) ||
        readInteger(p, 28, d->triggerType) || readInteger(p, 12, d->usage) || readInteger(p, 40, d->depthHighLimit) ||
        readInteger(p, 41, d->depthLowLimit) || readInteger(p, 42, d->depthMaxEvent) ||
        readInteger(p, 43, d->depthHighEvent) || readInteger(p, 44, d->depthLowEvent) ||
        readInteger(p, 54, d->serviceInterval) || readInteger(p, 46, d->serviceIntervalEvent) ||
        readInteger(p, 34, d->distributionLists);
  });
  *accepted = named ? 1 : 0;
}

void ParseQueueStatus(PCFMessage& reply, const char* queueName, zvx_qmq_qu_st_data_t* row, int* accepted) {
  // Here curdepth and the open counts start at 0, unlike in the definition row, so a reply without
  // them looks like an empty, unopened queue.
  blank(row->qname);
  row->uncom = row->curdepth = row->ninput = row->noutput = row->qsgdisp = 0;
  row->msgage = row->qtimes = row->qtimel = -1;
  noTime(row->lgdat_tim);
  noTime(row->lpdat_tim);
  row->monq = -1;
  blank(row->medialog);

  DateTime lastGet, lastPut;
  bool filled = false;
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    if (collect(p, 3130, lastGet.date) || collect(p, 3131, lastGet.time) || collect(p, 3128, lastPut.date) ||
        collect(p, 3129, lastPut.time))
      return;
    if (p.Type() == kPCFIntegerList && p.Parameter() == 1226) {
      // Short-term and long-term indicator: exactly two values, else none.
      const int32_t* values = p.IntValues();
      if (values != nullptr && p.Count() == 2) {
        row->qtimes = values[0];
        row->qtimel = values[1];
      }
      // Set even when the list has the wrong length, so such a reply is accepted with both
      // indicators still -1.
      filled = true;
    } else if (readText(p, 2016, row->qname) || readInteger(p, 1027, row->uncom) ||
               readInteger(p, 3, row->curdepth) || readInteger(p, 17, row->ninput) ||
               readInteger(p, 18, row->noutput) || readInteger(p, 1227, row->msgage) ||
               readInteger(p, 123, row->monq) || readText(p, 3073, row->medialog)) {
      filled = true;
    }
  });
  filled = lastGet.write(row->lgdat_tim) || filled;
  filled = lastPut.write(row->lpdat_tim) || filled;
  // Runs after the loop, or parameter 2016 would overwrite the requested name. It does not set
  // filled, so a reply without usable values is still refused although its row now has a name.
  keepRequestedName(row->qname, queueName);
  *accepted = filled ? 1 : 0;
}

// There is no accepted flag: a reply without a known parameter still yields a row of start values,
// with the requested name if the request was by name.
void ParseQueueHandleStatus(PCFMessage& reply, const char* queueName, zvx_qmq_hdl_st_data_t* row) {
  blank(row->qname);
  blank(row->appltag);
  row->appltype = -1;
  row->oinput = row->ooutput = row->obrowse = row->oinquire = row->oset = 0;
  blank(row->userid);
  row->pid = row->tid = -1;
  blank(row->asid);
  blank(row->txr4task);
  blank(row->txr4trans);
  blank(row->qdbpsb);
  blank(row->qdbpst);
  blank(row->rrsurid);
  blank(row->txr4reg);
  blank(row->chname);
  blank(row->chconnam);
  row->qsgdisp = 0;
  blank(row->qmurid);
  blank(row->urid);
  row->urtype = row->hstate = -1;

  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    readText(p, 2016, row->qname) || readText(p, 3058, row->appltag) || readInteger(p, 1, row->appltype) ||
        readInteger(p, 1098, row->oinput) || readInteger(p, 1099, row->ooutput) ||
        readInteger(p, 1102, row->obrowse) || readInteger(p, 1101, row->oinquire) ||
        readInteger(p, 1100, row->oset) || readText(p, 3025, row->userid) || readInteger(p, 1024, row->pid) ||
        readInteger(p, 1025, row->tid) || readText(p, 3501, row->chname) || readText(p, 3506, row->chconnam) ||
        readText(p, 7009, row->qmurid) || readText(p, 7005, row->urid) || readInteger(p, 1132, row->urtype) ||
        readInteger(p, 1028, row->hstate);
  });
  keepRequestedName(row->qname, queueName);
}

// ---- Cursor functions ----

int ZVX_GetQueueInfo(zvx_qmq_data_data_t* row, qinfoDataHandle* handle, char* queueName, char* qmgrName,
                     int nonEmpty, int) {
  // The request lives in the handle between calls, so later calls carry on with the same replies
  // and do not ask again.
  if (handle->request == nullptr) handle->request = MakeRequestQueue(kRows, queueName, qmgrName);
  // A failed request returns 0 just like a finished walk; the return value does not tell the two
  // apart.
  if (handle->request == nullptr) return 0;
  return WalkReplies(*handle, [&](PCFMessage& reply) {
    int accepted = 0;
    ParseQueueInfo(reply, queueName, row, &accepted);
    // A refused reply sends the walk on to the next one. A missing depth is -1 and fails the test
    // like an empty queue's 0.
    return accepted != 0 && (nonEmpty == 0 || row->qcurdep >= 1);
  });
}

int ZVX_GetQueueDetails(ZVX_QueueDetails** result, qinfoDataHandle* handle, char* queueName, char* qmgrName) {
  // After the end of a walk the handle's request is null again, so one more call would start a new
  // inquiry.
  if (handle->request == nullptr) handle->request = MakeRequestQueue(kDetails, queueName, qmgrName);
  if (handle->request == nullptr) return 0;
  return DetailsStep(
      *handle, result, [&](const auto& accept) { return WalkReplies(*handle, accept); },
      [&](PCFMessage& reply, ZVX_QueueDetails* details) {
        int accepted = 0;
        ParseQueueDetails(reply, queueName, details, &accepted);
        return accepted != 0;
      },
      [&] { LogDetailsNoStorage(kQueueDataFailed, queueName, qmgrName); });
}

int ZVX_GetQueueStatus(zvx_qmq_qu_st_data_t* row, qstatusDataHandle* handle, char* queueName, char* qmgrName,
                       int nonEmpty) {
  if (handle->request == nullptr) handle->request = MakeRequest(kQueueStatus, queueName, qmgrName);
  if (handle->request == nullptr) return 0;
  return WalkReplies(*handle, [&](PCFMessage& reply) {
    int accepted = 0;
    ParseQueueStatus(reply, queueName, row, &accepted);
    // A reply without a depth has curdepth 0 from the parser, so the flag drops it along with the
    // empty queues.
    return accepted != 0 && (nonEmpty == 0 || row->curdepth >= 1);
  });
}

int ZVX_GetQueueHandleStatus(zvx_qmq_hdl_st_data_t* row, qstatusDataHandle* handle, char* queueName,
                             char* qmgrName) {
  if (handle->request == nullptr) handle->request = MakeRequest(kHandleStatus, queueName, qmgrName);
  if (handle->request == nullptr) return 0;
  return WalkReplies(*handle, [&](PCFMessage& reply) {
    // queueName is the caller's own, not the resolved base name, and so the alias gets into the
    // row.
    ParseQueueHandleStatus(reply, queueName, row);
    return true;
  });
}

}  // namespace zvx
