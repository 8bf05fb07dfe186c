/*
 * Asks a queue manager about its connections, their open handles, its current status and its
 * listeners, and turns the replies into table rows. A cursor function makes a request when its
 * handle holds none, then walks the replies; the handle keeps that request between calls. For each
 * reply a parser first presets the columns it owns, then offers every parameter to a chain of
 * readers, so an attribute that is not reported keeps its preset. The current status is different:
 * a direct connection test comes before the walk, and its failure yields a substitute row.
 */
#include "zvx/access/connection_inquiries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vx/vxc.h"
#include "zvx/access/origin_node.h"
#include "zvx/access/reply_fields.h"
#include "zvx/requests/demand_commands.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/string_helpers.h"
#include "zvx/runtime/utf8_conversion.h"

namespace zvx {

namespace {

constexpr int kReplyTimeout = 60;
// Numbers of the log messages for failed requests. Each is logged with three return codes, and the
// connection message also with the connection id.
constexpr int kConnectionFailed = 112;
constexpr int kManagerStatusFailed = 117;
constexpr int kListenerStatusFailed = 118;
constexpr int kListenerFailed = 132;
constexpr int kConnectionIdWidth = 48;
// ZVX_TestQMgrStatus stores this mark and InsertDummyQMStatus compares with it, so both must use
// the same value.
constexpr long kCommandServerDown = 9999;
// Inquire and fail if quiescing. (8208, output and fail if quiescing, would
// make the inquiry of the open input count fail: not open for inquire.)
constexpr VXLONG kCommandQueueOptions = VXOO_INQUIRE | VXOO_FAIL_IF_QUIESCING;
constexpr char kCommandQueue[] = "SYSTEM.ADMIN.COMMAND.QUEUE";

// The kinds of the connection inquiry.
constexpr int kConnections = 1, kHandlesOfOne = 2, kHandlesOfAll = 3;

// A request of a maker whose failure message carries no names.
DemandRequest* makeUnnamedRequest(int message, DemandCommand* command) {
  // The callback refers to the parameter message by reference, so it is valid only while this
  // function runs.
  return MakeDemandRequest(
      command,
      [&](int rc0, int rc1, int rc2) {
        if (Logger != nullptr) Logger->LogMessage(message, rc0, rc1, rc2);
      },
      false);
}

// The simple walk: every reply with parameters gives one row.
template <class Handle, class Make, class Parse>
int walkRows(Handle& handle, Make make, Parse parse) {
  // A handle that already holds a request goes on with it, so make runs only at the start of a
  // walk. Arguments captured in make have no effect on later calls of the same walk.
  if (handle.request == nullptr) handle.request = make();
  if (handle.request == nullptr) return 0;
  return WalkReplies(handle, [&](PCFMessage& reply) {
    parse(reply);
    return true;
  });
}

// A byte string as hexadecimal text into a blank-filled column: its stored
// length, at most the bytes the column shows.
template <size_t N>
bool readHex(PCFMessageIterator& p, long id, char (&column)[N]) {
  // False means that the parameter belongs to another reader, and the caller's || chain goes on.
  // True ends the chain, even if the value turns out to be empty.
  if (p.Type() != kPCFByteString || p.Parameter() != id) return false;
  std::memset(column, ' ', N);
  const char* bytes = p.Strings();
  if (bytes != nullptr) {
    // Two digits are written per byte, so a 48-character column takes at most 24 bytes. A negative
    // length counts as 0 and leaves the column blank.
    const unsigned length = static_cast<unsigned>(std::clamp(p.StringLength(), 0, static_cast<int>(N / 2)));
    ZVX_GetConn_ConvertHex(reinterpret_cast<const unsigned char*>(bytes), length, column, static_cast<int>(N));
  }
  return true;
}

// An integer as eight upper-case hexadecimal digits.
template <size_t N>
bool readHexInteger(PCFMessageIterator& p, long id, char (&column)[N]) {
  // A 32-bit value always prints as eight digits, for example 8208 as "00002010" and -1 as
  // "FFFFFFFF". The ninth byte of text holds the terminator, which is not copied into the column.
  static_assert(N == 8);
  if (p.Type() != kPCFInteger || p.Parameter() != id) return false;
  char text[9];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(p.Value()));
  std::memcpy(column, text, N);
  return true;
}

// The connection id and its two halves.
template <class Row>
bool readConnectionId(PCFMessageIterator& p, Row* row) {
  // The halves are cut from the hexadecimal text, not from the raw bytes, so connid must be filled
  // first. Together extconn and conn must not be longer than connid.
  if (!readHex(p, 7006, row->connid)) return false;
  std::memcpy(row->extconn, row->connid, sizeof row->extconn);
  std::memcpy(row->conn, row->connid + sizeof row->extconn, sizeof row->conn);
  return true;
}

// The description in UTF-8 from the monitored queue manager's code page.
bool readDescription(PCFMessageIterator& p, zvx_qmlsstatus_data_t* row) {
  if (p.Type() != kPCFString || p.Parameter() != 3555) return false;
  // The column is zeroed here although its preset is blanks, so a description that arrives empty
  // differs from one that was not reported.
  std::memset(row->lsdesc, 0, sizeof row->lsdesc);
  const char* text = p.Strings();
  const ZVX_Originnode_Data* origin = ZVX_FindOriginNode(nullptr);
  // The length is limited to the column's size before the conversion, so no more source bytes than
  // that are read.
  const int length = std::clamp(p.StringLength(), 0, static_cast<int>(sizeof row->lsdesc));
  if (text != nullptr && length > 0)
    ConvertStringToUTF8(0, row->lsdesc, sizeof row->lsdesc, text, length, origin != nullptr ? origin->ccsid : 0);
  return true;
}

// Presets shared by both listener parsers. They must run before any parameter is read, or a row
// would keep values from the reply before it.
void startListenerRow(zvx_qmlsstatus_data_t* row) {
  blank(row->lsname);
  row->adapter = row->backlog = row->commands = row->control = -1;
  blank(row->lsdesc);
  blank(row->ipaddr);
  blank(row->loclname);
  row->ntbnames = row->pid = row->port = row->sessions = row->socket = -1;
  noTime(row->stdat_tim);
  row->status = -1;
  blank(row->tpname);
  // The transport type starts at -2, unlike the -1 of the other integers here, so the two must not
  // be merged into one assignment.
  row->trptype = -2;
}

// The attributes a listener's status and definition share.
bool readListener(PCFMessageIterator& p, zvx_qmlsstatus_data_t* row) {
  // At most one reader accepts a parameter, because each tests a different id. The result tells
  // ParseListenerStatus whether to go on to the attributes that only it reads.
  return readText(p, 3554, row->lsname) || readInteger(p, 1519, row->adapter) ||
         readInteger(p, 1602, row->backlog) || readInteger(p, 1520, row->commands) ||
         readInteger(p, 1601, row->control) || readDescription(p, row) || readText(p, 3552, row->ipaddr) ||
         readText(p, 3521, row->loclname) || readInteger(p, 1513, row->ntbnames) ||
         readInteger(p, 1522, row->port) || readInteger(p, 1518, row->sessions) ||
         readInteger(p, 1521, row->socket) || readText(p, 3504, row->tpname) || readInteger(p, 1501, row->trptype);
}

// The name as the calls' 48-character field.
void nameField(char (&field)[48], const char* name) {
  // The field has no terminator when the name fills it, and a longer name is cut at 48. The 26
  // characters of the command queue's name are followed by 22 blanks.
  std::memset(field, ' ', sizeof field);
  std::memcpy(field, name, std::min(std::strlen(name), sizeof field));
}

}  // namespace

