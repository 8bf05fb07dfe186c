/*
 * Wraps the procedural VX calls in objects for a connection, the things opened over it and the
 * messages moved through them. A manager connects and serves as its own connection reference; a
 * queue borrows a pointer to it, opens, and hands a message to get or put, which build the call's
 * descriptor from the message and copy the result back. Calls end in setCodes, which keeps the
 * codes and turns them into the boolean answer.
 */
#include "vx/ivx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vx/names.h"

// ---- Values ---------------------------------------------------------------------------

void IvxStr::copyOut(char* target, size_t length, char pad) const {
  // Longer text is cut without notice and no terminating null is added: in a field of 4, "AB"
  // becomes A, B and two blanks, while "ABCDE" becomes "ABCD".
  size_t n = std::min(length, text_.size());
  std::memcpy(target, text_.data(), n);
  std::memset(target + n, pad, length - n);
}

IvxBin::IvxBin(const void* bytes, size_t length) {
  if (bytes != nullptr) bytes_.assign(static_cast<const char*>(bytes), length);
}

void IvxBin::copyOut(void* target, size_t length, char pad) const {
  size_t n = std::min(length, bytes_.size());
  std::memcpy(target, bytes_.data(), n);
  std::memset(static_cast<char*>(target) + n, pad, length - n);
}

bool IvxErr::setCodes(VXLONG completionCode, VXLONG reasonCode) {
  completionCode_ = completionCode;
  reasonCode_ = reasonCode;
  // A warning counts as success, so a caller that must tell the two apart has to look at
  // completionCode().
  return completionCode != VXCC_FAILED;
}

// ---- Objects --------------------------------------------------------------------------

IvxObj::~IvxObj() {
  // Closing goes through the connection reference, so the IvxMgr must outlive any object still
  // open on it.
  if (hobj_ != 0) close();
}

bool IvxObj::setName(const char* name) {
  std::string text = name != nullptr ? name : "";
  // The limit matters later: open() copies name_ into the descriptor without a check of its own. A
  // refusal keeps the old name and leaves the codes alone.
  if (openStatus() || text.size() > VX_Q_NAME_LENGTH) return false;
  name_ = text;
  return true;
}

bool IvxObj::setOpenOptions(VXLONG options) {
  if (openStatus()) return false;
  openOptions_ = options;
  return true;
}

bool IvxObj::setAlternateUserId(const char* userId) {
  std::string text = userId != nullptr ? userId : "";
  if (openStatus() || text.size() > VX_USER_ID_LENGTH) return false;
  alternateUserId_ = text;
  return true;
}

VXHCONN IvxObj::callConnection() {
  if (connection_ == nullptr || !connection_->connectionStatus()) {
    setCodes(VXCC_FAILED, VXRC_HCONN_ERROR);
    return 0;
  }
  return connection_->connectionHandle();
}

bool IvxObj::open() {
  // A second VXOPEN would overwrite the only copy of the handle, so an open object just reports
  // success.
  if (openStatus()) return setCodes(VXCC_OK, VXRC_NONE);
  VXHCONN hconn = callConnection();
  if (hconn == 0) return false;
  VXOD od = VXOD_DEFAULT;
  od.ObjectType = objectType();
  std::memset(od.ObjectName, 0, sizeof od.ObjectName);
  std::memcpy(od.ObjectName, name_.data(), name_.size());
  prepareDescriptor(od);
  if (!alternateUserId_.empty()) alternateUserId_.copy(od.AlternateUserId, sizeof od.AlternateUserId);
  VXLONG cc = VXCC_FAILED, rc = VXRC_NONE;
  VXHOBJ h = 0;
  VXOPEN(hconn, &od, openOptions_, &h, &cc, &rc);
  if (!setCodes(cc, rc)) return false;
  hobj_ = h;
  opened_ = true;
  // The resolved name replaces the one set before. After opening a model queue, a close() and
  // open() asks for the dynamic queue; setName() is needed to return to the model.
  name_ = vx::fieldText(od.ObjectName);
  return true;
}

bool IvxObj::close() {
  if (!openStatus()) return setCodes(VXCC_OK, VXRC_NONE);
  VXHCONN hconn = callConnection();
  // The preset reason is what gets reported when there is no connection and VXCLOSE is skipped.
  VXLONG cc = VXCC_FAILED, rc = VXRC_HCONN_ERROR;
  if (hconn != 0) VXCLOSE(hconn, &hobj_, VXCO_NONE, &cc, &rc);
  // The handle is given up whatever the outcome: a broken connection has lost it.
  hobj_ = 0;
  opened_ = false;
  return setCodes(cc, rc);
}

IvxMgr::IvxMgr(const char* name) {
  setName(name);
  // Lets the inherited open() and close() find the handle through callConnection(), as a queue's
  // do.
  setConnectionReference(this);
}

IvxMgr::~IvxMgr() {
  // This cannot wait for ~IvxObj, because hconn_ is gone by then.
  if (openStatus()) close();
  if (hconn_ != 0) disconnect();
}

