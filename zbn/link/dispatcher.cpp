/*
 * Keeps one queue manager connection alive on its own thread and puts the requests that other
 * threads hand over. addRequest lists a request in pending_ and wakes the thread, and mainLoop
 * takes requests out one by one and puts them through the receiver's registerAndPut, which also
 * tracks the answers. Each pass of run connects, makes the two broker queues, starts the receiver,
 * serves requests and is undone by quiesce. quiesce_ ends a pass and terminate_ ends the thread's
 * work, while dispatcherLock_ guards the request and queue lists and ties the connected and
 * quiesce flags together for addRequest.
 */
#include "zbn/link/dispatcher.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "agf/ras1.h"
#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/link/qmgr_connection.h"
#include "zbn/link/open_queue.h"
#include "zbn/link/receiver.h"
#include "zbn/runtime/subscription.h"

namespace zbn {

namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnaqdsp", "ZBN_Qmgr_Dispatcher");

constexpr const char* kAdminQueue = "SYSTEM.BROKER.ADMIN.QUEUE";
constexpr const char* kControlQueue = "SYSTEM.BROKER.CONTROL.QUEUE";
constexpr int32_t kBrokerQueueOptions = 0x2010;  // output, fail if quiescing
constexpr VXLONG kPutOptions = 0x2004;           // no syncpoint, fail if quiescing
constexpr int kConnectRetrySeconds = 60;
constexpr int kReceiverWaitSlice = 10;
constexpr VXLONG kPassCorrelId = 64;
constexpr VXLONG kUtf8 = 1208;

// Messages are dropped while no logger exists.
void logMessage(const char* key, int flags, int number, const char* types, auto... inserts) {
  if (pLogger != nullptr) pLogger->logMessage(key, flags, flags, number, types, inserts...);
}

void trace(const char* text) {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "%s", text);
}

// Copies at most the field's length; false for a null or empty name.
bool copyName(char (&field)[VX_Q_NAME_LENGTH + 1], const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  // The fields are zero-filled and one byte longer than the limit, so a cut name still ends in
  // NUL: of 60 characters 48 are copied and the 49th byte stays zero.
  std::memcpy(field, name, strnlen(name, VX_Q_NAME_LENGTH));
  return true;
}

bool agentShuttingDown() { return pZBNAgent != nullptr && pZBNAgent->isShutdown() != 0; }

}  // namespace

ZBN_Qmgr_Dispatcher::ZBN_Qmgr_Dispatcher(const char* qmgrName, const char* replyQName, const char* modelQName) {
  // copyName accepts just one array size, so the queue manager name field has to be as long as the
  // queue name fields.
  static_assert(sizeof qmgrName_ == sizeof replyQName_);
  // All three names are copied before any is tested, so several missing names still give a single
  // message.
  const bool named = copyName(qmgrName_, qmgrName);
  const bool replyNamed = copyName(replyQName_, replyQName);
  const bool modelNamed = copyName(modelQName_, modelQName);
  if (!named || !replyNamed || !modelNamed) {
    // Any non-zero status_ keeps run out of its pass loop, so an unusable dispatcher does not
    // connect.
    status_ = 309;
    logMessage("zbnaqdsp.000", 0, 49, "s", "ZBN_Qmgr_Dispatcher");
  }
  if (dispatcherLock_.getStatus() != 0) {
    status_ = 301;
    logMessage("zbnaqdsp.001", 0, 15, "ssis", "dispatcherLock", "ZBN_Mutex", dispatcherLock_.getStatus(),
               "ZBN_Qmgr_Dispatcher");
  }
  if (getStatus() == kUnusable) {
    status_ = 301;
    logMessage("zbnaqdsp.002", 0, 15, "ssis", "base", "ZBN_Thread", getStatus(), "ZBN_Qmgr_Dispatcher");
  }
  // Made even after an earlier failure; a missing name is then passed as an empty string, not as
  // null.
  receiver_ = new (std::nothrow) ZBN_Qmgr_Receiver(this, qmgrName_, replyQName_, modelQName_);
  if (receiver_ == nullptr) {
    if (pExcHndlr != nullptr) pExcHndlr->terminateOnNew("ZBN_Qmgr_Dispatcher__ZBN_Qmgr_Receiver");
    status_ = 305;
  } else if (receiver_->getReceiverStatus() != 0) {
    status_ = 301;
    logMessage("zbnaqdsp.003", 0, 15, "ssis", "receiver", "ZBN_Qmgr_Receiver", receiver_->getStatus(),
               "ZBN_Qmgr_Dispatcher");
  }
}

