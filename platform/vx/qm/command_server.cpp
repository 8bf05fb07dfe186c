/*
 * Serves command messages from two queues on background threads, turning each request it takes
 * into reply messages. start() connects, opens the queues and launches serve(), which runs one
 * serveQueue() loop for PCF and, when the text queue could be opened, a second one for text. A
 * loop gets a message, passes it to answer() or answerText() and hands the result to reply(),
 * which puts it on the reply-to queue or, when refused there, through deadLetter(). Both loops
 * share one connection and the stopping_ flag; control_ serialises start and stop, while mutex_
 * guards the switches and the running state.
 */
#include "vx/qm/command_server.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "clock/clock.h"
#include "vx/names.h"
#include "vx/put_stamp.h"
#include "vx/qm/command_text.h"
#include "vx/qm/commands.h"
#include "vx/qm/convert.h"

namespace vx::qm {
namespace {

constexpr const char* kCommandQueue = "SYSTEM.ADMIN.COMMAND.QUEUE";
constexpr const char* kTextCommandQueue = "SYSTEM.COMMAND.INPUT";
constexpr VXLONG kMaxRequest = 1048576;  // larger requests are answered with an error
constexpr double kRoomWaitSeconds = 5;    // for room on a full reply queue, a request without expiry
constexpr std::chrono::milliseconds kRoomPoll(10);

bool bigEndian(VXLONG encoding) { return (encoding & VXENC_INTEGER_MASK) == VXENC_INTEGER_NORMAL; }

}  // namespace

CommandServer::CommandServer(QueueManager& qm) : qm_(qm) {}

CommandServer::~CommandServer() { stop(); }

bool CommandServer::start(VXLONG& reason) {
  std::lock_guard<std::mutex> control(control_);
  reason = VXRC_NONE;
  {
    // Held for the check only: the thread joined next takes mutex_ in switches() and disconnect(),
    // so joining with it held would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    // control_ keeps stop() out here, so running_ together with stopping_ means that serve() is
    // ending by itself; that thread is joined and a new one started.
    if (running_ && !stopping_) return true;
  }
  // A server that ended, or is ending, by itself (with its queue manager, say).
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  ConnectionInfo info{currentUserName(), "avxzxma0 command server", 0, "internal"};
  Result r = qm_.connect(info, connection_);
  if (r.cc == VXCC_OK) {
    VXOD od = VXOD_DEFAULT;
    setField(od.ObjectName, kCommandQueue);
    r = qm_.open(connection_, od, VXOO_INPUT_SHARED | VXOO_FAIL_IF_QUIESCING, handle_);
    if (r.cc != VXCC_OK) qm_.disconnect(connection_, true);
  }
  if (r.cc != VXCC_OK) {
    reason = r.rc;
    connection_ = 0;
    return false;
  }
  VXOD od = VXOD_DEFAULT;
  setField(od.ObjectName, kTextCommandQueue);
  // Whatever the reason this open fails, the server still starts: with textHandle_ at 0, serve()
  // launches no text reader and disconnect() skips its close.
  if (qm_.open(connection_, od, VXOO_INPUT_SHARED | VXOO_FAIL_IF_QUIESCING, textHandle_).cc != VXCC_OK)
    textHandle_ = 0;
  // Cleared before the thread exists, since serveQueue() leaves its loop at once while stopping_
  // is set.
  stopping_ = false;
  running_ = true;
  thread_ = std::thread([this] { serve(); });
  return true;
}

bool CommandServer::stop() {
  std::lock_guard<std::mutex> control(control_);
  bool wasRunning;
  {
    // stopping_ ends the wait in serveQueue() and the wait for room in reply(). mutex_ is released
    // before the join because the server thread needs it to finish. A server that had already
    // ended by itself yields false, yet its thread is still joined.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wasRunning = running_;
  }
  if (thread_.joinable()) thread_.join();
  return wasRunning;
}

// Runs on the server thread after both readers are done. running_ falls only after the queues are
// closed and the connection ended, so running() stays true until then; the calls into the queue
// manager are made without mutex_.
void CommandServer::disconnect() {
  qm_.close(connection_, handle_, VXCO_NONE);
  if (textHandle_ != 0) qm_.close(connection_, textHandle_, VXCO_NONE);
  qm_.disconnect(connection_, true);
  std::lock_guard<std::mutex> lock(mutex_);
  connection_ = 0;
  handle_ = textHandle_ = 0;
  running_ = false;
}

bool CommandServer::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

void CommandServer::setSwitches(const CommandServerSwitches& switches) {
  std::lock_guard<std::mutex> lock(mutex_);
  switches_ = switches;
}

CommandServerSwitches CommandServer::switches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return switches_;
}

