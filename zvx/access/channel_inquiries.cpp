/*
 * Runs demand inquiries about channel definitions, cluster queue managers, channel status and
 * namelists, and hands the answers out one row or record per call. A cursor function makes a
 * request when its handle holds none, keeps it in the handle between calls, and gives each reply
 * to a parser that resets the output before filling it from the reply's parameters. Channel rows
 * and details share a walk that can go on from channels to cluster queue managers, while a
 * namelist reply can stay in the handle for several rows. A return of 0 ends the walk, and a later
 * call without a request starts a new inquiry.
 */
#include "zvx/access/channel_inquiries.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "zvx/access/field_format.h"
#include "zvx/access/reply_fields.h"
#include "zvx/requests/demand_commands.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/trace.h"

namespace zvx {

namespace {

constexpr int kReplyTimeout = 60;
constexpr int kChannelDataFailed = 126;
constexpr int kClusqmgrDataFailed = 127;
constexpr int kChannelStatusFailed = 123;
constexpr int kNamelistDataFailed = 124;
constexpr int kNameWidth = 48;
// detailList receives a bare pointer, so this number has to match the size of the exit-list arrays
// in ZVX_ChannelDetails; a larger one would let a long list run into the next field.
constexpr int kExitListSize = 999;
constexpr int kNamesWidth = 1024;

// The phases of a channel walk, and the kinds that name one of them only.
constexpr int32_t kChannelPhase = 1, kClusqmgrPhase = 2;
// These share the values 1 and 2 with the phases and the makers' kinds but are a separate set.
// walkChannels takes makerKind and kind both as plain int, so the compiler does not notice if they
// are swapped.
constexpr int kChannelsOnly = 1, kClusqmgrsOnly = 2;
// The makers' kinds, as the cursor functions pass them.
constexpr int kRows = 1, kDetails = 2;

TracePoint kNamelistTrace = RAS1_POINT("zvxdemnd", "ParseNameList");

// At most 48 characters of name, terminated.
void copyName(char (&out)[kNameWidth + 1], const char* name) {
  // Clearing all 49 bytes puts the terminator in place beforehand, because strncpy writes none
  // when the name has 48 characters or more. A null name comes out as an empty string.
  std::memset(out, 0, sizeof out);
  if (name != nullptr) std::strncpy(out, name, kNameWidth);
}

void logFailure(int message, int rc0, int rc1, int rc2, const char* object, const char* qmgr) {
  // Without a Logger the message is dropped, and the caller learns of the failure only from the
  // missing request.
  if (Logger != nullptr) Logger->LogMessage(message, rc0, rc1, rc2, object, qmgr);
}

// The request-making of the four makers: the command over a copy of the name,
// the failure message with the name and the queue manager.
template <class MakeCommand>
DemandRequest* makeNamedRequest(int message, const char* objectName, const char* qmgrName, MakeCommand make) {
  // The queue manager name is used for the failure message alone; the command is built from the
  // object name.
  char qmgr[49];
  ManagerNameForMessages(qmgr, qmgrName);
  char name[kNameWidth + 1];
  copyName(name, objectName);
  // The failure callback refers to name and qmgr on this stack frame, so it must run before
  // MakeDemandRequest returns and must not be stored for later.
  return MakeDemandRequest(
      make(name), [&](int rc0, int rc1, int rc2) { logFailure(message, rc0, rc1, rc2, name, qmgr); }, false);
}

// A string parameter into a details field with FillString: its stored length,
// at most the width, blank padded.
bool detailText(PCFMessageIterator& p, long id, char* field, int width) {
  if (p.Type() != kPCFString || p.Parameter() != id) return false;
  // A matching parameter of length 0 still returns true: it counts as handled, and the field keeps
  // its start value.
  const int length = p.StringLength();
  if (length > 0) FillString(field, p.Strings(), width, length);
  return true;
}

// A string list into an exit-list field: comma-separated, at most 999 characters.
bool detailList(PCFMessageIterator& p, long id, char* field) {
  if (p.Type() != kPCFStringList || p.Parameter() != id) return false;
  const char* strings = p.Strings();
  // The id has already matched, so an empty list is consumed too and leaves the field as the
  // parser initialised it.
  if (strings != nullptr && p.Count() > 0 && p.StringLength() > 0)
    FillStringList(field, strings, kExitListSize, p.StringLength(), p.Count());
  return true;
}

// The first value of an integer list.
bool firstOfList(PCFMessageIterator& p, long id, int32_t& field) {
  if (p.Type() != kPCFIntegerList || p.Parameter() != id) return false;
  const int32_t* values = p.IntValues();
  // Later values are ignored: a list of 8, 0, 0 stores 8. An empty list leaves the start value, -1
  // for the compression fields that use this.
  if (values != nullptr && p.Count() > 0) field = values[0];
  return true;
}

// The two-phase walk shared by the rows and the details: the channel
// definitions, then (unless kind says otherwise) the cluster-queue-manager
// entries. accept parses one reply.
template <class Accept>
int walkChannels(chinfoDataHandle& handle, int makerKind, char* channelName, char* qmgrName, int kind,
                 Accept accept) {
  // A request already in the handle means that an earlier call stopped in mid-walk. The phase
  // stored beside it then tells where to resume, and kind only decides whether a second phase
  // follows.
  if (handle.request == nullptr) {
    if (kind == kClusqmgrsOnly) {
      handle.request = MakeRequestClusqmgr(makerKind, channelName, qmgrName);
      handle.phase = kClusqmgrPhase;
    } else {
      handle.request = MakeRequestChannel(makerKind, channelName, qmgrName);
      handle.phase = kChannelPhase;
    }
    // A failed first request ends the whole walk; the cluster-queue-manager inquiry is not tried
    // in its place.
    if (handle.request == nullptr) return 0;
  }
  for (;;) {
    // A nonzero result means that accept took a reply and the output is filled. The request stays
    // in the handle, so the next call goes on with the reply after it.
    if (WalkReplies(handle, accept) != 0) return 1;
    // Only a finished channel phase leads on to the second inquiry. With kind 0 the loop goes
    // round once more; with kind 1, or once the second phase is done, the walk is over.
    if (handle.phase != kChannelPhase || kind == kChannelsOnly) return 0;
    // The pointer is overwritten here, which relies on WalkReplies having released the finished
    // request before it returned 0.
    handle.request = MakeRequestClusqmgr(makerKind, channelName, qmgrName);
    handle.phase = kClusqmgrPhase;
    if (handle.request == nullptr) return 0;
  }
}

}  // namespace

// Frees a record still held when a details walk is dropped before its end. The definition sits
// here because delete needs the complete ZVX_ChannelDetails, which is declared only after the
// frame header is included.
chinfoDataHandle::~chinfoDataHandle() { delete details; }

// ---- Makers ----

DemandRequest* MakeRequestChannel(int kind, char* channelName, char* qmgrName) {
  // The command gets the copy made by makeNamedRequest, not the caller's buffer, so a name longer
  // than 48 characters is cut before it is sent.
  return makeNamedRequest(kChannelDataFailed, channelName, qmgrName,
                          [&](char* name) { return new DisplayChannelDemandCmd(name, kind, kReplyTimeout); });
}

DemandRequest* MakeRequestClusqmgr(int kind, char* channelName, char* qmgrName) {
  return makeNamedRequest(kClusqmgrDataFailed, channelName, qmgrName,
                          [&](char* name) { return new DisplayClusqmgrDemandCmd(name, kind, kReplyTimeout); });
}

DemandRequest* MakeRequestChannelStatus(char* channelName, char* qmgrName) {
  return makeNamedRequest(kChannelStatusFailed, channelName, qmgrName,
                          [&](char* name) { return new DisplayChStatusCommand(name, kReplyTimeout); });
}

DemandRequest* MakeRequestNameList(char* namelistName, char* qmgrName) {
  return makeNamedRequest(kNamelistDataFailed, namelistName, qmgrName,
                          [&](char* name) { return new DisplayNamelistDemandCmd(name, kReplyTimeout); });
}

// ---- Parsers ----

void ParseChannelInfo(PCFMessage& reply, const char*, zvx_qmch_data_data_t* row, int* accepted) {
  // Every column gets a start value first, because the caller passes the same row again and a
  // reply need not carry each parameter. Without this, values of the previous channel would show
  // through. The markers differ by column: blanks, 0, -1 or 255.
  blank(row->chname);
  blank(row->chconnam);
  row->chtype = 0;
  row->chtrtype = row->chbatsize = row->chmaxml = -1;
  blank(row->cluster);
  blank(row->clusnl);
  blank(row->clusqmgr);
  row->clqmtype = row->cldeftype = 255;
  noTime(row->altdat_tim);
  noTime(row->cldat_tim);
  row->suspend = 255;
  blank(row->qsgname);
  row->qsgdisp = 0;
  blank(row->uchdesc);

  // Date and time arrive as separate parameters, in whatever order the reply has them, so the
  // halves are gathered here and written once the loop is done.
  DateTime altered, clustered;
  bool filled = false;
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    // The halves do not set filled by themselves; a reply holding nothing but an alteration date
    // is not accepted as a row.
    if (collect(p, 2027, altered.date) || collect(p, 2028, altered.time) || collect(p, 2037, clustered.date) ||
        collect(p, 2038, clustered.time))
      return;
    // This has its own branch because it writes two columns. Whichever of 2031 and 1511 comes
    // later decides chtype: 1511 with 9 and then 2031 gives 254, the opposite order gives 9.
    if (readText(p, 2031, row->clusqmgr)) {
      // A cluster-queue-manager entry, unless a channel type follows.
      row->chtype = kClusterQmgrEntry;
      filled = true;
    } else if (readText(p, 3501, row->chname) || readText(p, 3506, row->chconnam) ||
               readInteger(p, 1511, row->chtype) || readInteger(p, 1501, row->chtrtype) ||
               readInteger(p, 1502, row->chbatsize) || readInteger(p, 1510, row->chmaxml) ||
               readText(p, 2029, row->cluster) || readText(p, 2030, row->clusnl) ||
               readInteger(p, 1085, row->clqmtype) || readInteger(p, 1084, row->cldeftype) ||
               readInteger(p, 1087, row->suspend) || readText(p, 3502, row->uchdesc)) {
      filled = true;
    }
  });
  // The write stands left of the || on purpose: with the operands swapped, a row already filled
  // would short-circuit it and lose its timestamp.
  filled = altered.write(row->altdat_tim) || filled;
  filled = clustered.write(row->cldat_tim) || filled;
  *accepted = filled ? 1 : 0;
}