// ---- Makers ----

DemandRequest* MakeQConnRequest(int kind, const char* connectionId) {
  // The array is zeroed and one byte longer than the copy, so a 48-character id still ends in a
  // NUL. A null pointer gives an empty id.
  char id[kConnectionIdWidth + 1] = "";
  if (connectionId != nullptr) std::strncpy(id, connectionId, kConnectionIdWidth);
  return MakeDemandRequest(
      new DisplayConnAppCommand(id, kind, kReplyTimeout),
      [&](int rc0, int rc1, int rc2) {
        if (Logger != nullptr) Logger->LogMessage(kConnectionFailed, rc0, rc1, rc2, id);
      },
      false);
}

DemandRequest* MakeCurQMStatusRequest() {
  return makeUnnamedRequest(kManagerStatusFailed, new DisplayCurrentQMStatusCommand(kReplyTimeout));
}

DemandRequest* MakeLSStatusRequest() {
  return makeUnnamedRequest(kListenerStatusFailed, new DisplayLSStatusCommand("*", kReplyTimeout));
}

DemandRequest* MakeListenerRequest() {
  return makeUnnamedRequest(kListenerFailed, new DisplayListenerCommand("*", kReplyTimeout));
}

// ---- Parsers ----

void ZVX_GetConn_ConvertHex(const unsigned char* bytes, unsigned length, char* text, int width) {
  static const char kDigits[] = "0123456789ABCDEF";
  // Both digits of a byte must fit, so a width of 5 takes two bytes and leaves the fifth character
  // alone. No terminator is written. The cast keeps the comparison signed, so that a negative
  // width stops the loop at once.
  for (unsigned i = 0; i < length && 2 * static_cast<long>(i) + 1 < width; ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
}

// Columns are preset by kind: blanks for text, -1 for integers, zeros for the two timestamps.
void ParseConnAppStatus(PCFMessage& reply, zvx_qmconnapp_data_t* row) {
  blank(row->connid);
  blank(row->extconn);
  blank(row->conn);
  blank(row->appltag);
  row->appltype = -1;
  blank(row->asid);
  blank(row->channel);
  blank(row->conname);
  blank(row->connopts);
  blank(row->originname);
  blank(row->nid);
  row->pid = -1;
  blank(row->psbname);
  blank(row->pstid);
  blank(row->qmurid);
  blank(row->uowlog);
  blank(row->taskno);
  row->tid = -1;
  blank(row->transid);
  blank(row->exturid);
  std::memset(row->uowlogd_t, 0, sizeof row->uowlogd_t);
  std::memset(row->uowstd_t, 0, sizeof row->uowstd_t);
  row->uowstate = row->urtype = -1;
  blank(row->userid);
  blank(row->txr4reg);

  // Date and time arrive as separate parameters in an order this code does not rely on. They are
  // gathered here and written only after the whole reply has been read.
  DateTime logStart, unitStart;
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    // The expression serves only for its short circuit: the first reader that knows the parameter
    // stores it, and the rest are skipped. An unknown parameter passes through all of them without
    // effect.
    collect(p, 3062, logStart.date) || collect(p, 3063, logStart.time) || collect(p, 3060, unitStart.date) ||
        collect(p, 3061, unitStart.time) || readConnectionId(p, row) || readText(p, 3058, row->appltag) ||
        readInteger(p, 1, row->appltype) || readText(p, 3081, row->asid) || readText(p, 3501, row->channel) ||
        readText(p, 3506, row->conname) || readHexInteger(p, 1108, row->connopts) ||
        readText(p, 3088, row->originname) || readInteger(p, 1024, row->pid) || readText(p, 3082, row->psbname) ||
        readText(p, 3083, row->pstid) || readHex(p, 7009, row->qmurid) || readText(p, 3064, row->uowlog) ||
        readText(p, 3084, row->taskno) || readInteger(p, 1025, row->tid) || readText(p, 3085, row->transid) ||
        readHex(p, 7005, row->exturid) || readInteger(p, 1128, row->uowstate) ||
        readInteger(p, 1132, row->urtype) || readText(p, 3025, row->userid);
  });
  logStart.write(row->uowlogd_t);
  unitStart.write(row->uowstd_t);
}