void CommandServer::serve() {
  std::thread text;
  if (textHandle_ != 0) text = std::thread([this] { serveQueue(textHandle_, true); });
  serveQueue(handle_, false);
  stopping_ = true;  // the text reader ends with the PCF reader
  if (text.joinable()) text.join();
  // The command queues are closed and the connection ended here, so that a queue manager
  // that ends in a controlled way is not kept waiting for this connection.
  disconnect();
}

void CommandServer::serveQueue(VXHOBJ handle, bool text) {
  std::vector<uint8_t> data;
  // A statement is refused beyond its longest length: reading one byte more tells.
  const VXLONG largest = text ? static_cast<VXLONG>(kMaxStatementLength) + 1 : kMaxRequest;
  while (!stopping_) {
    if (switches().noAnswer) {
      agf::sleepFor(std::chrono::milliseconds(20));
      continue;
    }
    VXMD md = VXMD_DEFAULT;
    md.Version = VXMD_VERSION_2;
    VXGMO gmo = VXGMO_DEFAULT;
    // With truncation accepted, an oversized message still leaves the queue and length reports its
    // whole size, so it can be answered with an error rather than met again on the next get.
    gmo.Options = VXGMO_WAIT | VXGMO_NO_SYNCPOINT | VXGMO_ACCEPT_TRUNCATED_MSG | VXGMO_FAIL_IF_QUIESCING;
    gmo.WaitInterval = VXWI_UNLIMITED;
    VXLONG length = 0;
    // The wait has no limit, so this predicate is what breaks it off when a stop is asked for or
    // noAnswer is switched on.
    Result r = qm_.get(connection_, handle, md, gmo, largest, data, length,
                       [this] { return stopping_.load() || switches().noAnswer; });
    if (stopping_) break;
    if (r.cc == VXCC_FAILED) {
      // A stopping queue manager ends the server; anything else is retried after a pause.
      if (r.rc == VXRC_Q_MGR_STOPPING || r.rc == VXRC_Q_MGR_QUIESCING) break;
      if (r.rc != VXRC_CONNECTION_BROKEN) agf::sleepFor(std::chrono::milliseconds(20));
      continue;
    }
    if (text) {
      reply(md, answerText(md, data, length));
      continue;
    }
    if (length > kMaxRequest) data.clear();  // truncated: answered as malformed
    reply(md, answer(md, data));
  }
}