void ParseChannelDetails(PCFMessage& reply, const char*, ZVX_ChannelDetails* d, int* accepted) {
  // Zeroing the record also clears next and leaves absent text fields as zero bytes, not blanks.
  // The fields set below are the exceptions, with 255, blanks or -1 standing for a value that the
  // reply did not carry.
  std::memset(d, 0, sizeof *d);
  d->npmSpeed = d->qmgrType = d->suspend = d->qmgrDefType = 255;
  std::memset(d->clusterNamelist, ' ', sizeof d->clusterNamelist);
  std::memset(d->clusterQmgrName, ' ', sizeof d->clusterQmgrName);
  std::memset(d->clusterName, ' ', sizeof d->clusterName);
  std::memset(d->qmgrIdentifier, ' ', sizeof d->qmgrIdentifier);
  d->hdrCompression = d->msgCompression = d->monitoringChannel = d->statisticsChannel = -1;

  // Both facts are noted during the loop and applied after it, so the order of parameters in the
  // reply does not matter here, unlike in ParseChannelInfo.
  bool named = false, clusterEntry = false;
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    if (detailText(p, 3501, d->channelName, sizeof d->channelName)) {
      named = true;
    } else if (detailText(p, 2031, d->clusterQmgrName, sizeof d->clusterQmgrName)) {
      clusterEntry = true;
    } else {
      // The chain is evaluated for its side effects: each reader returns false when the parameter
      // is not its own, and the first that matches ends the chain. Parameters that no reader knows
      // fall through without effect.
      readInteger(p, 1511, d->channelType) || readInteger(p, 1501, d->transportType) ||
          readInteger(p, 1515, d->dataConversion) || readInteger(p, 1517, d->mcaType) ||
          readInteger(p, 1508, d->putAuthority) || detailText(p, 3505, d->xmitQName, sizeof d->xmitQName) ||
          readInteger(p, 1502, d->batchSize) || detailText(p, 3502, d->description, sizeof d->description) ||
          readInteger(p, 1503, d->discInterval) || readInteger(p, 1507, d->longRetry) ||
          readInteger(p, 1506, d->longTimer) || readInteger(p, 1510, d->maxMsgLength) ||
          detailText(p, 3507, d->mcaName, sizeof d->mcaName) ||
          detailText(p, 3527, d->mcaUserId, sizeof d->mcaUserId) ||
          detailText(p, 3503, d->modeName, sizeof d->modeName) || detailList(p, 3514, d->msgExitUserData) ||
          detailList(p, 3509, d->msgExitNames) || detailList(p, 3516, d->rcvExitUserData) ||
          detailList(p, 3511, d->rcvExitNames) ||
          detailText(p, 3513, d->secExitUserData, sizeof d->secExitUserData) ||
          detailText(p, 3508, d->secExitName, sizeof d->secExitName) || detailList(p, 3515, d->sendExitUserData) ||
          detailList(p, 3510, d->sendExitNames) || readInteger(p, 1509, d->seqNumberWrap) ||
          readInteger(p, 1505, d->shortRetry) || readInteger(p, 1504, d->shortTimer) ||
          detailText(p, 3504, d->tpName, sizeof d->tpName) || detailText(p, 3517, d->userId, sizeof d->userId) ||
          detailText(p, 3506, d->connectionName, sizeof d->connectionName) ||
          detailText(p, 2015, d->qmgrName, sizeof d->qmgrName) || readInteger(p, 1564, d->batchInterval) ||
          readInteger(p, 1563, d->hbInterval) ||
          detailText(p, 3535, d->mrExitUserData, sizeof d->mrExitUserData) ||
          detailText(p, 3534, d->mrExitName, sizeof d->mrExitName) || readInteger(p, 1544, d->mrCount) ||
          readInteger(p, 1545, d->mrInterval) || readInteger(p, 1562, d->npmSpeed) ||
          detailText(p, 2030, d->clusterNamelist, sizeof d->clusterNamelist) ||
          readInteger(p, 1565, d->networkPriority) || readInteger(p, 1567, d->batchHeartbeat) ||
          detailText(p, 3520, d->localAddress, sizeof d->localAddress) ||
          readInteger(p, 1568, d->sslClientAuth) ||
          detailText(p, 3544, d->sslCipherSpec, sizeof d->sslCipherSpec) ||
          detailText(p, 3545, d->sslPeerName, sizeof d->sslPeerName) ||
          readInteger(p, 1566, d->keepAliveInterval) || detailText(p, 2029, d->clusterName, sizeof d->clusterName) ||
          detailText(p, 2032, d->qmgrIdentifier, sizeof d->qmgrIdentifier) || readInteger(p, 1085, d->qmgrType) ||
          readInteger(p, 1087, d->suspend) || readInteger(p, 1084, d->qmgrDefType) ||
          firstOfList(p, 1575, d->hdrCompression) || firstOfList(p, 1576, d->msgCompression) ||
          readInteger(p, 122, d->monitoringChannel) || readInteger(p, 129, d->statisticsChannel) ||
          readInteger(p, 1578, d->clwlChannelPriority) || readInteger(p, 1577, d->clwlChannelWeight) ||
          readInteger(p, 1579, d->clwlChannelRank);
    }
  });
  // Set last so that it overrides a channel type from the reply: 1511 with 9 together with 2031
  // ends as 254 in either order.
  if (clusterEntry) d->channelType = kClusterQmgrEntry;
  *accepted = named ? 1 : 0;
}