ZBN_Qmgr_Dispatcher::~ZBN_Qmgr_Dispatcher() {
  // The thread must have ended before anything is deleted, since run uses the connection, the
  // receiver and both lists.
  waitForThreadToFinish();
  delete connection_;
  delete receiver_;
  pending_.clear();
  while (!openQueues_.empty()) {
    ZBN_Qmgr_OpenQueue* queue = openQueues_.front();
    // Taken off the list before the delete, so the list does not hold a pointer to a destroyed
    // queue.
    openQueues_.erase(openQueues_.begin());
    delete queue;
  }
}

// Returns 1 when the link is up and has the request in hand, 0 when the caller cannot count on it
// being sent. A refused request is left as it was, neither active nor held.
int ZBN_Qmgr_Dispatcher::addRequest(ZBN_Qmgr_Request* request) {
  dispatcherLock_.get();
  // Both flags are read under the lock because quiesce resets them together under it.
  const bool accepting = connected_.load() != 0 && quiesce_.load() == 0;
  int result = 0;
  // A request still waiting to be sent is not queued twice: a registration
  // left unsent by a lost connection is also handed over again, made
  // inactive, by the receiver's next pass.
  const bool queued = std::find(pending_.begin(), pending_.end(), request) != pending_.end();
  if (request->isActive() != 0 || queued) {
    // Already in hand, so nothing is added; the result only says whether the link is accepting at
    // the moment.
    result = accepting ? 1 : 0;
  } else if (accepting) {
    // Marked active before it is listed and while the lock is held, so a second call for the same
    // request takes the branch above.
    request->setActive(1);
    // Held from here until the receiver's last touch (see releaseFromLink).
    request->holdForLink();
    pending_.push_back(request);
    notify();
    result = 1;
  }
  dispatcherLock_.release();
  return result;
}

int ZBN_Qmgr_Dispatcher::isConnected() {
  dispatcherLock_.get();
  const int connected = connected_.load();
  dispatcherLock_.release();
  return connected;
}

// With 0 only the current pass ends and run connects again; any other value also ends the thread's
// work. The notify cuts short the waits in connectLoop, startReceiver and mainLoop.
void ZBN_Qmgr_Dispatcher::termDispatcher(int terminate) {
  dispatcherLock_.get();
  quiesce_.store(1);
  if (terminate != 0) terminate_.store(1);
  dispatcherLock_.release();
  notify();
}

void ZBN_Qmgr_Dispatcher::retainBrokerResources(int retain) {
  dispatcherLock_.get();
  retain_.store(retain);
  dispatcherLock_.release();
  // Wakes mainLoop, so that a change to 0 closes the idle broker queues now and not after the next
  // request.
  notify();
}

void ZBN_Qmgr_Dispatcher::addOpenQueue(ZBN_Qmgr_OpenQueue* queue) {
  dispatcherLock_.get();
  openQueues_.push_back(queue);
  dispatcherLock_.release();
}

void ZBN_Qmgr_Dispatcher::removeOpenQueue(ZBN_Qmgr_OpenQueue* queue) {
  dispatcherLock_.get();
  // Does nothing for a queue that is not listed, which quiesce relies on when it calls this after
  // a close has already removed the queue.
  openQueues_.erase(std::remove(openQueues_.begin(), openQueues_.end(), queue), openQueues_.end());
  dispatcherLock_.release();
}

