/*
 * Carries out queue manager calls by talking to a child process over pipes. Each operation writes
 * an op code and its arguments, then reads the answer fields, with the completion and reason codes
 * last; shutdown gets a completion code alone and the no-op reads nothing. The order and size of
 * the fields are the contract with the child, so a field changed on one side alone shifts all that
 * follow. Results stay in lastCC_ and lastRC_, and the operations that read an answer return 1
 * only for completion code 0.
 */
#include "zbn/link/mux_client.h"

#include <algorithm>
#include <cstring>

#include "agf/ras1.h"
#include "vx/ivx.h"
#include "vx/tools/mux_ops.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/requests.h"

namespace zbn {

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnaquxp", "ZBN_Qmgr_UnixParent");

using namespace vx::mux;  // the op codes

// Copies text into a NUL-filled field, at most its length.
template <size_t N>
void setNameField(char (&field)[N], const char* text) {
  std::memset(field, 0, N);
  // Text that fills the field leaves no NUL at its end, so readers must go by the field size.
  if (text != nullptr) std::memcpy(field, text, strnlen(text, N));
}

// The descriptor sent before a get, put or put1: the default with the message's fields.
VXMD descriptorOf(const ZBN_VX_Message& message) {
  // Members not set below are sent with their default values.
  VXMD md = VXMD_DEFAULT;
  md.Report = message.report();
  md.MsgType = message.messageType();
  md.Expiry = message.expiry();
  md.Encoding = message.encoding();
  md.CodedCharSetId = message.characterSet();
  message.format().copyOut(md.Format, sizeof md.Format);
  md.Priority = message.priority();
  md.Persistence = message.persistence();
  message.messageId().copyOut(md.MsgId, sizeof md.MsgId);
  message.correlationId().copyOut(md.CorrelId, sizeof md.CorrelId);
  message.replyToQueueName().copyOut(md.ReplyToQ, sizeof md.ReplyToQ);
  message.replyToQueueManagerName().copyOut(md.ReplyToQMgr, sizeof md.ReplyToQMgr);
  message.userId().copyOut(md.UserIdentifier, sizeof md.UserIdentifier);
  return md;
}

// What the agent takes from a descriptor that came back.
void takeMessageFields(ZBN_VX_Message& message, const VXMD& md) {
  // Expiry, priority, persistence, the reply-to names and the user id are not taken back, so the
  // message keeps its own.
  message.setReport(md.Report);
  message.setMessageType(md.MsgType);
  message.setEncoding(md.Encoding);
  message.setCharacterSet(md.CodedCharSetId);
  // The field may have no terminator, so a string of bounded length is made first; the date and
  // time below need the same.
  message.setFormat(std::string(md.Format, sizeof md.Format).c_str());
  message.setMessageId(md.MsgId);
  message.setCorrelationId(md.CorrelId);
  message.setPutDate(std::string(md.PutDate, sizeof md.PutDate).c_str());
  message.setPutTime(std::string(md.PutTime, sizeof md.PutTime).c_str());
}

}  // namespace

ZBN_Qmgr_UnixParent::ZBN_Qmgr_UnixParent(const char* qmgrName, const std::atomic<int>* stopping)
    : msgName_(qmgrName != nullptr ? qmgrName : ""), stopping_(stopping) {}

int ZBN_Qmgr_UnixParent::isShutdown() {
  if (stopping_ != nullptr && stopping_->load() != 0) return 1;
  return pZBNAgent != nullptr ? pZBNAgent->isShutdown() : 0;
}

// Unlike isShutdown, this ignores the agent's shutdown when a stopping flag was given; without a
// flag the two agree.
int ZBN_Qmgr_UnixParent::isStoppingForGood() {
  return stopping_ != nullptr ? (stopping_->load() != 0 ? 1 : 0) : isShutdown();
}

// Hands out the availability once: the first call after it is set returns 1 and clears it, the
// next returns 0.
int ZBN_Qmgr_UnixParent::checkIfAvailable() {
  if (available_ == 0) return 0;
  available_ = 0;
  return 1;
}

void ZBN_Qmgr_UnixParent::begin(int32_t op, bool presetRC, double boundSeconds) {
  // Preset so that an exchange broken off midway does not show the codes of the call before. The
  // reason code can be left alone for an operation whose answer has none.
  lastCC_ = kNoChildAnswer;
  if (presetRC) lastRC_ = kNoChildAnswer;
  writeOpCode(op, boundSeconds);
}

bool ZBN_Qmgr_UnixParent::readCodes() {
  // Read into locals first, so the members change only when both codes have arrived.
  int32_t cc = 0, rc = 0;
  if (!receive(cc) || !receive(rc)) return false;
  lastCC_ = cc;
  lastRC_ = rc;
  return true;
}

