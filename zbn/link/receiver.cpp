/*
 * Runs a pass on a thread of its own: startPass launches it, run opens the reply queue, hands kept
 * registrations back to the dispatcher, sets receiving_ and then alternates between series of gets
 * and time-out scans. Requests come in through registerAndPut, and matchMessage finds the one a
 * received message belongs to. The two request lists and the actual queue name are shared with
 * other threads under receiverLock_, which is also held during the handler calls. termReceiver
 * asks for the end, and quiesceProcessing then closes the queue and empties the command list.
 */
#include "zbn/link/receiver.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "agf/ras1.h"
#include "clock/clock.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/parameters.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/link/dispatcher.h"
#include "zbn/link/open_queue.h"
#include "zbn/runtime/subscription.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnaqrcv", "ZBN_Qmgr_Receiver");

constexpr int kDefaultCommandTimeout = 60;
// Caps a single get, and with it the time a stop goes unnoticed when no message arrives.
constexpr int kLongestWait = 60;
constexpr int kReplyQueueRetrySeconds = 60;
constexpr int32_t kReplyQueueOptions = 0x2004;  // input exclusive, fail if quiescing
constexpr VXLONG kGetOptions = 0x12005;         // wait, no syncpoint, fail if quiescing, complete message
constexpr int kQuiescedRC = 2059;
// The correlation identifier of the dispatcher's wake-up datagram.
constexpr char kWakeCorrelId[VX_CORREL_ID_LENGTH + 1] = "ZBNAgent receiver stop  ";
// A wake-up left on a permanent reply queue expires after a minute (tenths of a second).
constexpr VXLONG kWakeExpiry = 600;

// The types string has one letter per insert, s for text and i for a number, so "ssi" needs two
// strings and then an integer. Without a logger the message is dropped.
void logMessage(const char* key, int flags, int number, const char* types, auto... inserts) {
  if (pLogger != nullptr) pLogger->logMessage(key, flags, flags, number, types, inserts...);
}

void trace(const char* text) {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "%s", text);
}

void dump(uint32_t bit, ZBN_VX_Message* message, const char* title) {
  if (RAS1_Sync(&kTrace) & bit)
    RAS1_Dump(&kTrace, __LINE__, message->bufferPointer(), static_cast<int>(message->messageLength()), title);
}

int commandTimeoutInterval() {
  if (pZBNAgent == nullptr || pZBNAgent->getParms() == nullptr) return kDefaultCommandTimeout;
  return pZBNAgent->getParms()->getCommandTimeoutInterval();
}

}  // namespace

// A failed lock or thread base does not throw. It leaves status_ at 301, which makes run go
// straight to its quiesce path without opening a queue.
ZBN_Qmgr_Receiver::ZBN_Qmgr_Receiver(ZBN_Qmgr_Dispatcher* dispatcher, const char* qmgrName, const char* replyQName,
                                     const char* modelQName)
    : qmgrName_(qmgrName), replyQName_(replyQName), modelQName_(modelQName), dispatcher_(dispatcher) {
  setActualReplyQName(replyQName_);
  if (receiverLock_.getStatus() != 0) {
    status_ = 301;
    logMessage("zbnaqrcv.001", 0, 15, "ssis", "receiverLock", "ZBN_Mutex", receiverLock_.getStatus(),
               "ZBN_Qmgr_Receiver");
  }
  if (getStatus() == kUnusable) {
    status_ = 301;
    logMessage("zbnaqrcv.002", 0, 15, "ssis", "base", "ZBN_Thread", getStatus(), "ZBN_Qmgr_Receiver");
  }
}

// The thread must have ended before the members it uses go away. Nothing here sets quiesce_, so
// termReceiver has to come first. The lists contain plain pointers, and clearing them destroys no
// request.
ZBN_Qmgr_Receiver::~ZBN_Qmgr_Receiver() {
  waitForThreadToFinish();
  delete replyQueue_;
  commands_.clear();
  subscriptions_.clear();
}

int ZBN_Qmgr_Receiver::baseWait(int commandTimeoutInterval) { return std::min(commandTimeoutInterval, kLongestWait); }

// Applied command by command, this leaves the smallest value: 60 lowered by 45 and then by 10
// gives 10. An overdue command with -3 left gives 0.
int ZBN_Qmgr_Receiver::lowerWait(int currentWait, int remainingTime) {
  return std::max(0, std::min(currentWait, remainingTime));
}

// A get with a zero interval would return at once and make the main loop spin while a command is
// due, hence the one second.
int32_t ZBN_Qmgr_Receiver::waitMillis(int currentWait) { return currentWait == 0 ? 1000 : currentWait * 1000; }