void ParseConnObjStatus(PCFMessage& reply, zvx_qmconnobj_data_t* row) {
  blank(row->connid);
  blank(row->extconn);
  blank(row->conn);
  row->hstate = -1;
  blank(row->objname);
  row->objtype = -1;
  blank(row->openopts);
  // This column's preset is 255 rather than -1, and it stays when the reply has no parameter 63.
  row->qsgdisp = 255;
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    readConnectionId(p, row) || readInteger(p, 1028, row->hstate) || readText(p, 3046, row->objname) ||
        readInteger(p, 1016, row->objtype) || readHexInteger(p, 1022, row->openopts) ||
        readInteger(p, 63, row->qsgdisp);
  });
}

// Leaves row->qmname alone, because ZVX_GetCurrentQMStatus reads it as input on each call.
void ParseCurrentQMStatus(PCFMessage& reply, zvx_qmcurstat_data_t* row) {
  row->qmstatus = row->chinit = row->cmdserv = row->conns = -1;
  blank(row->currlog);
  blank(row->logpath);
  blank(row->medialog);
  blank(row->reclog);
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    readInteger(p, 1149, row->qmstatus) || readInteger(p, 1232, row->chinit) || readInteger(p, 1233, row->cmdserv) ||
        readInteger(p, 1230, row->conns) || readText(p, 3071, row->currlog) || readText(p, 3074, row->logpath) ||
        readText(p, 3073, row->medialog) || readText(p, 3072, row->reclog);
  });
}