void ZBN_Qmgr_Dispatcher::run() {
  // A stop for good cuts a child exchange short, a connect in connectLoop too.
  connection_ = new (std::nothrow) ZBN_Qmgr_Connection(qmgrName_, &terminate_);
  if (connection_ == nullptr && pExcHndlr != nullptr)
    pExcHndlr->terminateOnNew("ZBN_Qmgr_Dispatcher__ZBN_Qmgr_Connection");
  // quiesce clears quiesce_ but leaves terminate_ set, which is what tells a finished pass from a
  // final stop. With no connection object the loop is skipped and the pending requests are given
  // up.
  while (connection_ != nullptr && terminate_.load() == 0 && !agentShuttingDown() && status_ == 0) {
    connectLoop();
    // The flag is tested again before each step because a stop can arrive during the one before.
    // mainLoop and quiesce run regardless, so a half-built pass is undone in the same way as a
    // full one.
    if (quiesce_.load() == 0)
      adminQueue_ = makeBrokerQueue(kAdminQueue, "ZBN_Qmgr_Dispatcher__ZBN_Qmgr_OpenQueue__CommandQ", "zbnaqdsp.005");
    if (quiesce_.load() == 0)
      controlQueue_ =
          makeBrokerQueue(kControlQueue, "ZBN_Qmgr_Dispatcher__ZBN_Qmgr_OpenQueue__SubscriptionQ", "zbnaqdsp.006");
    if (RAS1_Sync(&kTrace) & RAS1_FLOW)
      RAS1_Printf(&kTrace, __LINE__, "Qmgr dispatcher connected and queues may be open for %s\n", qmgrName_);
    if (quiesce_.load() == 0) startReceiver();
    mainLoop();
    quiesce();
  }
  // Ended for good: what was accepted and not sent is answered, not dropped.
  giveUpPending();
  if (connection_ != nullptr) {
    connection_->shutdownConnection();
    delete connection_;
    connection_ = nullptr;
  }
  // Cleared only once the connection is gone, because the connection was given the address of this
  // flag.
  terminate_.store(0);
}

void ZBN_Qmgr_Dispatcher::connectLoop() {
  while (quiesce_.load() == 0 && connected_.load() == 0) {
    // connect runs without the lock, so a slow attempt does not block addRequest or
    // termDispatcher; only the flag change is locked.
    if (connection_->connect() != 0) {
      dispatcherLock_.get();
      connected_.store(1);
      dispatcherLock_.release();
    } else {
      logMessage("zbnaqdsp.004", 1, 37, "si", qmgrName_, connection_->getLastRC());
      // A notify ends the wait early, and the loop condition then sees a stop without the full 60
      // seconds passing.
      waitForNotify(kConnectRetrySeconds, 0);
    }
  }
}

ZBN_Qmgr_OpenQueue* ZBN_Qmgr_Dispatcher::makeBrokerQueue(const char* name, const char* tag, const char* notOpenKey) {
  auto* queue = new (std::nothrow) ZBN_Qmgr_OpenQueue(this, name, nullptr, kBrokerQueueOptions, 0);
  if (queue == nullptr) {
    if (pExcHndlr != nullptr) pExcHndlr->terminateOnNew(tag);
    dispatcherLock_.get();
    // Ends the pass at once, since without the object no put to this queue could succeed;
    // addRequest refuses from here on.
    quiesce_.store(1);
    dispatcherLock_.release();
    return nullptr;
  }
  // A queue that could not be opened is still returned, because putCommand and putSubscription try
  // to open it again for each request.
  if (queue->isOpen() == 0) logMessage(notOpenKey, 1, 38, "ssi", name, qmgrName_, queue->getLastRC());
  return queue;
}

// Holds back the sending until the receiver reads the reply queue, because registerAndPut gives up
// a command unsent while no pass is reading. The wait is sliced and the condition tested again, so
// a notify meant for something else does no harm.
void ZBN_Qmgr_Dispatcher::startReceiver() {
  trace("Qmgr dispatcher starting receiver\n");
  receiver_->startPass();
  while (quiesce_.load() == 0 && receiver_->isReceiving() == 0) {
    trace("Qmgr dispatcher waiting for receiver-initialized notify\n");
    waitForNotify(kReceiverWaitSlice, 0);
  }
}

void ZBN_Qmgr_Dispatcher::mainLoop() {
  VXPMO options = VXPMO_DEFAULT;
  options.Options = kPutOptions;
  // The name stays valid for the whole pass, even once the receiver has closed its queue.
  const std::string replyQName = receiver_->getActualReplyQName();
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Queue Manager %s using Reply Queue Name %s\n", qmgrName_, replyQName.c_str());
  trace("Qmgr dispatcher going into main processing loop\n");
  while (quiesce_.load() == 0) {
    sendPending(replyQName.c_str(), &options);
    // Closed after the whole batch, so requests sent together share one open; the next put opens
    // the queue again.
    if (retain_.load() == 0) closeBrokerQueues();
    if (quiesce_.load() == 0) {
      trace("Qmgr dispatcher going into wait for notify\n");
      waitForNotify();
    }
  }
  // A stop for good still sends the subscription requests accepted before
  // it: a collector's deregistration is issued just before it ends the
  // dispatcher. After a lost connection everything waits for the next one.
  if (terminate_.load() != 0 && connected_.load() != 0) sendPending(replyQName.c_str(), &options);
}

