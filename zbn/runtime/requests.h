// Requests to a broker: the middleware message of every request and answer
// (ZBN_VX_Message), the request base with its collected replies, activation
// time and last put reason code, and the reply-handler interface through
// which the receiver calls the issuers back.
#pragma once

#include <atomic>
#include <ctime>

#include "rw/collect.h"
#include "rw/ordcltn.h"
#include "vx/ivx.h"
#include "zbn/runtime/mutex.h"

namespace zbn {

class ZBN_Qmgr_DispatcherInterface;
class ZBN_Qmgr_Request;

// The agent's message: descriptor and buffer of the middleware's message class.
class ZBN_VX_Message : public IvxMsg {
 public:
  ZBN_VX_Message() = default;
  ~ZBN_VX_Message() override = default;
};

// Implemented by the issuers; called on the receiver thread with its lock held.
class ZBN_Qmgr_ReplyHandler {
 public:
  virtual void processReply(ZBN_Qmgr_Request* request) = 0;
  // Non-zero keeps a timed-out command outstanding with a fresh activation time.
  virtual int processTimeout(ZBN_Qmgr_Request* request) = 0;

 protected:
  ~ZBN_Qmgr_ReplyHandler() = default;
};

// One filed reply; destroying the wrapper leaves the message alone.
class CollectedReplyMessage : public RWCollectable {
  RWDECLARE_COLLECTABLE(CollectedReplyMessage)

 public:
  CollectedReplyMessage() = default;
  explicit CollectedReplyMessage(ZBN_VX_Message* message) : message_(message) {}
  ZBN_VX_Message* getMessage() const { return message_; }

 private:
  ZBN_VX_Message* message_ = nullptr;
};

class ZBN_Qmgr_Request : public RWCollectable {
  RWDECLARE_COLLECTABLE(ZBN_Qmgr_Request)

 public:
  static constexpr int kUsable = 0;
  static constexpr int kNotBuilt = 301;

  // A request that holds nothing; status 301.
  ZBN_Qmgr_Request();
  // Takes the message; the dispatcher and handler stay the caller's.
  ZBN_Qmgr_Request(ZBN_VX_Message* message, ZBN_Qmgr_DispatcherInterface* dispatcher, ZBN_Qmgr_ReplyHandler* handler);
  // Member-wise, as the collectable glue asks; the copy holds no message or
  // replies of its own (the original owns them) and is not usable.
  ZBN_Qmgr_Request(const ZBN_Qmgr_Request& other);
  ZBN_Qmgr_Request& operator=(const ZBN_Qmgr_Request&) = delete;
  ~ZBN_Qmgr_Request() override;

  // 0 for a plain request, 1 a subscription, 2 a broker command.
  virtual int getRequestType() const { return 0; }

  int issueRequest();
  // The same, with the issuer's time of now (its clock may be another's).
  int issueRequest(time_t now);
  void setActive(int active);
  int isActive();
  time_t getActivationTime();
  // When it was last issued while not outstanding (whole seconds of the
  // issuer's clock): since then its answer is awaited, however often it times
  // out.
  time_t getIssueTime();
  // 1 when the message answers this request: a command by the message id its
  // put received, a subscription by its correlation id.
  int matchReply(ZBN_VX_Message* message);
  // Files the message (1), or deletes it when it cannot be filed (0).
  int addReply(ZBN_VX_Message* message);
  int getReplyCount();
  // The oldest filed reply, now the caller's; null when none is left.
  ZBN_VX_Message* getNextReply();
  void setLastPutRC(int rc);
  int getLastPutRC();
  ZBN_VX_Message* getRequest() const { return message_; }
  ZBN_Qmgr_ReplyHandler* getReplyHandler() const { return handler_; }
  ZBN_Qmgr_DispatcherInterface* getDispatcher() const { return dispatcher_; }
  int getRequestStatus() const { return status_; }

  // The sender of a command calls these around its put: before it the id to
  // match is cleared (no reply matches), after it the id the put gave the
  // message is taken. Both under requestLock, so the receiver sees either no
  // identifier or the whole new one, never the put writing it.
  void setMessageIdBeforePut();
  void setMessageIdAfterPut();

  // Who may free a request: its owner, and only once the link no longer
  // holds it. The link holds a request from the moment the dispatcher
  // accepts it (pending, being sent, listed by the receiver, being handed to
  // its handler) until the last thing the link does with it; a registration
  // is also held while the receiver keeps it listed between passes. Being
  // inactive is not enough: the receiver marks a request inactive before it
  // hands it over. A request accepted again while still held is held once
  // more, so each acceptance has its own release.
  int isHeldByLink() const { return linkHolds_.load(std::memory_order_acquire) != 0 ? 1 : 0; }
  // For the link only. The release is the link's last touch of the request.
  void holdForLink() { linkHolds_.fetch_add(1, std::memory_order_relaxed); }
  void releaseFromLink() { linkHolds_.fetch_sub(1, std::memory_order_release); }

 protected:
  // Name of the dispatcher's queue manager for messages ("" without one).
  const char* qmgrNameForMessages() const;

 private:
  time_t activationTime_ = 0;
  time_t issueTime_ = 0;
  ZBN_VX_Message* message_ = nullptr;
  int active_ = 0;
  int status_ = kNotBuilt;
  int lastPutRC_ = 0;
  ZBN_Qmgr_DispatcherInterface* dispatcher_ = nullptr;
  ZBN_Qmgr_ReplyHandler* handler_ = nullptr;
  VXBYTE matchId_[VX_MSG_ID_LENGTH] = {};  // a command's id as its put gave it; zeros until then
  ZBN_Mutex requestLock_;
  RWOrdered replies_;
  std::atomic<int> linkHolds_{0};
};

}  // namespace zbn