bool IvxMgr::connect() {
  if (hconn_ != 0) return setCodes(VXCC_WARNING, VXRC_ALREADY_CONNECTED);
  char field[VX_Q_MGR_NAME_LENGTH];
  name().copyOut(field, sizeof field);
  VXLONG cc = VXCC_FAILED, rc = VXRC_NONE;
  VXHCONN h = 0;
  VXCONN(field, &h, &cc, &rc);
  if (!setCodes(cc, rc)) return false;
  hconn_ = h;
  return true;
}

bool IvxMgr::disconnect() {
  if (hconn_ == 0) return setCodes(VXCC_OK, VXRC_NONE);
  // Done first, while the connection can still carry the close. Queues are not closed here: their
  // own close() without a connection fails with VXRC_HCONN_ERROR but still marks them closed.
  if (openStatus()) close();
  VXLONG cc = VXCC_FAILED, rc = VXRC_NONE;
  VXDISC(&hconn_, &cc, &rc);
  hconn_ = 0;  // a failed disconnect leaves no usable connection either
  return setCodes(cc, rc);
}

// ---- Messages -------------------------------------------------------------------------

IvxCac::~IvxCac() { std::free(buffer_); }

bool IvxCac::write(size_t length, const void* bytes) {
  if (length == 0) return true;
  // Subtracting avoids the overflow that offset plus length could give, and the inner min stops
  // the difference wrapping when the maximum was set below the offset.
  if (bytes == nullptr || length > maximumBufferLength_ - std::min(maximumBufferLength_, dataOffset_)) return false;
  size_t end = dataOffset_ + length;
  if (end > bufferLength_) {
    // Grow geometrically so that many small writes stay cheap.
    size_t wanted = std::min(std::max(end, bufferLength_ * 2), maximumBufferLength_);
    // With a 100-byte buffer and offset 90, writing 20 bytes gives end 110 and asks for 200; if
    // that fails, exactly 110 is tried.
    if (!resizeBuffer(wanted) && !resizeBuffer(end)) return false;
  }
  std::memcpy(buffer_ + dataOffset_, bytes, length);
  dataOffset_ = end;
  // Overwriting inside the message does not shorten it.
  messageLength_ = std::max(messageLength_, end);
  return true;
}

bool IvxCac::setDataOffset(size_t offset) {
  if (offset > messageLength_) return false;
  dataOffset_ = offset;
  return true;
}

bool IvxCac::setMessageLength(size_t length) {
  if (length > bufferLength_) return false;
  // The length may also be raised, which is how get() declares the bytes a call stored straight
  // into the buffer.
  messageLength_ = length;
  dataOffset_ = std::min(dataOffset_, length);
  return true;
}

bool IvxCac::resizeBuffer(size_t length) {
  if (length > maximumBufferLength_) return false;
  if (length == bufferLength_) return true;
  if (length == 0) {
    std::free(buffer_);
    buffer_ = nullptr;
  } else {
    char* grown = static_cast<char*>(std::realloc(buffer_, length));
    // A failed realloc leaves the old block valid, and buffer_ still points to it.
    if (grown == nullptr) return false;
    if (length > bufferLength_) std::memset(grown + bufferLength_, 0, length - bufferLength_);
    buffer_ = grown;
  }
  bufferLength_ = length;
  // The message is cut before the offset, which is bounded by it: shrinking to 50 with message 80
  // and offset 60 leaves both at 50.
  messageLength_ = std::min(messageLength_, length);
  dataOffset_ = std::min(dataOffset_, messageLength_);
  return true;
}

void IvxCac::clearMessage() {
  messageLength_ = 0;
  dataOffset_ = 0;
}

void IvxMtr::setMessageId(const VXBYTE* id) {
  if (id == nullptr) std::memset(messageId_, 0, sizeof messageId_);
  else std::memcpy(messageId_, id, sizeof messageId_);
}

void IvxMtr::setCorrelationId(const VXBYTE* id) {
  if (id == nullptr) std::memset(correlId_, 0, sizeof correlId_);
  else std::memcpy(correlId_, id, sizeof correlId_);
}

namespace {

template <size_t N>
void setBlankPadded(char (&field)[N], const char* text) {
  IvxStr(text).copyOut(field, N);
}

}  // namespace

// Keeps the padding, so comparing the result with a shorter text fails; formatIs() pads first.
IvxStr IvxMsg::format() const { return IvxStr(std::string(md_.Format, sizeof md_.Format)); }
void IvxMsg::setFormat(const char* format) { setBlankPadded(md_.Format, format); }

bool IvxMsg::formatIs(const char* format) const {
  char field[VX_FORMAT_LENGTH];
  IvxStr(format).copyOut(field, sizeof field);
  return std::memcmp(field, md_.Format, sizeof field) == 0;
}