void ParseChannelStatus(PCFMessage& reply, const char*, zvx_qmchan_st_data_t* row) {
  // Start values for a reused row. Counters such as msgs and bytssent begin at 0, while most other
  // numbers use -1 so that a missing value can be told from a real zero.
  blank(row->chname);
  blank(row->connam);
  row->chltype = row->status = row->indoubt = -1;
  blank(row->curluwid);
  row->curmsgs = row->curseqno = -1;
  blank(row->lstluwid);
  row->lstseqno = row->batches = row->batchsz = -1;
  row->bufsrcvd = row->bufssent = row->bytsrcvd = row->bytssent = 0;
  noTime(row->chstadttm);
  row->dftcomphdr = row->lstcomphdr = row->dftcompmsg = row->lstcompmsg = -1;
  row->stcomprate = row->ltcomprate = row->stcomptime = row->ltcomptime = -1;
  row->stexittime = row->ltexittime = -1;
  row->hbint = 0;
  blank(row->jobname);
  // No reader below names kaint, so -2 is what the caller sees; the same holds for chldisp, and
  // for maxmsgl with its -1.
  row->kaint = -2;
  blank(row->locladdr);
  row->longrts = -1;
  noTime(row->lstmsgdttm);
  row->maxmsgl = row->mcastat = -1;
  blank(row->mcauser);
  row->monchl = -1;
  row->msgs = 0;
  row->stnettime = row->ltnettime = row->npmspeed = -1;
  blank(row->rappltag);
  blank(row->rqmname);
  row->shortrts = -1;
  blank(row->sslcerti);
  blank(row->sslcertu);
  noTime(row->sslkeydttm);
  blank(row->sslpeer);
  row->sslrkeys = row->stopreq = row->substate = -1;
  row->stxbatchsz = row->ltxbatchsz = row->xqmsgsa = row->stxqtime = row->ltxqtime = -1;
  blank(row->xmitqn);
  row->chldisp = -2;
  // Stays in place when the reply carries no parameter 1523.
  row->chlitype = 1011;

  DateTime started, lastMessage, keyReset;
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    // One reader at most takes each parameter. readPair fills its two columns from a list of
    // exactly two values: 7, 9 gives 7 and 9, whereas a list of one or three leaves both at -1.
    collect(p, 3529, started.date) || collect(p, 3528, started.time) || collect(p, 3525, lastMessage.date) ||
        collect(p, 3524, lastMessage.time) || collect(p, 3558, keyReset.date) || collect(p, 3559, keyReset.time) ||
        readText(p, 3501, row->chname) || readText(p, 3506, row->connam) || readInteger(p, 1511, row->chltype) ||
        readInteger(p, 1527, row->status) || readInteger(p, 1528, row->indoubt) ||
        readText(p, 3532, row->curluwid) || readInteger(p, 1531, row->curmsgs) ||
        readInteger(p, 1532, row->curseqno) || readText(p, 3531, row->lstluwid) ||
        readInteger(p, 1529, row->lstseqno) || readInteger(p, 1537, row->batches) ||
        readInteger(p, 1502, row->batchsz) || readInteger(p, 1539, row->bufsrcvd) ||
        readInteger(p, 1538, row->bufssent) || readInteger(p, 1536, row->bytsrcvd) ||
        readInteger(p, 1535, row->bytssent) || readPair(p, 1575, row->dftcomphdr, row->lstcomphdr) ||
        readPair(p, 1576, row->dftcompmsg, row->lstcompmsg) || readPair(p, 1611, row->stcomprate, row->ltcomprate) ||
        readPair(p, 1612, row->stcomptime, row->ltcomptime) || readPair(p, 1606, row->stexittime, row->ltexittime) ||
        readInteger(p, 1563, row->hbint) || readText(p, 3530, row->jobname) || readText(p, 3520, row->locladdr) ||
        readInteger(p, 1540, row->longrts) || readInteger(p, 1542, row->mcastat) ||
        readText(p, 3527, row->mcauser) || readInteger(p, 122, row->monchl) || readInteger(p, 1534, row->msgs) ||
        readPair(p, 1605, row->stnettime, row->ltnettime) || readInteger(p, 1562, row->npmspeed) ||
        readText(p, 3548, row->rappltag) || readText(p, 2017, row->rqmname) || readInteger(p, 1541, row->shortrts) ||
        readText(p, 3550, row->sslcerti) || readText(p, 3547, row->sslpeer) || readInteger(p, 1610, row->sslrkeys) ||
        readInteger(p, 1543, row->stopreq) || readInteger(p, 1609, row->substate) ||
        readPair(p, 1607, row->stxbatchsz, row->ltxbatchsz) || readInteger(p, 1608, row->xqmsgsa) ||
        readPair(p, 1604, row->stxqtime, row->ltxqtime) || readText(p, 3505, row->xmitqn) ||
        readInteger(p, 1523, row->chlitype);
  });
  // Written after the loop, when both halves of each timestamp have had their chance to arrive;
  // without them the column keeps its noTime value.
  started.write(row->chstadttm);
  lastMessage.write(row->lstmsgdttm);
  keyReset.write(row->sslkeydttm);
}