void ParseListenerStatus(PCFMessage& reply, zvx_qmlsstatus_data_t* row) {
  startListenerRow(row);
  DateTime started;
  ForEachParameter(reply, [&](PCFMessageIterator& p) {
    // The start time, process id and status are read only here; the attributes in between are
    // those a definition has too.
    collect(p, 3556, started.date) || collect(p, 3557, started.time) || readListener(p, row) ||
        readInteger(p, 1024, row->pid) || readInteger(p, 1599, row->status);
  });
  started.write(row->stdat_tim);
}

// Fills the same row type as the status parser but reads no start time, process id or status, so
// these keep their presets.
void ParseListenerInfo(PCFMessage& reply, zvx_qmlsstatus_data_t* row) {
  startListenerRow(row);
  ForEachParameter(reply, [&](PCFMessageIterator& p) { readListener(p, row); });
}

// Builds the row for a queue manager that did not pass the direct test. A clean connection without
// a running command server, for example, comes with reason 0 and 9999, and gives qmstatus 2 and
// cmdserv 0.
void InsertDummyQMStatus(long reason, long commandServer, zvx_qmcurstat_data_t* row) {
  row->qmstatus = row->chinit = row->cmdserv = row->conns = -1;
  blank(row->currlog);
  blank(row->logpath);
  blank(row->medialog);
  blank(row->reclog);
  switch (reason) {
    case 0: row->qmstatus = 2; break;
    case VXRC_Q_MGR_NOT_AVAILABLE: row->qmstatus = 0; break;
    case VXRC_Q_MGR_QUIESCING: row->qmstatus = 3; break;
    case VXRC_Q_MGR_STOPPING: row->qmstatus = 4; break;
    // Any other reason leaves qmstatus at -1, since it does not tell the state.
    default: break;
  }
  if (commandServer == kCommandServerDown) row->cmdserv = 0;
}

// ---- The direct test ----