IvxStr IvxMsg::replyToQueueName() const { return vx::fieldText(md_.ReplyToQ); }
void IvxMsg::setReplyToQueueName(const char* name) { setBlankPadded(md_.ReplyToQ, name); }
IvxStr IvxMsg::replyToQueueManagerName() const { return vx::fieldText(md_.ReplyToQMgr); }
void IvxMsg::setReplyToQueueManagerName(const char* name) { setBlankPadded(md_.ReplyToQMgr, name); }
IvxStr IvxMsg::userId() const { return vx::fieldText(md_.UserIdentifier); }
void IvxMsg::setUserId(const char* userId) { setBlankPadded(md_.UserIdentifier, userId); }
IvxStr IvxMsg::putDate() const { return IvxStr(std::string(md_.PutDate, sizeof md_.PutDate)); }
void IvxMsg::setPutDate(const char* date) { setBlankPadded(md_.PutDate, date); }
IvxStr IvxMsg::putTime() const { return IvxStr(std::string(md_.PutTime, sizeof md_.PutTime)); }
void IvxMsg::setPutTime(const char* time) { setBlankPadded(md_.PutTime, time); }

void IvxMsg::copyTo(VXMD& md) const {
  md = md_;
  // The identifiers live in IvxMtr, so they must overwrite those just copied from md_.
  std::memcpy(md.MsgId, messageId_, sizeof md.MsgId);
  std::memcpy(md.CorrelId, correlId_, sizeof md.CorrelId);
}

void IvxMsg::copyFrom(const VXMD& md) {
  md_ = md;
  std::memcpy(messageId_, md.MsgId, sizeof messageId_);
  std::memcpy(correlId_, md.CorrelId, sizeof correlId_);
}

// ---- Queues ---------------------------------------------------------------------------

IvxQue::IvxQue(const char* name) { setName(name); }

bool IvxQue::setDynamicQueueName(const char* name) {
  std::string text = name != nullptr ? name : "";
  if (openStatus() || text.size() > VX_Q_NAME_LENGTH) return false;
  dynamicQueueName_ = text;
  return true;
}

void IvxQue::prepareDescriptor(VXOD& od) const {
  std::memset(od.DynamicQName, 0, sizeof od.DynamicQName);
  std::memcpy(od.DynamicQName, dynamicQueueName_.data(), dynamicQueueName_.size());
}

bool IvxQue::get(IvxMsg& message, const IvxGmo3& options) {
  if (!openStatus()) return setCodes(VXCC_FAILED, VXRC_HOBJ_ERROR);
  VXHCONN hconn = callConnection();
  if (hconn == 0) return false;
  for (int attempt = 0;; ++attempt) {
    VXMD md;
    // Rebuilt for each attempt, so the second get selects by the caller's identifiers, not by what
    // the first call left in md.
    message.copyTo(md);
    VXGMO gmo = options.record();
    VXLONG dataLength = 0, cc = VXCC_FAILED, rc = VXRC_NONE;
    VXGET(hconn, handle(), &md, &gmo, static_cast<VXLONG>(message.bufferLength()), message.bufferPointer(),
          &dataLength, &cc, &rc);
    // A message larger than the buffer stays on the queue: grow to it once and get it again.
    const bool notTaken = rc == VXRC_TRUNCATED_MSG_FAILED;
    // For a 250-byte message and a 100-byte buffer, the first call reports 250, the buffer grows
    // and the get is repeated. A still larger message on the second attempt is reported, not
    // chased.
    if (notTaken && attempt == 0 && dataLength > 0 && static_cast<size_t>(dataLength) > message.bufferLength() &&
        message.resizeBuffer(static_cast<size_t>(dataLength)))
      continue;
    if (cc != VXCC_FAILED) {
      message.copyFrom(md);
      // dataLength can exceed what was stored, so it is capped at the buffer; a negative value
      // becomes 0 before the unsigned cast.
      size_t got = std::min(static_cast<size_t>(std::max<VXLONG>(dataLength, 0)), message.bufferLength());
      message.clearMessage();
      message.setMessageLength(notTaken ? 0 : got);
    }
    // A message left on the queue is no message got, whatever the completion code.
    return setCodes(cc, rc) && !notTaken;
  }
}

bool IvxQue::put(IvxMsg& message, const IvxPmo& options) {
  if (!openStatus()) return setCodes(VXCC_FAILED, VXRC_HOBJ_ERROR);
  VXHCONN hconn = callConnection();
  if (hconn == 0) return false;
  VXMD md;
  message.copyTo(md);
  VXPMO pmo = options.record();
  VXLONG cc = VXCC_FAILED, rc = VXRC_NONE;
  // Sends from the start of the buffer, whatever the data offset.
  VXPUT(hconn, handle(), &md, &pmo, static_cast<VXLONG>(message.messageLength()), message.bufferPointer(), &cc, &rc);
  if (cc != VXCC_FAILED) message.copyFrom(md);
  return setCodes(cc, rc);
}