void ParseNameList(PCFMessage& reply, const char*, zvx_qmnamels_data_t* row, int* position) {
  // The whole reply is parsed again for each row, so the name, description, count and date repeat
  // on every row of a long namelist and only nlnames moves on.
  blank(row->namelist);
  noTime(row->nlaltdttm);
  blank(row->nldesc);
  row->nlcount = 0;
  blank(row->nlnames);
  blank(row->unldesc);

  const int first = *position;
  // Stays 0, meaning that nothing is left, when the reply has no usable list. The caller then
  // still gets one row, with blank names.
  int next = 0;
  DateTime altered;
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    if (collect(p, 2027, altered.date) || collect(p, 2028, altered.time) || readText(p, 2010, row->namelist) ||
        readText(p, 2009, row->nldesc) || readInteger(p, 19, row->nlcount))
      return;
    if (p.Type() != kPCFStringList || p.Parameter() != 2020) {
      TracePrintf(kNamelistTrace, RAS1_DETAIL, "Parameter %d of the namelist reply passed over\n", p.Parameter());
      return;
    }
    const char* names = p.Strings();
    const int count = p.Count();
    const int each = p.StringLength();
    if (names == nullptr || each <= 0) return;
    char text[kNamesWidth];
    int built = 0;
    // A negative position is treated as the start of the list. One at or past count skips the loop
    // and gives blank names with position 0.
    int index = std::max(first, 0);
    for (; index < count; ++index) {
      const char* name = names + static_cast<long>(index) * each;
      int length = each;
      // The test uses the stored length plus one for a separator, before trailing blanks are cut.
      // With names of 48, twenty take 20 * 48 + 19 = 979 characters; the next would need 979 + 49
      // = 1028, more than 1024, so it starts the following row.
      if (built + length + 1 > kNamesWidth) {
        // A name that does not fit even an empty row is cut to the row, so
        // that every row advances by at least one name.
        if (built != 0) break;
        length = kNamesWidth;
      }
      while (length > 0 && name[length - 1] == ' ') --length;
      // The separator goes in front of a name and only when text is there already, so a row
      // neither begins nor ends with one for ordinary names.
      if (built != 0) text[built++] = ' ';
      std::memcpy(text + built, name, static_cast<size_t>(length));
      built += length;
    }
    // Only the built part is copied; the rest of nlnames keeps the blanks set at the top, and no
    // terminator is added.
    std::memcpy(row->nlnames, text, static_cast<size_t>(built));
    // An index below count is at least 1 here, because each row takes one name or more, so 0 is
    // free to mean that the list is finished.
    next = index < count ? index : 0;
  });
  altered.write(row->nlaltdttm);
  *position = next;
}