// The body stays empty because isWakeMessage requires length 0. Returns null when memory is short;
// otherwise the caller owns the message.
ZBN_VX_Message* ZBN_Qmgr_Receiver::newWakeMessage() {
  auto* message = new (std::nothrow) ZBN_VX_Message;
  if (message == nullptr) return nullptr;
  message->setMessageType(VXMT_DATAGRAM);
  message->setCorrelationId(reinterpret_cast<const VXBYTE*>(kWakeCorrelId));
  message->setPersistence(0);
  message->setExpiry(kWakeExpiry);
  return message;
}

// Type, empty body and identifier must all agree, so an ordinary reply is not mistaken for a
// wake-up. The trailing blanks of the identifier count in the comparison.
bool ZBN_Qmgr_Receiver::isWakeMessage(ZBN_VX_Message* message) {
  return message->messageType() == VXMT_DATAGRAM && message->messageLength() == 0 &&
         message->correlationId() == IvxBin(kWakeCorrelId, VX_CORREL_ID_LENGTH);
}

// The buffer is one byte longer than the longest name and is zeroed first, so a name of full
// length still ends in a null. A null name gives an empty string.
void ZBN_Qmgr_Receiver::setActualReplyQName(const char* name) {
  std::memset(actualReplyQName_, 0, sizeof actualReplyQName_);
  if (name != nullptr) std::memcpy(actualReplyQName_, name, strnlen(name, VX_Q_NAME_LENGTH));
}

// Returns a copy taken under the lock, since the thread rewrites the buffer at the start and the
// end of a pass.
std::string ZBN_Qmgr_Receiver::getActualReplyQName() {
  receiverLock_.get();
  std::string name = actualReplyQName_;
  receiverLock_.release();
  return name;
}

// The answer can be out of date as soon as the lock is released, which is why registerAndPut tests
// receiving_ again under its own hold of the lock.
int ZBN_Qmgr_Receiver::isReceiving() {
  receiverLock_.get();
  const int receiving = receiving_.load();
  receiverLock_.release();
  return receiving;
}

// notify ends the wait between attempts to open the reply queue. It does not interrupt a get in
// progress; that takes a wake-up message.
void ZBN_Qmgr_Receiver::termReceiver() {
  receiverLock_.get();
  quiesce_.store(1);
  receiverLock_.release();
  notify();
}

void ZBN_Qmgr_Receiver::addCommand(ZBN_Qmgr_VXSICommand* command) { commands_.push_back(command); }

// Kept registrations come through here again in a later pass. Ignoring one already listed keeps it
// to a single entry, and so to a single hold by the list.
void ZBN_Qmgr_Receiver::addSubscription(ZBN_Qmgr_Subscription* subscription) {
  if (std::find(subscriptions_.begin(), subscriptions_.end(), subscription) != subscriptions_.end()) return;
  if (subscription->isDeregister() != 0) subscriptions_.push_front(subscription);
  else subscriptions_.push_back(subscription);
}

// Type 2 is a command, and any other type is taken for a subscription. Identity is the pointer,
// not the content.
bool ZBN_Qmgr_Receiver::listed(ZBN_Qmgr_Request* request) const {
  if (request->getRequestType() == 2)
    return std::find(commands_.begin(), commands_.end(), request) != commands_.end();
  return std::find(subscriptions_.begin(), subscriptions_.end(), request) != subscriptions_.end();
}

int ZBN_Qmgr_Receiver::registerAndPut(ZBN_Qmgr_Request* request, const std::function<int()>& put) {
  receiverLock_.get();
  int result = 0;
  if (receiving_.load() == 0 && request->getRequestType() == 2) {
    // Listed now, it would wait for an answer nobody reads until a pass that
    // may never come (a stop frees it unanswered).
    giveUpCommand(static_cast<ZBN_Qmgr_VXSICommand*>(request));
  } else if (receiving_.load() == 0 && static_cast<ZBN_Qmgr_Subscription*>(request)->isDeregister() != 0) {
    // Listed, it would go out again with the next pass's registrations.
    result = put();
    // Only the registration can be on the list here, so letGo returns its hold. The deregistration
    // was never listed, and its hold from the acceptance is returned separately.
    const Unlisted unlisted = dropDeregistration(static_cast<ZBN_Qmgr_Subscription*>(request));
    letGo(unlisted);
    request->releaseFromLink();
  } else {
    // The hold of the acceptance passes to the list entry; a registration
    // listed already keeps the hold it has.
    const bool listedBefore = listed(request);
    if (request->getRequestType() == 2) addCommand(static_cast<ZBN_Qmgr_VXSICommand*>(request));
    else addSubscription(static_cast<ZBN_Qmgr_Subscription*>(request));
    result = put();
    if (result != 0 && listed(request)) request->setActive(1);
    if (listedBefore) request->releaseFromLink();
  }
  receiverLock_.release();
  return result;
}

