/*
 * Carries one request from issue to answer: issueRequest stamps the time and passes the request to
 * the dispatcher, matchReply tells whether an incoming message answers it, addReply files that
 * message and getNextReply hands it out. The request owns its message and the replies still filed.
 * State that changes after construction is read and written under requestLock_, because the
 * issuer, the sender and the receiver may be on different threads; the lock is not held across the
 * call into the dispatcher.
 */
#include "zbn/runtime/requests.h"

#include <cstring>
#include <new>

#include "agf/ras1.h"
#include "clock/clock.h"
#include "rw/factory.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/dispatcher_interface.h"

namespace zbn {

// Class ids of the broker agent's collectables count down from 0x7FFF.
RWDEFINE_COLLECTABLE(CollectedReplyMessage, 0x7FF3)
RWDEFINE_COLLECTABLE(ZBN_Qmgr_Request, 0x7FF4)

namespace {

// Does nothing while no logger exists. The types string has one letter per insert, as "ssis" goes
// with two names, a status and a class.
void logMessage(const char* key, int productEvent, int universalLog, int number, const char* types, auto... inserts) {
  if (pLogger != nullptr) pLogger->logMessage(key, productEvent, universalLog, number, types, inserts...);
}

bool isZero(const VXBYTE* id, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (id[i] != 0) return false;
  return true;
}

}  // namespace

ZBN_Qmgr_Request::ZBN_Qmgr_Request() = default;

// A failed check does not throw: status_ becomes 301 and issueRequest then refuses. The message is
// owned even so and goes with the request.
ZBN_Qmgr_Request::ZBN_Qmgr_Request(ZBN_VX_Message* message, ZBN_Qmgr_DispatcherInterface* dispatcher,
                                   ZBN_Qmgr_ReplyHandler* handler)
    : message_(message), status_(kUsable), dispatcher_(dispatcher), handler_(handler) {
  if (requestLock_.getStatus() != 0) {
    status_ = kNotBuilt;
    logMessage("zbnaqreq.001", 0, 0, 15, "ssis", "requestLock", "ZBN_Mutex", requestLock_.getStatus(),
               "ZBN_Qmgr_Request");
  }
  if (message == nullptr || dispatcher == nullptr || handler == nullptr) {
    status_ = kNotBuilt;
    logMessage("zbnaqreq.002", 0, 0, 49, "s", "ZBN_Qmgr_Request");
  }
}

// Members not named here take their defaults: a null message_, so no message is deleted twice, and
// status 301.
ZBN_Qmgr_Request::ZBN_Qmgr_Request(const ZBN_Qmgr_Request& other)
    : RWCollectable(other), dispatcher_(other.dispatcher_), handler_(other.handler_) {}

ZBN_Qmgr_Request::~ZBN_Qmgr_Request() {
  // Replies are drained one by one because destroying a wrapper does not delete its message.
  delete message_;
  while (ZBN_VX_Message* reply = getNextReply()) delete reply;
}

int ZBN_Qmgr_Request::issueRequest() { return issueRequest(agf::nowSeconds()); }

int ZBN_Qmgr_Request::issueRequest(time_t now) {
  if (status_ != kUsable) return 0;
  // A request still outstanding is not sent again: its answer is awaited
  // since it was taken the first time.
  requestLock_.get();
  // For example, a request issued at 100 and still active when issued again at 130 keeps 100.
  if (active_ == 0) issueTime_ = now;
  requestLock_.release();
  return dispatcher_->addRequest(this);
}

time_t ZBN_Qmgr_Request::getIssueTime() {
  requestLock_.get();
  time_t when = issueTime_;
  requestLock_.release();
  return when;
}

void ZBN_Qmgr_Request::setActive(int active) {
  requestLock_.get();
  active_ = active;
  // Setting an active request active again restarts this time; setting it inactive keeps the last
  // one.
  if (active != 0) activationTime_ = agf::nowSeconds();
  requestLock_.release();
}

int ZBN_Qmgr_Request::isActive() {
  requestLock_.get();
  int active = active_;
  requestLock_.release();
  return active;
}

time_t ZBN_Qmgr_Request::getActivationTime() {
  requestLock_.get();
  time_t when = activationTime_;
  requestLock_.release();
  return when;
}

int ZBN_Qmgr_Request::matchReply(ZBN_VX_Message* message) {
  if (message == nullptr || message_ == nullptr) return 0;
  VXBYTE received[VX_CORREL_ID_LENGTH];
  message->correlationId().copyOut(received, sizeof received);
  requestLock_.get();
  int match;
  // The comparison reads VX_CORREL_ID_LENGTH bytes from matchId_, so VX_MSG_ID_LENGTH must not be
  // the smaller. Without the zero test, a reply with an all-zero correlation id would match a
  // command whose put is still under way.
  if (getRequestType() == 2) {
    // A command whose put has not given it an identifier yet matches nothing.
    match = !isZero(matchId_, sizeof matchId_) && std::memcmp(matchId_, received, sizeof received) == 0;
  } else {
    VXBYTE own[VX_CORREL_ID_LENGTH];
    message_->correlationId().copyOut(own, sizeof own);
    match = std::memcmp(own, received, sizeof received) == 0;
  }
  requestLock_.release();
  return match;
}

void ZBN_Qmgr_Request::setMessageIdBeforePut() {
  requestLock_.get();
  std::memset(matchId_, 0, sizeof matchId_);
  if (message_ != nullptr) message_->setMessageId(nullptr);
  requestLock_.release();
}

void ZBN_Qmgr_Request::setMessageIdAfterPut() {
  requestLock_.get();
  // matchReply compares this copy and not the message's own id, since the put writes into the
  // message without holding requestLock_.
  if (message_ != nullptr) message_->messageId().copyOut(matchId_, sizeof matchId_);
  requestLock_.release();
}

const char* ZBN_Qmgr_Request::qmgrNameForMessages() const {
  return dispatcher_ != nullptr ? dispatcher_->getQmgrName() : "";
}

// Takes the message over in either case, so the caller must not touch it after a 0.
int ZBN_Qmgr_Request::addReply(ZBN_VX_Message* message) {
  auto* wrapper = new (std::nothrow) CollectedReplyMessage(message);
  if (wrapper == nullptr) {
    if (pExcHndlr != nullptr && pExcHndlr->getExcType() == kNewExceptionType)
      pExcHndlr->handleAndRemove("ZBN_Qmgr_Request__CollectedReplyMessage");
    logMessage("zbnaqreq.003", 1, 1, 42, "s", qmgrNameForMessages());
    delete message;
    return 0;
  }
  requestLock_.get();
  replies_.append(wrapper);
  requestLock_.release();
  return 1;
}

int ZBN_Qmgr_Request::getReplyCount() {
  requestLock_.get();
  int count = static_cast<int>(replies_.entries());
  requestLock_.release();
  return count;
}

// Frees the wrapper and passes the message on, oldest first.
ZBN_VX_Message* ZBN_Qmgr_Request::getNextReply() {
  requestLock_.get();
  auto* wrapper = static_cast<CollectedReplyMessage*>(replies_.removeFirst());
  requestLock_.release();
  if (wrapper == nullptr) return nullptr;
  ZBN_VX_Message* message = wrapper->getMessage();
  delete wrapper;
  return message;
}

void ZBN_Qmgr_Request::setLastPutRC(int rc) {
  requestLock_.get();
  lastPutRC_ = rc;
  requestLock_.release();
}

int ZBN_Qmgr_Request::getLastPutRC() {
  requestLock_.get();
  int rc = lastPutRC_;
  requestLock_.release();
  return rc;
}

}  // namespace zbn