// ---- Cursor functions ----

int ZVX_GetChannelInfo(zvx_qmch_data_data_t* row, chinfoDataHandle* handle, char* channelName, char* qmgrName,
                       int kind) {
  return walkChannels(*handle, kRows, channelName, qmgrName, kind, [&](PCFMessage& reply) {
    int accepted = 0;
    // The reply goes straight into the caller's row, so a reply that is turned down has already
    // reset it. After a final 0 the row's contents mean nothing.
    ParseChannelInfo(reply, channelName, row, &accepted);
    return accepted != 0;
  });
}

int ZVX_GetChannelDetails(ZVX_ChannelDetails** result, chinfoDataHandle* handle, char* channelName,
                          char* qmgrName, int kind) {
  // One record for both phases, made once a request holds a reply.
  return DetailsStep(
      *handle, result,
      [&](const auto& accept) { return walkChannels(*handle, kDetails, channelName, qmgrName, kind, accept); },
      [&](PCFMessage& reply, ZVX_ChannelDetails* details) {
        // An unnamed reply overwrites the shared record before it is rejected. That does no harm
        // to the next one, since each parse starts by zeroing the record.
        int accepted = 0;
        ParseChannelDetails(reply, channelName, details, &accepted);
        return accepted != 0;
      },
      [&] {
        // The phase shows which inquiry was running when storage ran out, and so which message
        // number fits: 126 for channels, 127 for cluster queue managers.
        LogDetailsNoStorage(handle->phase == kChannelPhase ? kChannelDataFailed : kClusqmgrDataFailed, channelName,
                            qmgrName);
      });
}