// For a subscription no handler is called, and a list entry it may have stays in place with its
// own hold.
void ZBN_Qmgr_Receiver::giveUp(ZBN_Qmgr_Request* request) {
  receiverLock_.get();
  if (request->getRequestType() == 2) {
    giveUpCommand(static_cast<ZBN_Qmgr_VXSICommand*>(request));
  } else {
    request->setActive(0);
    request->releaseFromLink();
  }
  receiverLock_.release();
}

// Also serves a command that was never listed, for which the erase finds nothing. The reason code
// is set before the handler runs so that the handler can read it. The result of processTimeout is
// ignored here: unlike in scanTimeouts, a handler cannot keep the command outstanding.
void ZBN_Qmgr_Receiver::giveUpCommand(ZBN_Qmgr_VXSICommand* command) {
  // As with a reply: off the list and inactive before the handler has it;
  // the link lets go of it only after the handler has returned.
  commands_.erase(std::remove(commands_.begin(), commands_.end(), command), commands_.end());
  command->setActive(0);
  command->setLastPutRC(kQuiescedRC);
  command->getReplyHandler()->processTimeout(command);
  command->releaseFromLink();
}

void ZBN_Qmgr_Receiver::letGo(const Unlisted& unlisted) {
  for (ZBN_Qmgr_Request* request : unlisted) request->releaseFromLink();
}

// status_ is not reset, so after a failed construction each new pass ends at once too.
void ZBN_Qmgr_Receiver::startPass() {
  reset();
  receiverLock_.get();
  quiesce_.store(0);
  receiverLock_.release();
  start();
}

void ZBN_Qmgr_Receiver::run() {
  if (status_ != 0) quiesce_.store(1);
  if (quiesce_.load() == 0) {
    replyQueue_ = new (std::nothrow) ZBN_Qmgr_OpenQueue(dispatcher_, replyQName_, modelQName_, kReplyQueueOptions, 1);
    if (replyQueue_ == nullptr) {
      if (pExcHndlr != nullptr) pExcHndlr->terminateOnNew("ZBN_Qmgr_Receiver__ZBN_Qmgr_OpenQueue__ReplyQ");
      quiesceProcessing(nullptr);
      return;
    }
  }
  // When quiesce_ was set before the queue object was made, replyQueue_ is still null, and testing
  // the flag first keeps it from being used. The flag is tested again after the wait so that a
  // stop does not lead to another open.
  while (quiesce_.load() == 0 && replyQueue_->isOpen() == 0) {
    logMessage("zbnaqrcv.003", 1, 38, "ssi", replyQName_, qmgrName_, replyQueue_->getLastRC());
    waitForNotify(kReplyQueueRetrySeconds, 0);
    if (quiesce_.load() == 0) replyQueue_->open();
  }
  if (quiesce_.load() != 0) {
    quiesceProcessing(nullptr);
    return;
  }

  // Registrations kept from an earlier pass go out again with this pass's
  // reply queue; the dispatcher queues them, as it is connected and waits for us.
  // Each is held while this thread touches it outside receiverLock.
  receiverLock_.get();
  // The name is published before the registrations go out, so that getActualReplyQName already
  // gives the queue opened in this pass.
  setActualReplyQName(replyQueue_->getActualQName());
  // The loop below runs without the lock, while registerAndPut may change the list, so it works on
  // a copy.
  std::vector<ZBN_Qmgr_Subscription*> kept(subscriptions_.begin(), subscriptions_.end());
  for (ZBN_Qmgr_Subscription* subscription : kept) subscription->holdForLink();
  receiverLock_.release();
  for (ZBN_Qmgr_Subscription* subscription : kept) {
    subscription->setActive(0);
    dispatcher_->addRequest(subscription);
    subscription->releaseFromLink();
  }

  receiverLock_.get();
  // Must come before the notify: a command the dispatcher handed over while this was still 0 would
  // be given up unsent.
  receiving_.store(1);
  receiverLock_.release();
  trace("Qmgr receiver notifying dispatcher that initialized\n");
  dispatcher_->notify();

  const int base = baseWait(commandTimeoutInterval());
  int currentWait = base;
  nextScan_ = agf::nowSeconds() + std::max(currentWait, 1);
  VXGMO options = VXGMO_DEFAULT;
  options.Options = kGetOptions;
  ZBN_VX_Message* message = nullptr;
  trace("Qmgr receiver going into main processing loop\n");
  for (;;) {
    // A stop and a quiescing queue manager end the pass the same way. The message object left from
    // the last get is passed along to be deleted.
    if (quiesce_.load() != 0 || replyQueue_->isQueueManagerQuiescing() != 0) {
      quiesceProcessing(message);
      return;
    }
    options.WaitInterval = waitMillis(currentWait);
    trace("Qmgr receiver going into get-wait loop\n");
    bool got = true;
    // One series of gets. It ends on a stop, on a get without a message, when the next scan is due
    // or when no message object can be allocated; except after a stop, the outer loop then scans
    // for time-outs and starts again.
    while (quiesce_.load() == 0 && got) {
      if (message == nullptr) {
        message = new (std::nothrow) ZBN_VX_Message;
        if (message == nullptr) {
          if (pExcHndlr != nullptr && pExcHndlr->getExcType() == kNewExceptionType)
            pExcHndlr->handleAndRemove("ZBN_Qmgr_Receiver__ZBN_VX_Message");
          logMessage("zbnaqrcv.004", 1, 42, "s", qmgrName_);
          break;
        }
      }
      // Any reply will do: the ids a message object kept from its last get
      // (a wake-up's) would make the get match that message alone.
      message->setMessageId();
      message->setCorrelationId();
      if (replyQueue_->get(message, &options) != 0) {
        trace("Qmgr receiver message found true -- get returned a message\n");
        // The dispatcher's wake-up on a stop: nothing to match; the object serves the next get.
        if (isWakeMessage(message)) continue;
        // Ownership passes to matchMessage. Clearing the pointer first makes the next get allocate
        // a new object and keeps quiesceProcessing from deleting this one.
        ZBN_VX_Message* got_message = message;
        message = nullptr;
        matchMessage(got_message);
        // A steady stream does not keep a command from timing out.
        if (agf::nowSeconds() >= nextScan_) break;
      } else {
        // An interval that simply ran out keeps the empty object for the next get; after an error
        // it is discarded.
        got = false;
        if (replyQueue_->isErrorRC() != 0) {
          logMessage("zbnaqrcv.006", 1, 120, "ssi", replyQName_, qmgrName_, replyQueue_->getLastRC());
          delete message;
          message = nullptr;
        }
      }
    }
    trace("Qmgr receiver resetting wait time\n");
    currentWait = scanTimeouts(base);
  }
}