// A request that cannot be read still yields one error reply, so the requester hears something.
// Strings are worked on in the queue manager's character set: converted on the way in, and the
// replies on the way out. Nothing is put here; that is left to reply().
std::vector<CommandServer::Outgoing> CommandServer::answer(const VXMD& request, const std::vector<uint8_t>& data) {
  const CommandServerSwitches sw = switches();
  VXLONG qmgrCcsid = qm_.administer([](AdminState& s) { return s.qmgr.ccsid; });
  VXLONG requestCcsid = request.CodedCharSetId == VXCCSI_Q_MGR ? qmgrCcsid : request.CodedCharSetId;
  std::vector<pcf::Message> replies;
  pcf::Message command;
  if (std::memcmp(request.Format, VXFMT_ADMIN, 8) != 0) {
    replies.push_back(errorReply(0, VXRCCF_MD_FORMAT_ERROR));
  } else {
    // Strings of the request in another character set are brought to the queue manager's first.
    std::vector<uint8_t> work = data;
    // The same encoding is given for source and target, so the integers stay in the byte order
    // that parse() is told to expect.
    VXLONG rc = convertMessage(work, VXFMT_ADMIN, request.Encoding, requestCcsid, request.Encoding, qmgrCcsid);
    if (rc == VXRC_NONE) rc = pcf::parse(work.data(), work.size(), bigEndian(request.Encoding), command);
    if (rc != VXRC_NONE) {
      // Parsing the unconverted bytes replaces the general format error with the parser's own
      // reason and fills command.header for the error reply; if the parser finds no fault,
      // VXRCCF_COMMAND_FAILED is sent.
      if (rc == VXRC_FORMAT_ERROR) rc = pcf::parse(data.data(), data.size(), bigEndian(request.Encoding), command);
      replies.push_back(errorReply(command.header.Command, rc == VXRC_NONE ? VXRCCF_COMMAND_FAILED : rc));
    } else {
      replies = executeCommand(qm_, command, fieldText(request.UserIdentifier));
    }
  }
  // The comparison flips the order when the switch is on: a big-endian request gives true !=
  // false, so big; with otherByteOrder it gives true != true, so reversed.
  const bool big = bigEndian(request.Encoding) != sw.otherByteOrder;
  const VXLONG encoding = big ? VXENC_NORMAL : VXENC_REVERSED;
  const VXLONG ccsid = sw.ccsid != 0 ? sw.ccsid : requestCcsid;
  std::vector<Outgoing> out;
  for (pcf::Message& m : replies) {
    if (sw.failReason != 0) m.header.CompCode = VXCC_FAILED, m.header.Reason = sw.failReason;
    Outgoing o{VXMD_DEFAULT, pcf::build(m, big)};
    if (ccsid != qmgrCcsid && convertMessage(o.data, VXFMT_ADMIN, encoding, qmgrCcsid, encoding, ccsid) != VXRC_NONE)
      o.data = pcf::build(errorReply(m.header.Command, VXRC_TARGET_CCSID_ERROR), big);
    if (sw.shortReply) o.data.resize(std::min<size_t>(o.data.size(), 20));
    o.md.Version = VXMD_VERSION_2;
    o.md.MsgType = VXMT_REPLY;
    o.md.Encoding = encoding;
    o.md.CodedCharSetId = ccsid;
    o.md.Persistence = request.Persistence;
    o.md.Priority = request.Priority;
    std::memcpy(o.md.Format, sw.wrongFormat ? VXFMT_STRING : VXFMT_ADMIN, 8);
    std::memcpy(o.md.CorrelId, request.MsgId, sizeof o.md.CorrelId);
    std::memset(o.md.MsgId, 0, sizeof o.md.MsgId);
    out.push_back(std::move(o));
  }
  // Done on finished messages, so sequence numbers and the last mark stay as built: replies 1, 2
  // go out as 2, 1, and with duplicate also set as 2, 2, 1, 1.
  if (sw.reverseOrder) std::reverse(out.begin(), out.end());
  if (sw.duplicate) {
    std::vector<Outgoing> twice;
    for (Outgoing& o : out) twice.push_back(o), twice.push_back(o);
    out = std::move(twice);
  }
  return out;
}