int ZVX_GetChannelStatus(zvx_qmchan_st_data_t* row, chstatusDataHandle* handle, char* channelName, char* qmgrName) {
  if (handle->request == nullptr) handle->request = MakeRequestChannelStatus(channelName, qmgrName);
  if (handle->request == nullptr) return 0;
  return WalkReplies(*handle, [&](PCFMessage& reply) {
    ParseChannelStatus(reply, channelName, row);
    // Each reply handed over makes a row, even one that carries no channel name; there is no
    // accepted flag as for definitions.
    return true;
  });
}

int ZVX_GetNamelistInfo(zvx_qmnamels_data_t* row, namelistDataHandle* handle, char* namelistName, char* qmgrName) {
  if (handle->request == nullptr) handle->request = MakeRequestNameList(namelistName, qmgrName);
  if (handle->request == nullptr) return 0;
  // A message still in the handle has names left to show, so nothing is fetched until its last row
  // has gone out.
  while (handle->message == nullptr) {
    PCFMessage* reply = handle->request->NextResponseMessage();
    if (reply == nullptr) {
      // No more replies: the request is released and the handle put back to its starting state,
      // which also means that calling again would send the inquiry anew.
      delete handle->request;
      handle->request = nullptr;
      handle->position = 0;
      return 0;
    }
    // A reply without parameters would only give a blank row, so it is freed and the next one is
    // fetched.
    if (reply->NumberParameters() <= 0) {
      delete reply;
      continue;
    }
    // From here the handle owns the reply, which must outlive this call if its names need more
    // than one row.
    handle->message = reply;
    handle->position = 0;
  }
  int position = handle->position;
  ParseNameList(*handle->message, namelistName, row, &position);
  // For 30 names of 48 characters the first call leaves position 20 and keeps the message; the
  // second shows the other ten, gets 0 back and frees it.
  if (position != 0) {
    handle->position = position;
  } else {
    delete handle->message;
    handle->message = nullptr;
    handle->position = 0;
  }
  return 1;
}

}  // namespace zvx