// With a base of 60 and commands having 45 and 10 seconds left, this returns 10: the next get
// waits 10000 ms and nextScan_ is 10 seconds ahead.
int ZBN_Qmgr_Receiver::scanTimeouts(int base) {
  int currentWait = base;
  receiverLock_.get();
  for (size_t i = 0; i < commands_.size();) {
    ZBN_Qmgr_VXSICommand* command = commands_[i];
    if (command->timeoutExceeded() == 0) {
      currentWait = lowerWait(currentWait, command->getRemainingTime());
      ++i;
      continue;
    }
    logMessage("zbnaqrcv.007", 0, 41, "s", qmgrName_);
    // As with a reply: inactive before the handler has it, for the handler
    // may hand it to its owner, who can issue it again at once (an active
    // command is not queued again). The link lets go of it only after the
    // handler has returned.
    command->setActive(0);
    // Zero means the handler has finished with the command. The index then stays put, because the
    // erase moves the next command into position i.
    if (command->getReplyHandler()->processTimeout(command) == 0) {
      commands_.erase(commands_.begin() + static_cast<std::ptrdiff_t>(i));
      command->releaseFromLink();
    } else {
      // Kept outstanding, with a fresh activation time.
      command->setActive(1);
      currentWait = lowerWait(currentWait, command->getRemainingTime());
      ++i;
    }
  }
  // At least one second ahead: with a wait of 0, a busy queue would otherwise break off for a scan
  // after every message.
  nextScan_ = agf::nowSeconds() + std::max(currentWait, 1);
  receiverLock_.release();
  return currentWait;
}