std::vector<CommandServer::Outgoing> CommandServer::answerText(const VXMD& request, const std::vector<uint8_t>& data,
                                                               VXLONG length) {
  const CommandServerSwitches sw = switches();
  const VXLONG qmgrCcsid = qm_.administer([](AdminState& s) { return s.qmgr.ccsid; });
  const VXLONG requestCcsid = request.CodedCharSetId == VXCCSI_Q_MGR ? qmgrCcsid : request.CodedCharSetId;
  TextAnswer answer;
  if (std::memcmp(request.Format, VXFMT_STRING, 8) != 0) {
    answer = {{commandFailedMessage(VXRCCF_MD_FORMAT_ERROR, "The message is not text.")}, true};
  } else if (length > static_cast<VXLONG>(kMaxStatementLength)) {
    // length is the message's own size, not that of data: a message of 40000 bytes arrives here
    // with 32769 bytes read and is refused without running a cut-off statement.
    answer = {{commandFailedMessage(VXRC_DATA_LENGTH_ERROR, "Statement longer than 32768 characters.")}, true};
  } else {
    std::vector<uint8_t> work = data;
    VXLONG rc = convertMessage(work, VXFMT_STRING, request.Encoding, requestCcsid, request.Encoding, qmgrCcsid);
    std::string statement(work.begin(), work.end());
    while (!statement.empty() && (statement.back() == '\0' || statement.back() == ' ')) statement.pop_back();
    answer = rc != VXRC_NONE ? TextAnswer{{commandFailedMessage(rc, "The statement could not be converted.")}, true}
                             : answerStatement(qm_, statement, fieldText(request.UserIdentifier));
  }
  // Replies in the queue manager's character set, or the one the switch names; the
  // requester converts them on get when it asks for that.
  const VXLONG ccsid = sw.ccsid != 0 ? sw.ccsid : qmgrCcsid;
  std::vector<Outgoing> out;
  // A negative set size is raised to 0 first, as the cast to size_t would turn it into a huge one.
  for (const std::string& line : replySets(answer, static_cast<size_t>(std::max(sw.textSetSize, 0)))) {
    Outgoing o{VXMD_DEFAULT, std::vector<uint8_t>(line.begin(), line.end())};
    o.md.Version = VXMD_VERSION_2;
    o.md.CodedCharSetId = qmgrCcsid;
    if (ccsid != qmgrCcsid &&
        convertMessage(o.data, VXFMT_STRING, VXENC_NATIVE, qmgrCcsid, VXENC_NATIVE, ccsid) == VXRC_NONE)
      o.md.CodedCharSetId = ccsid;
    o.md.MsgType = VXMT_REPLY;
    o.md.Encoding = VXENC_NATIVE;
    o.md.Persistence = request.Persistence;
    o.md.Priority = request.Priority;
    std::memcpy(o.md.Format, VXFMT_STRING, 8);
    std::memcpy(o.md.CorrelId, request.MsgId, sizeof o.md.CorrelId);
    std::memset(o.md.MsgId, 0, sizeof o.md.MsgId);
    out.push_back(std::move(o));
  }
  return out;
}

void CommandServer::reply(const VXMD& request, const std::vector<Outgoing>& replies) {
  if (fieldText(request.ReplyToQ).empty()) return;  // nowhere to answer
  int undelivered = 0;
  VXLONG reason = VXRC_NONE, deadLetterReason = VXRC_NONE;
  std::string deadLetterQueue;
  // A full reply queue is waited on while its requester still waits for the
  // answer (the request's expiry; a short while without one), so that a reader
  // slower than the replies are made still gets every one of a long answer.
  const double roomWaitSeconds = request.Expiry > 0 ? request.Expiry / 10.0 : kRoomWaitSeconds;
  // One deadline covers the whole answer, not each reply. Expiry counts tenths of a second: 300
  // allows 30 seconds, while zero or a negative value gives the 5 of kRoomWaitSeconds.
  const auto roomDeadline = agf::deadlineAfterSeconds(roomWaitSeconds);
  for (const Outgoing& o : replies) {
    int delay = switches().delayMs;
    if (delay > 0) agf::sleepFor(std::chrono::milliseconds(delay));
    VXOD od = VXOD_DEFAULT;
    std::memcpy(od.ObjectName, request.ReplyToQ, sizeof od.ObjectName);
    std::memcpy(od.ObjectQMgrName, request.ReplyToQMgr, sizeof od.ObjectQMgrName);
    VXMD md = o.md;
    VXPMO pmo = VXPMO_DEFAULT;
    pmo.Options = VXPMO_NO_SYNCPOINT | VXPMO_NEW_MSG_ID;
    Result r = qm_.put1(connection_, od, md, pmo, o.data.data(), static_cast<VXLONG>(o.data.size()));
    // Only a full queue is worth waiting for; other reasons go straight to the dead-letter queue.
    // A stop ends the wait early, so stop() is not held up until the deadline. Each retry starts
    // from a fresh copy of the descriptor.
    while (r.cc == VXCC_FAILED && r.rc == VXRC_Q_FULL && !stopping_ &&
           std::chrono::steady_clock::now() < roomDeadline) {
      agf::sleepFor(kRoomPoll);
      md = o.md;
      r = qm_.put1(connection_, od, md, pmo, o.data.data(), static_cast<VXLONG>(o.data.size()));
    }
    ++replies_;
    if (r.cc != VXCC_FAILED) continue;
    ++undelivered;
    // The log entry carries one reason for the whole answer: the last refusal here, and below the
    // last failure of the dead-letter put, which a later success does not clear.
    reason = r.rc;
    VXLONG dl = deadLetter(request, o, r.rc, deadLetterQueue);
    if (dl != VXRC_NONE) deadLetterReason = dl;
  }
  // One entry per command, not per reply: a full reply queue can refuse thousands.
  if (undelivered > 0 && qm_.errorLog() != nullptr)
    qm_.errorLog()->write(
        errlog::repliesNotDelivered(undelivered, fieldText(request.ReplyToQ), reason, deadLetterQueue, deadLetterReason));
}