// The lock covers only the choice and removal of one request, so others can be added while
// sendRequest runs. With a command, a subscription and another command pending after a final stop,
// the subscription is sent and both commands stay for giveUpPending.
void ZBN_Qmgr_Dispatcher::sendPending(const char* replyQName, VXPMO* options) {
  for (;;) {
    dispatcherLock_.get();
    // Once a stop for good has come commands are no longer sent: the
    // receiver ends now and nobody would read their answers (run gives them up).
    auto next = terminate_.load() == 0
                    ? pending_.begin()
                    : std::find_if(pending_.begin(), pending_.end(),
                                   [](ZBN_Qmgr_Request* r) { return r->getRequestType() == 1; });
    ZBN_Qmgr_Request* request = next != pending_.end() ? *next : nullptr;
    if (request != nullptr) pending_.erase(next);
    dispatcherLock_.release();
    if (request == nullptr) return;
    trace("Outstanding requests to process\n");
    sendRequest(request, replyQName, options);
  }
}

void ZBN_Qmgr_Dispatcher::giveUpPending() {
  dispatcherLock_.get();
  std::deque<ZBN_Qmgr_Request*> left;
  // The list is emptied under the lock but giveUp runs without it, so that code reached from there
  // can call addRequest.
  left.swap(pending_);
  dispatcherLock_.release();
  for (ZBN_Qmgr_Request* request : left) receiver_->giveUp(request);
}

// Only the handles are closed; the objects stay, ready to be opened again.
void ZBN_Qmgr_Dispatcher::closeBrokerQueues() {
  for (ZBN_Qmgr_OpenQueue* queue : {adminQueue_, controlQueue_})
    if (queue != nullptr && queue->isOpen() != 0) queue->close();
}

// Undoes a pass in a fixed order: the receiver is told to end, the broker queues go, the
// receiver's thread is awaited, leftover queues are closed, and only then is the connection
// dropped. The flags are reset last, so requests are refused throughout.
void ZBN_Qmgr_Dispatcher::quiesce() {
  trace("Qmgr dispatcher quiesce is true\n");
  // The name and the receiving state are read before termReceiver, while they still describe the
  // running pass.
  const std::string replyQName = receiver_->getActualReplyQName();
  const bool receiving = receiver_->isReceiving() != 0;
  receiver_->termReceiver();
  // A stop for good does not wait out the receiver's get; when the queue
  // manager is going away, the get ends by itself with it.
  if (terminate_.load() != 0 && receiving && connected_.load() != 0) wakeReceiver(replyQName.c_str());
  trace("Qmgr dispatcher cleaning up\n");
  closeBrokerQueues();
  delete adminQueue_;
  adminQueue_ = nullptr;
  delete controlQueue_;
  controlQueue_ = nullptr;
  // Waited for before the loop below, so no queue is closed while the receiver may still be using
  // it.
  receiver_->waitForThreadToFinish();
  for (;;) {
    dispatcherLock_.get();
    ZBN_Qmgr_OpenQueue* queue = openQueues_.empty() ? nullptr : openQueues_.front();
    // Released before the close, which itself leads to removeOpenQueue and so needs the lock.
    dispatcherLock_.release();
    if (queue == nullptr) break;
    // A close removes the queue from the list; one that cannot say so is taken off here.
    queue->close();
    removeOpenQueue(queue);
  }
  if (connected_.load() != 0 && connection_->disconnect() == 0)
    logMessage("zbnaqdsp.013", 0, 48, "si", qmgrName_, connection_->getLastRC());
  dispatcherLock_.get();
  // Both change in one locked step: with quiesce_ cleared first and connected_ still 1, addRequest
  // would accept a request for a connection already gone.
  connected_.store(0);
  quiesce_.store(0);
  dispatcherLock_.release();
  trace("Qmgr dispatcher quiesce processing complete\n");
}

// Puts a message on the reply queue so that a waiting get returns. It is a best effort: if the
// message, the queue object or the open fails, nothing is sent and quiesce goes on to wait for the
// receiver.
void ZBN_Qmgr_Dispatcher::wakeReceiver(const char* replyQName) {
  ZBN_VX_Message* message = ZBN_Qmgr_Receiver::newWakeMessage();
  if (message == nullptr) return;
  auto* queue = new (std::nothrow) ZBN_Qmgr_OpenQueue(this, replyQName, nullptr, kBrokerQueueOptions, 0);
  if (queue != nullptr && queue->isOpen() != 0) {
    VXPMO options = VXPMO_DEFAULT;
    options.Options = kPutOptions;
    queue->put(message, &options);
    queue->close();
  }
  delete queue;
  delete message;
}