// Takes ownership of the message. Commands are tried before subscriptions, and the first match
// ends the search.
void ZBN_Qmgr_Receiver::matchMessage(ZBN_VX_Message* message) {
  receiverLock_.get();
  for (auto it = commands_.begin(); it != commands_.end(); ++it) {
    ZBN_Qmgr_VXSICommand* command = *it;
    if (command->matchReply(message) == 0) continue;
    // Zero from addReply leaves the command listed and active for further replies. The erase
    // invalidates the iterator, which is harmless only because the method returns without
    // advancing it.
    if (command->addReply(message) != 0) {
      commands_.erase(it);
      command->setActive(0);
      command->getReplyHandler()->processReply(command);
      command->releaseFromLink();
    }
    receiverLock_.release();
    return;
  }
  for (auto it = subscriptions_.begin(); it != subscriptions_.end(); ++it) {
    ZBN_Qmgr_Subscription* subscription = *it;
    if (subscription->matchReply(message) == 0) continue;
    // A registration stays listed however many publications it receives. For a deregistration, a
    // matching message that does not report completion is deleted and the wait goes on.
    if (subscription->isDeregister() == 0) {
      if (subscription->addReply(message) != 0) subscription->getReplyHandler()->processReply(subscription);
    } else if (isDeregisterComplete(message) != 0) {
      subscription->addReply(message);
      const Unlisted unlisted = dropDeregistration(subscription);
      subscription->getReplyHandler()->processReply(subscription);
      letGo(unlisted);
    } else {
      delete message;
    }
    receiverLock_.release();
    return;
  }
  receiverLock_.release();
  logMessage("zbnaqrcv.005", 0, 40, "s", qmgrName_);
  dump(RAS1_ERROR, message, "Unmatched reply message:\n");
  delete message;
}

// Call with receiverLock_ held; the original subscription must not be null. Only requests actually
// found on the list are returned, so the caller gives back just the holds the list had: two when
// both were listed, one when only the registration was.
ZBN_Qmgr_Receiver::Unlisted ZBN_Qmgr_Receiver::dropDeregistration(ZBN_Qmgr_Subscription* deregistration) {
  ZBN_Qmgr_Subscription* original = deregistration->getOriginalSubscription();
  deregistration->setActive(0);
  original->setActive(0);
  Unlisted unlisted;
  for (ZBN_Qmgr_Subscription* s : subscriptions_)
    if (s == deregistration || s == original) unlisted.push_back(s);
  subscriptions_.erase(std::remove_if(subscriptions_.begin(), subscriptions_.end(),
                                      [&](ZBN_Qmgr_Subscription* s) { return s == deregistration || s == original; }),
                       subscriptions_.end());
  return unlisted;
}

// Complete means that the reply could be read and carries an overall result, not that it
// succeeded: a result other than "ok" is logged and still returns 1. When the view cannot be
// allocated the answer is 0, and the deregistration stays listed. The message remains the
// caller's.
int ZBN_Qmgr_Receiver::isDeregisterComplete(ZBN_VX_Message* message) {
  dump(RAS1_DETAIL, message, "Deregister reply received:\n");
  auto* view = new (std::nothrow) ZBN_XML_ReplyMessage(message, XMLPublication);
  if (view == nullptr) {
    if (pExcHndlr != nullptr && pExcHndlr->getExcType() == kNewExceptionType)
      pExcHndlr->handleAndRemove("ZBN_Qmgr_Receiver__ZBN_XML_ReplyMessage");
    return 0;
  }
  int complete = 0;
  if (view->getStatus() == 0) {
    const char* result = view->getOverallCompletionResult();
    if (result != nullptr) {
      complete = 1;
      if (std::strcmp(result, "ok") != 0)
        logMessage("zbnaqrcv.008", 0, 124, "ssi", qmgrName_, result, view->getOverallCompletionReason());
    }
  }
  delete view;
  return complete;
}

// Also called when no queue was opened, and with a null message.
void ZBN_Qmgr_Receiver::quiesceProcessing(ZBN_VX_Message* message) {
  trace("Qmgr receiver quiesce detected\n");
  delete message;
  if (replyQueue_ != nullptr) {
    replyQueue_->close();
    delete replyQueue_;
    replyQueue_ = nullptr;
  }
  receiverLock_.get();
  trace("Qmgr receiver cleaning up\n");
  setActualReplyQName(replyQName_);
  // Cleared under the same hold of the lock that empties the command list, so no command can be
  // listed in between and left behind. Each giveUpCommand removes the front entry, which ends the
  // loop.
  receiving_.store(0);
  while (!commands_.empty()) giveUpCommand(commands_.front());
  // Collected first, because dropDeregistration erases from the list being walked. From a
  // deregistration D, its registration R and another registration S, only S remains for the next
  // pass.
  std::vector<ZBN_Qmgr_Subscription*> deregistrations;
  for (ZBN_Qmgr_Subscription* subscription : subscriptions_)
    if (subscription->isDeregister() != 0) deregistrations.push_back(subscription);
  for (ZBN_Qmgr_Subscription* deregistration : deregistrations) letGo(dropDeregistration(deregistration));
  receiverLock_.release();
  trace("Qmgr receiver quiesce complete\n");
}

}  // namespace zbn