VXLONG CommandServer::deadLetter(const VXMD& request, const Outgoing& reply, VXLONG reason, std::string& queue) {
  QMgrAttributes qmgr = qm_.administer([](AdminState& s) { return s.qmgr; });
  queue = qmgr.deadLetterQueue;
  // Without a dead-letter queue configured the reply is dropped, and the caller logs this reason.
  if (queue.empty()) return VXRC_UNKNOWN_OBJECT_NAME;
  // The header tells where the reply was going and why it did not get there; it
  // carries the reply's own encoding, character set and format.
  VXDLH dlh{};
  std::memcpy(dlh.StrucId, "DLH ", 4);
  dlh.Version = 1;
  dlh.Reason = reason;
  std::memcpy(dlh.DestQName, request.ReplyToQ, sizeof dlh.DestQName);
  std::memcpy(dlh.DestQMgrName, request.ReplyToQMgr, sizeof dlh.DestQMgrName);
  // A blank reply-to queue manager stands for this one, so its name is written out.
  if (fieldText(request.ReplyToQMgr).empty()) setField(dlh.DestQMgrName, qmgr.name);
  dlh.Encoding = reply.md.Encoding;
  dlh.CodedCharSetId = reply.md.CodedCharSetId;
  std::memcpy(dlh.Format, reply.md.Format, sizeof dlh.Format);
  dlh.PutApplType = VXAT_UNIX;
  setField(dlh.PutApplName, "avxzxma0 command server");
  stampPutDateTime(dlh.PutDate, dlh.PutTime);
  std::vector<uint8_t> data(sizeof dlh);
  std::memcpy(data.data(), &dlh, sizeof dlh);
  data.insert(data.end(), reply.data.begin(), reply.data.end());
  VXMD md = reply.md;
  // Formats chain: the descriptor now describes the header, and the header, filled above,
  // describes the reply behind it. The header was written in native byte order, hence VXENC_NATIVE
  // whatever the reply's encoding.
  std::memcpy(md.Format, VXFMT_DEAD_LETTER_HEADER, sizeof md.Format);
  md.Encoding = VXENC_NATIVE;
  md.CodedCharSetId = qmgr.ccsid;
  VXOD od = VXOD_DEFAULT;
  setField(od.ObjectName, queue);
  VXPMO pmo = VXPMO_DEFAULT;
  pmo.Options = VXPMO_NO_SYNCPOINT | VXPMO_NEW_MSG_ID;
  Result r = qm_.put1(connection_, od, md, pmo, data.data(), static_cast<VXLONG>(data.size()));
  return r.cc == VXCC_FAILED ? r.rc : VXRC_NONE;
}

uint64_t CommandServer::repliesPut() const { return replies_.load(); }

}  // namespace vx::qm