int ZVX_TestQMgrStatus(const char* qmgrName, long* reason, long* commandServer) {
  // The name must not be null. The outputs are written only on failure, and the reason only when
  // connecting itself fails or warns, so the caller must preset both.
  char name[48];
  nameField(name, qmgrName);
  VXHCONN hconn = 0;
  VXLONG cc = 0, rc = 0;
  VXCONN(name, &hconn, &cc, &rc);
  // A warning counts as a failure too. Its reason is stored before the disconnect, which
  // overwrites rc.
  if (cc != VXCC_OK) {
    *reason = rc;
    // A warning leaves a connection made.
    if (cc == VXCC_WARNING) VXDISC(&hconn, &cc, &rc);
    *commandServer = kCommandServerDown;
    return 0;
  }
  // Whether anybody reads the command queue, that is, whether the command server runs.
  bool reading = false;
  VXOD od = VXOD_DEFAULT;
  nameField(od.ObjectName, kCommandQueue);
  VXHOBJ hobj = 0;
  VXOPEN(hconn, &od, kCommandQueueOptions, &hobj, &cc, &rc);
  // If the queue cannot be opened, reading stays false and the command server is reported as down.
  if (cc == VXCC_OK) {
    const VXLONG selector = VXIA_OPEN_INPUT_COUNT;
    VXLONG openInput = 0;
    VXINQ(hconn, hobj, 1, &selector, 1, &openInput, 0, nullptr, &cc, &rc);
    // The verdict is taken before VXCLOSE, which overwrites cc. A failed inquiry counts the same
    // as no open input.
    reading = cc == VXCC_OK && openInput > 0;
    VXCLOSE(hconn, &hobj, VXCO_NONE, &cc, &rc);
  }
  // Reached whether or not the queue was opened, so no connection outlives the test.
  VXDISC(&hconn, &cc, &rc);
  if (reading) return 1;
  *commandServer = kCommandServerDown;
  return 0;
}

// ---- Cursor functions ----

int ZVX_GetConnApp(zvx_qmconnapp_data_t* row, appconnDataHandle* handle, char*) {
  return walkRows(
      *handle, [] { return MakeQConnRequest(kConnections, "*"); },
      [&](PCFMessage& reply) { ParseConnAppStatus(reply, row); });
}

int ZVX_GetConnObj(zvx_qmconnobj_data_t* row, appconnDataHandle* handle, char*, char* connectionId) {
  return walkRows(
      *handle,
      [&] {
        // Only the exact text "*" asks for the handles of all connections; anything else is taken
        // as one connection's id. The pointer must not be null.
        const bool all = std::strcmp(connectionId, "*") == 0;
        return MakeQConnRequest(all ? kHandlesOfAll : kHandlesOfOne, connectionId);
      },
      [&](PCFMessage& reply) { ParseConnObjStatus(reply, row); });
}

int ZVX_GetCurrentQMStatus(zvx_qmcurstat_data_t* row, curstatDataHandle* handle, int* rowFlag) {
  char name[49];
  char qmname[49];
  // The column may fill all its characters without a terminator, so it is copied into a buffer one
  // byte longer and terminated there.
  std::memcpy(qmname, row->qmname, sizeof row->qmname);
  qmname[48] = '\0';
  ZVXSafeStrCpy(name, qmname, sizeof name);
  ZVXStrTrimRight(name, sizeof name);
  long reason = 0, commandServer = 0;
  // The test runs on every call, not just the first, so a walk also ends when the queue manager or
  // its command server stops between two rows.
  if (ZVX_TestQMgrStatus(name, &reason, &commandServer) == 0) {
    InsertDummyQMStatus(reason, commandServer, row);
    *rowFlag = 0;
    // A walk that the failure ends releases what it holds.
    delete handle->request;
    // Without this the next call would take the deleted request for a walk in progress.
    handle->request = nullptr;
    return 0;
  }
  return walkRows(*handle, [] { return MakeCurQMStatusRequest(); },
                  [&](PCFMessage& reply) { ParseCurrentQMStatus(reply, row); });
}

int ZVX_GetListenerStatus(zvx_qmlsstatus_data_t* row, lsstatusDataHandle* handle, char*) {
  return walkRows(*handle, [] { return MakeLSStatusRequest(); },
                  [&](PCFMessage& reply) { ParseListenerStatus(reply, row); });
}

// Returns definitions in the row layout of the listener status, but through a handle and a request
// of its own, so both walks can run side by side.
int ZVX_GetListenerInfo(zvx_qmlsstatus_data_t* row, listenerDataHandle* handle, char*) {
  return walkRows(*handle, [] { return MakeListenerRequest(); },
                  [&](PCFMessage& reply) { ParseListenerInfo(reply, row); });
}

}  // namespace zvx