int ZBN_Qmgr_UnixParent::finish(const char* operation) {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW)
    RAS1_Printf(&kTrace, __LINE__, "Queue manager %s -- %s completion code %d, reason code %d\n", msgName_, operation,
                lastCC_, lastRC_);
  // Any other completion code counts as failure, a warning included.
  return lastCC_ == 0 ? 1 : 0;
}

// After a length outside the range the start of the next field is unknown, so the link is marked
// broken rather than read further. Zero is accepted.
bool ZBN_Qmgr_UnixParent::acceptLength(int32_t length, int64_t limit) {
  if (length >= 0 && length <= limit) return true;
  markBroken();
  return false;
}

int ZBN_Qmgr_UnixParent::connect() {
  begin(kConnect);
  char name[VX_Q_MGR_NAME_LENGTH];
  IvxStr(msgName_).copyOut(name, sizeof name);
  writeToPipe(sizeof name, name);
  int32_t handle = 0;
  if (receive(handle)) hConn_ = handle;
  readCodes();
  // Set only for completion code 0; disconnect and shutdownConnection clear it whatever the answer
  // was.
  if (lastCC_ == 0) connected_ = 1;
  return finish("Connect");
}

int ZBN_Qmgr_UnixParent::disconnect() {
  begin(kDisconnect);
  int32_t handle = 0;
  if (receive(handle)) hConn_ = handle;
  readCodes();
  connected_ = 0;
  return finish("Disconnect");
}

int ZBN_Qmgr_UnixParent::open(const char* name, const char* modelName, int32_t options, int32_t* hObj,
                              char* actualName) {
  begin(kOpen);
  VXOD od = VXOD_DEFAULT;
  if (modelName != nullptr) {
    // For a model queue the model is the object opened and name goes in as the dynamic queue name;
    // the answer's object name then says which queue was really opened.
    setNameField(od.ObjectName, modelName);
    setNameField(od.DynamicQName, name);
  } else {
    setNameField(od.ObjectName, name);
  }
  // A failed write skips the ones after it.
  send(od) && send(options);
  VXOD answer;
  if (receive(answer)) od = answer;
  int32_t handle = 0;
  if (receive(handle) && hObj != nullptr) *hObj = handle;
  readCodes();
  if (actualName != nullptr) {
    // The caller's buffer needs VX_Q_NAME_LENGTH + 1 bytes. If no descriptor came back, this
    // copies the object name that was sent.
    std::memcpy(actualName, od.ObjectName, VX_Q_NAME_LENGTH);
    actualName[VX_Q_NAME_LENGTH] = '\0';
  }
  return finish("Open");
}

int ZBN_Qmgr_UnixParent::close(int32_t* hObj, int32_t options) {
  begin(kClose);
  int32_t handle = hObj != nullptr ? *hObj : 0;
  send(handle) && send(options);
  if (receive(handle) && hObj != nullptr) *hObj = handle;
  readCodes();
  return finish("Close");
}

int ZBN_Qmgr_UnixParent::get(int32_t hObj, VXGMO* options, ZBN_VX_Message* message) {
  // The child answers once its middleware wait has ended.
  const bool waits = (options->Options & VXGMO_WAIT) != 0 && options->WaitInterval > 0;
  // The interval is in milliseconds: a wait of 5000 adds 5 seconds to kAnswerSeconds, so a get
  // that waits its full time is not taken for a silent child.
  begin(kGet, true, kAnswerSeconds + (waits ? options->WaitInterval / 1000.0 : 0.0));
  message->clearMessage();
  VXMD md = descriptorOf(*message);
  VXGMO gmo = *options;
  send(hObj) && send(md) && send(gmo);
  bool noStorage = false;
  int32_t length = 0;
  if (receive(md)) takeMessageFields(*message, md);
  if (receive(gmo)) *options = gmo;
  if (receive(length) && acceptLength(length, IVX_MAX_MESSAGE_LENGTH) && length > 0) {
    if (message->resizeBuffer(static_cast<size_t>(length))) {
      // The message length is set only when all the data have arrived.
      if (readFromPipe(static_cast<size_t>(length), message->bufferPointer()))
        message->setMessageLength(static_cast<size_t>(length));
    } else {
      // Kept in step: the data are read and dropped, the get fails once the answer is in.
      noStorage = trashPipeData(static_cast<size_t>(length)) != 0;
    }
  }
  int32_t unused = 0;
  // Read only to reach the codes, which come after this number.
  receive(unused);
  // The child's codes are replaced only if they arrived; otherwise the preset values already
  // report the failure.
  if (readCodes() && noStorage) {
    lastCC_ = VXCC_FAILED;
    lastRC_ = kNoStorage;
  }
  return finish("Get");
}