// Completes the message for its type and puts it from inside registerAndPut. Type 2 is a command
// for the administration queue and type 1 a subscription for the control queue; another type is
// not put.
void ZBN_Qmgr_Dispatcher::sendRequest(ZBN_Qmgr_Request* request, const char* replyQName, VXPMO* options) {
  ZBN_VX_Message* message = request->getRequest();
  message->setReplyToQueueName(replyQName);
  request->setMessageIdBeforePut();
  message->setMessageType(VXMT_REQUEST);
  if (request->getRequestType() == 2) {
    message->setCorrelationId(nullptr);
    // The format is padded with blanks to eight characters, as is the one below.
    message->setFormat("xml     ");
    message->setCharacterSet(kUtf8);
    receiver_->registerAndPut(request, [&] { return putCommand(request, options); });
  } else if (request->getRequestType() == 1) {
    message->setFormat("VXHRF2  ");
    message->setReport(kPassCorrelId);
    // Replaces the request type set above, since a deregistration is not kept waiting for an
    // answer.
    if (static_cast<ZBN_Qmgr_Subscription*>(request)->isDeregister() != 0) message->setMessageType(VXMT_DATAGRAM);
    receiver_->registerAndPut(request, [&] { return putSubscription(request, options); });
  }
}

// Both run with receiverLock held (registerAndPut): the request is not touched
// by the receiver until they return.
int ZBN_Qmgr_Dispatcher::putCommand(ZBN_Qmgr_Request* request, VXPMO* options) {
  auto* command = static_cast<ZBN_Qmgr_VXSICommand*>(request);
  ZBN_VX_Message* message = request->getRequest();
  int put = 0;
  int32_t rc = kNoConnectionObject;
  if (adminQueue_ != nullptr) {
    // put1 does not need the queue to be open, so this path skips the open that the ordinary put
    // may need first.
    if (command->useAlternateUserId() != 0) {
      put = adminQueue_->put1(message, options);
    } else if (adminQueue_->isOpen() != 0 || adminQueue_->open() != 0) {
      put = adminQueue_->put(message, options);
    } else {
      logMessage("zbnaqdsp.007", 1, 38, "ssi", kAdminQueue, qmgrName_, adminQueue_->getLastRC());
    }
    // Read after whichever step ran last, so a failed open leaves its reason here too and is
    // logged both as an open and as a put failure.
    rc = adminQueue_->getLastRC();
  }
  if (put != 0) request->setMessageIdAfterPut();
  request->setLastPutRC(rc);
  if (put == 0) {
    const bool error = adminQueue_ == nullptr || adminQueue_->isErrorRC() != 0;
    logMessage(error ? "zbnaqdsp.008" : "zbnaqdsp.009", error ? 1 : 0, 39, "ssi", kAdminQueue, qmgrName_, rc);
  }
  return put;
}

// Works like putCommand but without the alternate user path, and it does not update the message id
// after the put.
int ZBN_Qmgr_Dispatcher::putSubscription(ZBN_Qmgr_Request* request, VXPMO* options) {
  ZBN_VX_Message* message = request->getRequest();
  int put = 0;
  int32_t rc = kNoConnectionObject;
  if (controlQueue_ != nullptr) {
    if (controlQueue_->isOpen() != 0 || controlQueue_->open() != 0) {
      put = controlQueue_->put(message, options);
    } else {
      logMessage("zbnaqdsp.010", 1, 38, "ssi", kControlQueue, qmgrName_, controlQueue_->getLastRC());
    }
    rc = controlQueue_->getLastRC();
  }
  // Stored on success as well as on failure, so the request carries the outcome of its latest put.
  request->setLastPutRC(rc);
  if (put == 0) {
    const bool error = controlQueue_ == nullptr || controlQueue_->isErrorRC() != 0;
    logMessage(error ? "zbnaqdsp.011" : "zbnaqdsp.012", error ? 1 : 0, 39, "ssi", kControlQueue, qmgrName_, rc);
  }
  return put;
}

}  // namespace zbn