int ZBN_Qmgr_UnixParent::put(int32_t hObj, VXPMO* options, ZBN_VX_Message* message) {
  begin(kPut);
  VXMD md = descriptorOf(*message);
  VXPMO pmo = *options;
  int32_t length = static_cast<int32_t>(message->messageLength());
  // The length goes ahead of the data, and for an empty message the 0 is sent with no bytes after
  // it.
  send(hObj) && send(md) && send(pmo) && send(length) &&
      (length == 0 || writeToPipe(static_cast<size_t>(length), message->bufferPointer()));
  if (receive(md)) takeMessageFields(*message, md);
  if (receive(pmo)) *options = pmo;
  readCodes();
  return finish("Put");
}

int ZBN_Qmgr_UnixParent::put1(const char* queueName, VXPMO* options, ZBN_VX_Message* message) {
  begin(kPut1);
  VXOD od = VXOD_DEFAULT;
  setNameField(od.ObjectName, queueName);
  VXPMO pmo = *options;
  const std::string user = message->userId().text();
  const bool alternateUser = !user.empty();
  if (alternateUser) {
    // A user id longer than the field is cut to its size.
    std::memcpy(od.AlternateUserId, user.data(), std::min(user.size(), sizeof od.AlternateUserId));
    pmo.Options |= VXPMO_ALTERNATE_USER_AUTHORITY;
  }
  VXMD md = descriptorOf(*message);
  int32_t length = static_cast<int32_t>(message->messageLength());
  send(od) && send(md) && send(pmo) && send(length) &&
      (length == 0 || writeToPipe(static_cast<size_t>(length), message->bufferPointer()));
  if (receive(md)) takeMessageFields(*message, md);
  // With an alternate user the returned options are dropped, so the authority flag added above
  // does not reach the caller's next put with the same options.
  if (receive(pmo) && !alternateUser) *options = pmo;
  readCodes();
  return finish("Put1");
}

int ZBN_Qmgr_UnixParent::inquire(int32_t hObj, int32_t selectorCount, const int32_t* selectors,
                                 int32_t* intAttrBytes, int32_t* intAttrs, int32_t* charAttrLength,
                                 char* charAttrs) {
  begin(kInquire);
  // Sizes travel in bytes: 3 selectors give 12, and a negative count gives 0.
  const int32_t s = 4 * std::max(selectorCount, 0);
  // Rounded down to whole four-byte integers, so 10 becomes 8.
  const int32_t a = std::max(*intAttrBytes, 0) / 4 * 4;
  const int32_t c = std::max(*charAttrLength, 0);
  send(hObj) && send(s) && (s == 0 || writeToPipe(static_cast<size_t>(s), selectors)) && send(a) &&
      (a == 0 || writeToPipe(static_cast<size_t>(a), intAttrs)) && send(c) &&
      (c == 0 || writeToPipe(static_cast<size_t>(c), charAttrs));
  int32_t m = 0, k = 0;
  // The answer may not be larger than the size offered, because it is read straight into the
  // caller's buffer; the same holds for the characters below.
  if (receive(m) && acceptLength(m, a)) {
    *intAttrBytes = m;
    if (m > 0) readFromPipe(static_cast<size_t>(m), intAttrs);
  }
  if (receive(k) && acceptLength(k, c)) {
    *charAttrLength = k;
    if (k > 0) readFromPipe(static_cast<size_t>(k), charAttrs);
  }
  readCodes();
  return finish("Inquire");
}

int ZBN_Qmgr_UnixParent::commit() {
  // There are no arguments, so the codes follow the op code directly.
  begin(kCommit);
  readCodes();
  return finish("Commit");
}

int ZBN_Qmgr_UnixParent::backout() {
  begin(kBackout);
  readCodes();
  return finish("Backout");
}

int ZBN_Qmgr_UnixParent::shutdownConnection() {
  // lastRC_ keeps its earlier value, as the shutdown answer carries no reason code.
  begin(kShutdown, false);
  int32_t cc = 0;
  if (receive(cc)) lastCC_ = cc;
  connected_ = 0;
  if (RAS1_Sync(&kTrace) & RAS1_FLOW)
    RAS1_Printf(&kTrace, __LINE__, "Queue manager %s -- Shutdown connection thread completion code %d\n", msgName_,
                lastCC_);
  return lastCC_ == 0 ? 1 : 0;
}

int ZBN_Qmgr_UnixParent::issueNoop() {
  // No answer is read and the last codes stay as they were; the result only tells how the write
  // went.
  int sent = writeOpCode(kNoop);
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "Queue manager %s -- No-op sent\n", msgName_);
  return sent;
}

}  // namespace zbn
