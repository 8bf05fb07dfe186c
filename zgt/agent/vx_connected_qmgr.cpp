/*
 * Runs a direct queue manager connection on a thread of its own, which connects, opens the reply
 * and command queues, and then alternates between a work list and the reply queue. Other threads
 * add puts, opens and closes to that list, and the thread carries them out and hands replies to
 * the reply handler. A creator calls initialize, waits for initialization and then reads the
 * return code. The connection's lock covers the interface and queues, while a separate mutex
 * covers the list. Once the connection ends, the list is closed and its remaining items are
 * answered with the end reason.
 */
#include "zgt/agent/vx_connected_qmgr.h"

#include <cstring>
#include <memory>
#include <vector>

#include "agf/bss1.h"
#include "clock/clock.h"
#include "vx/vxpcf.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/pcf_message.h"
#include "zgt/agent/vx_exceptions.h"
#include "zgt/agent/vx_interface.h"
#include "zgt/agent/vx_object_descriptor.h"
#include "zgt/agent/vx_open_queue.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_reply_handler.h"
#include "zgt/agent/vx_resource_request.h"
#include "zgt/agent/vx_submit_request.h"
#include "zgt/framework/attribute.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/protected_region.h"
#include "zgt/framework/recoverable_thread.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZGTCAGDC";
constexpr const char* kDefaultReplyPrefix = "ZGT.AGF.V601.QUEUE";
constexpr const char* kSystemReplyModel = "SYSTEM.VXSC.REPLY.QUEUE";
constexpr const char* kCommandQueue = "SYSTEM.ADMIN.COMMAND.QUEUE";
constexpr VXLONG kReplyOpenOptions = VXOO_INPUT_EXCLUSIVE;                                // 4
constexpr VXLONG kCommandOpenOptions = VXOO_OUTPUT | VXOO_INQUIRE | VXOO_SET_IDENTITY_CONTEXT;  // 1072
constexpr VXLONG kRemoteOpenOptions = VXOO_OUTPUT | VXOO_SET_IDENTITY_CONTEXT;            // 1040
// No wait option is among these, so the connection thread does its waiting in pauseOneCycle, where
// a shutdown request can wake it, and not inside a get.
constexpr VXLONG kGetOptions = VXGMO_NO_SYNCPOINT | VXGMO_FAIL_IF_QUIESCING | VXGMO_CONVERT;  // 24580
constexpr VXLONG kExpiry = 10000;  // tenths of a second
constexpr int kReplyBufferSize = 1024;
constexpr int kPolledReplies = 10;
constexpr short kReplyPrefixKey = 3809, kDynamicQueuesKey = 3808, kAuthorizationKey = 3807;
constexpr int kNewQueueManagerScriptLevel = 500;

// Gives 1 only for an attribute that is present, valid and equal to 1. An absent attribute, an
// invalid value and a number such as 2 all give 0.
int attributeIsOne(const CMAttributeSet& attributes, short key) {
  const CMAttribute* attribute = attributes.findAttrKey(key, 1);
  if (attribute == nullptr) return 0;
  int valid = 0;
  // The call fills valid, so it has to stand to the left of the && that reads it.
  return attribute->getValue(valid, 0) == 1 && valid != 0 ? 1 : 0;
}

// The capability level of the platforms 3 and 993 (and 11 and 996 from 500 on).
int unixLevel(long level, long sublevel) {
  if (level >= 700) return 0x3326;
  if (level >= 600) return 0x1326;
  // Levels are tested from the highest down and the first match wins, so 535 lands here. Sublevel
  // 1 adds the bit 0x0800, giving 0x0B26 instead of 0x0326; at other levels the sublevel plays no
  // part.
  if (level >= 530) return sublevel >= 1 ? 0x0B26 : 0x0326;
  if (level >= 520) return 0x0126;
  if (level >= 510) return 0x0026;
  if (level >= 500) return 0x0006;
  return 0;
}

// The connection whose thread this is (set for the thread's whole run).
thread_local CMDirectConnectedQmgr* runningConnection = nullptr;

// Holds a connection's own lock exclusively for a scope.
class ConnectionLock {
 public:
  // The connection thread takes this lock again while it already holds it: processNewRequests
  // holds it when a failed put leads to setQuiesceDetected and from there to performDisconnect,
  // and both lock again. The code therefore depends on a lock that admits its present holder.
  explicit ConnectionLock(CMSerializedObject& object) : hold_(object, LockExclusive) {}

 private:
  CMSerializedObjectHold hold_;
};

}  // namespace

// ---- CMConnectedQmgr --------------------------------------------------------------------------

CMConnectedQmgr::CMConnectedQmgr(const CMAttributeSet&) {}

// For a new connection an absent attribute means off. reviseConnectAttributes differs in this
// point: it leaves the switch alone when the attribute is absent.
void CMConnectedQmgr::saveConnectAttributes(const CMAttributeSet& attributes) {
  dynamicQueues_ = attributeIsOne(attributes, kDynamicQueuesKey);
}

void CMConnectedQmgr::reviseConnectAttributes(const CMAttributeSet& attributes) {
  if (attributes.findAttrKey(kDynamicQueuesKey, 1) != nullptr)
    dynamicQueues_ = attributeIsOne(attributes, kDynamicQueuesKey);
}

// Returns the key itself, so a caller can both test it and name it. 3807 is looked at before 3808,
// and 0 means that neither is present with an unreadable value.
int CMConnectedQmgr::connectSwitchUnreadable(const CMAttributeSet& attributes) {
  for (const short key : {kAuthorizationKey, kDynamicQueuesKey}) {
    const CMAttribute* attribute = attributes.findAttrKey(key, 1);
    if (attribute != nullptr && attribute->integerUnreadable(0)) return key;
  }
  return 0;
}

// Turns platform and command level into a mask of capability bits, testing levels from the highest
// down. A platform not listed gives 0, and so does a level below the lowest step, except on
// platform 1.
int CMConnectedQmgr::getVersionLevel(long platform, long level, long sublevel) {
  ZGT_TRACE_FUNCTION(kUnit, "CMConnectedQmgr::getVersionLevel", ZDW_TRACE_PUBLIC);
  int capability = 0;
  switch (platform) {
    case 1:
      // Level 530 is matched exactly and 531 starts the next step, so 530 gives 0x02A3 and 531
      // gives 0x06A3. Levels 114 to 119 give 0, yet anything lower gives 0x0008, so a smaller
      // level does not always mean fewer bits.
      if (level >= 700) capability = 0x36A3;
      else if (level >= 600) capability = 0x16A3;
      else if (level >= 531) capability = 0x06A3;
      else if (level == 530) capability = 0x02A3;
      else if (level >= 220) capability = 0x00A3;
      else if (level >= 210) capability = 0x0023;
      else if (level >= 120) capability = 0x0003;
      else if (level >= 114) capability = 0;
      else capability = 0x0008;
      break;
    case 2: capability = level >= 510 ? 0x0026 : level >= 500 ? 0x0006 : 0; break;
    case 3:
    case 993: capability = unixLevel(level, sublevel); break;
    case 4:
      if (level >= 700) capability = 0x3326;
      else if (level >= 600) capability = 0x1326;
      else if (level >= 530) capability = 0x0326;
      else if (level >= 520) capability = 0x0126;
      else if (level >= 510) capability = 0x0026;
      else if (level >= 420) capability = 0x0006;
      break;
    case 11:
    case 996:
      // From 500 on these platforms share the table of platforms 3 and 993. From 110 to 499 they
      // have a bit of their own, and below 110 they keep 0.
      if (level >= 500) capability = unixLevel(level, sublevel);
      else if (level >= 110) capability = 0x0010;
      break;
    default: break;
  }
  ZGT_TRACE_LINE("Queue Manager: Platform = %ld, Command level=%ld, Sublevel=%ld", platform, level, sublevel);
  ZGT_TRACE_LINE("Capabilities Version = 0x'%X'", static_cast<unsigned>(capability));
  return ZGT_TRACE_RESULT(capability);
}

// ---- CMDirectConnectedQmgr: life ----------------------------------------------------------------

CMDirectConnectedQmgr::CMDirectConnectedQmgr(const RWCString& name, int versionNumber,
                                             const CMAttributeSet& connectAttributes, int newQueueManager,
                                             CMVXReplyHandler* replies)
    : CMDirectConnectedCfgSys(name, versionNumber),
      CMConnectedQmgr(connectAttributes),
      replies_(replies),
      newQueueManager_(newQueueManager),
      capability_(versionNumber) {
  if (const CMAttribute* prefix = connectAttributes.findAttrKey(kReplyPrefixKey, 1)) prefix->getValue(replyQueuePrefix_, 0);
  // The interface and both queues are created here but not yet connected or opened. That happens
  // in performConnect on the connection's thread, so a connection deleted before initialize still
  // has these three to free.
  interface_ = new VXInterface;
  commandQueue_ = new VXOpenQueue;
  replyQueue_ = new VXOpenQueue;
  pcfSupported_ = 1;  // a direct connection always sends PCF commands
}

// The order matters. The thread must end first, because it uses the interface, the queues and the
// list. Then the list is closed and emptied, and the disconnect comes last, since answering the
// items may have added queues to unservedQueues_ that it deletes.
CMDirectConnectedQmgr::~CMDirectConnectedQmgr() {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr destructor", ZDW_TRACE_PUBLIC);
  endConnectionThread();
  // The thread has disconnected: what is still listed is answered, not carried out.
  std::list<CMAgentVXSubmitRequest*> left;
  {
    // The items are moved out under the mutex and answered after it is released, because failItem
    // locks the same mutex for an item that owns its queue.
    std::lock_guard<std::mutex> hold(listMutex_);
    workListClosed_ = 1;
    left.swap(workList_);
  }
  const int reason = endedWith();
  for (CMAgentVXSubmitRequest* item : left) {
    failItem(item, reason);
    delete item;
  }
  performDisconnect();  // when the thread never ran
}

bool CMDirectConnectedQmgr::isEqual(const RWCollectable* other) const {
  // Two direct connections are compared by their own operator. Any other object, null included, is
  // left to the base class.
  if (other != nullptr && other->isA() == CMDirectConnectedQmgrID)
    return (*this == *static_cast<const CMDirectConnectedQmgr*>(other)) != 0;
  return CMDirectConnectedCfgSys::isEqual(other);
}

void CMDirectConnectedQmgr::initialize() {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::initialize", ZDW_TRACE_PUBLIC);
  thread_ = new CMRecoverableThread(QmgrConnectionThread, this, 0);
  // A nonzero result means the thread was started, and from then on it reports completion itself.
  if (thread_->start(nullptr) != 0) return;
  // No thread: the connection fails at once, so its creator does not wait.
  returnCode_ = 501;
  reasonCode_ = VXRC_RESOURCE_PROBLEM;
  delete thread_;
  thread_ = nullptr;
  setInitializationComplete();
}

void CMDirectConnectedQmgr::requestThreadEnd() {
  {
    // The flag is set under the mutex that the pause waits with. Set without it, the change could
    // fall between the pause's check and its sleep, and the notification would be lost for that
    // cycle.
    std::lock_guard<std::mutex> hold(pauseMutex_);
    shutdownRequested_ = 1;
  }
  pauseCondition_.notify_all();
}

void CMDirectConnectedQmgr::endConnectionThread() {
  // Two callers may arrive together: the second waits here until the first has finished and then
  // finds thread_ null. The call waits for the connection thread, so that thread must not make it
  // itself.
  std::lock_guard<std::mutex> ending(endMutex_);
  if (thread_ == nullptr) return;
  requestThreadEnd();
  thread_->waitForThreadToFinish();
  delete thread_;
  thread_ = nullptr;
}

void CMDirectConnectedQmgr::pauseOneCycle() {
  std::unique_lock<std::mutex> hold(pauseMutex_);
  // Sleeps for up to a second. The condition is checked again on each wake-up, so a wake-up
  // without a shutdown request does not cut the pause short, while a request made before the call
  // ends it at once.
  pauseCondition_.wait_until(hold, agf::deadlineAfterSeconds(1), [this] { return shutdownRequested_ != 0; });
}

void CMDirectConnectedQmgr::waitForInitializationToFinish() {
  lock(LockExclusive, LockWait);
  // The flag decides, not the wake-up alone, so a caller that comes after completion returns
  // without waiting. The lock is given up before the wait because setInitializationComplete needs
  // it to set the flag.
  while (initializationComplete_ == 0) {
    release(LockExclusive);
    initialized_.wait();
    lock(LockExclusive, LockWait);
  }
  release(LockExclusive);
}

void CMDirectConnectedQmgr::setInitializationComplete() {
  ConnectionLock hold(*this);
  // The flag is set before the post, so a woken waiter finds it set. A normal thread run comes
  // here twice, once after connecting and once when the thread function returns.
  initializationComplete_ = 1;
  initialized_.post();
}

void CMDirectConnectedQmgr::saveConnectAttributes(const CMAttributeSet& attributes) {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::saveConnectAttributes", ZDW_TRACE_PUBLIC);
  CMConnectedQmgr::saveConnectAttributes(attributes);
  // An absent attribute turns authorization off here, while reviseConnectAttributes returns early
  // in that case and keeps the current setting.
  supportsAuthorization_ = attributeIsOne(attributes, kAuthorizationKey);
  if (supportsAuthorization_ != 0)
    ZGT_TRACE_LINE("Queue Manager %s is processing authorization attributes", getName().data());
}

void CMDirectConnectedQmgr::reviseConnectAttributes(const CMAttributeSet& attributes) {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::reviseConnectAttributes", ZDW_TRACE_PUBLIC);
  CMConnectedQmgr::reviseConnectAttributes(attributes);
  if (attributes.findAttrKey(kAuthorizationKey, 1) == nullptr) return;
  supportsAuthorization_ = attributeIsOne(attributes, kAuthorizationKey);
  ZGT_TRACE_LINE("Queue Manager %s is %s authorization attributes", getName().data(),
                 supportsAuthorization_ != 0 ? "processing" : "no longer processing");
}

// ---- Work list ----------------------------------------------------------------------------------

void CMDirectConnectedQmgr::submitRequest(VXMessage* message, CMAgentVXResourceRequest* request) {
  addRequest(new CMAgentVXSubmitPutRequest(message, commandQueue_, request, nullptr));
}

void CMDirectConnectedQmgr::submitOpenRequest(VXOpenQueue* queue, const RWCString& queueName,
                                              const RWCString& qmgrName, std::shared_ptr<CMAgentRequest> request,
                                              int open) {
  addRequest(new CMAgentVXSubmitOpenCloseRequest(queue, queueName, qmgrName, std::move(request), open));
}

void CMDirectConnectedQmgr::submitCloseAndDelete(VXOpenQueue* queue) {
  auto* item = new CMAgentVXSubmitOpenCloseRequest(queue, RWCString(), RWCString(), nullptr, 0);
  // Makes the item the owner of the queue. openCloseItem then deletes the queue after closing it,
  // and if the item is failed instead, the queue waits in unservedQueues_ for the disconnect.
  item->takeQueue();
  addRequest(item);
}

void CMDirectConnectedQmgr::addRequest(CMAgentVXSubmitRequest* item) {
  {
    std::lock_guard<std::mutex> hold(listMutex_);
    if (workListClosed_ == 0) {
      workList_.push_back(item);
      return;
    }
  }
  // The list is closed, so the item is answered on the caller's own thread before this method
  // returns. The mutex has been released by now, which failItem requires.
  failItem(item, endedWith());
  delete item;
}

// Finds the item just as long as it is still listed. False means the thread has already taken it
// or none was listed, so a caller must not count on the request staying unanswered. At most one
// item is removed, and a withdrawn request is not completed here.
bool CMDirectConnectedQmgr::withdrawOpenRequest(const CMAgentRequest* request) {
  CMAgentVXSubmitRequest* withdrawn = nullptr;
  {
    std::lock_guard<std::mutex> hold(listMutex_);
    for (auto next = workList_.begin(); next != workList_.end(); ++next) {
      if ((*next)->getRequestType() != CMAgentVXSubmitRequest::OpenCloseRequest ||
          static_cast<CMAgentVXSubmitOpenCloseRequest*>(*next)->getRequest() != request)
        continue;
      withdrawn = *next;
      workList_.erase(next);
      break;
    }
  }
  delete withdrawn;
  return withdrawn != nullptr;
}

// Until a put or a get has recorded why the connection ended, the answer is the general reason for
// a broken connection. A shutdown asked for by the agent is therefore reported that way.
int CMDirectConnectedQmgr::endedWith() const {
  return endReason_ != 0 ? endReason_.load() : static_cast<int>(VXRC_CONNECTION_BROKEN);
}

// These reasons end the whole connection. Other failures affect just the one operation, and the
// thread goes on.
bool CMDirectConnectedQmgr::endsConnection(int reason) {
  return reason == VXRC_CONNECTION_BROKEN || reason == VXRC_Q_MGR_QUIESCING || reason == VXRC_HCONN_ERROR;
}

// Answers an item without carrying it out, and the caller still has to delete it. It must be
// called without listMutex_, which is locked below. A put gets completion code 2 with the reason,
// and an item without a request is answered to nobody.
void CMDirectConnectedQmgr::failItem(CMAgentVXSubmitRequest* item, int reason) {
  if (item->getRequestType() == CMAgentVXSubmitRequest::PutRequest) {
    if (CMAgentVXResourceRequest* request = static_cast<CMAgentVXSubmitPutRequest*>(item)->getResourceRequest())
      request->processVXReply(nullptr, 2, reason);
  } else if (item->getRequestType() == CMAgentVXSubmitRequest::OpenCloseRequest) {
    auto* openClose = static_cast<CMAgentVXSubmitOpenCloseRequest*>(item);
    if (CMAgentRequest* request = openClose->getRequest()) request->completeWith(reason, 0);
    // The interface may still list the queue until the disconnect closes it.
    if (openClose->ownsQueue() != 0) {
      std::lock_guard<std::mutex> hold(listMutex_);
      unservedQueues_.push_back(openClose->getQueue());
    }
  }
}

void CMDirectConnectedQmgr::putItem(CMAgentVXSubmitRequest* base, const char* replyQueueName) {
  ZGT_TRACE_FUNCTION(kUnit, "ZGTCAGDC::ProcessNewRequests", ZDW_TRACE_PUBLIC);
  auto* item = static_cast<CMAgentVXSubmitPutRequest*>(base);
  VXMessage* message = item->getMessage();
  CMAgentVXResourceRequest* request = item->getResourceRequest();
  if (message == nullptr || item->getQueue() == nullptr) return;
  message->SetReplyToQ(replyQueueName);
  message->SetMsgType(VXMT_REQUEST);
  message->SetExpiry(kExpiry);
  // A message for a queue manager behind this one follows that one's PCF support, not this
  // connection's, and the choice sets the message format below.
  const int pcfSupported = item->isForRemote() ? item->remotePCFSupported() : isPCFSupported();
  auto* pcf = dynamic_cast<PCFMessage*>(message);
  if (pcfSupported != 0) {
    if (pcf != nullptr && pcf->LengthOK()) {
      pcf->SetType(VXCFT_COMMAND);
      pcf->SetControl(VXCFC_LAST);
      pcf->SetSeqNumber(1);
    }
    message->SetFormat(VXFMT_ADMIN);
  } else {
    message->SetFormat(VXFMT_STRING);
    message->SetPersistence(VXPER_NOT_PERSISTENT);
  }
  RWCString userId;
  if (item->isForRemote()) {
    // A command for a remote queue manager goes out under a configured user, vxm by default, and
    // not under the user of the request.
    userId = BSS1_GetEnv("ZGT_REMOTE_CONFIG_USER_NAME", "vxm");
    ZGT_TRACE_LINE("The Remote Config User ID got from ZGTENV is %s", userId.data());
  } else if (request != nullptr) {
    userId = request->getUserId();
    if (!userId.isNull())
      ZGT_TRACE_LINE("ZGTCAGDC::ProcessNewRequests UserIdInput=%s UserIdForVXPMO=%s", request->getUserId().data(),
                     userId.data());
  }
  VXLONG options = VXPMO_NO_SYNCPOINT;
  // The identity option and the user identifier belong together: with an empty user id neither is
  // set, and the put carries no identity of its own.
  if (!userId.isNull()) {
    options |= VXPMO_SET_IDENTITY_CONTEXT;
    message->SetUserIdentifier(userId.data());
  }
  VXPutMessageOptions pmo(options, 0);
  int result = 0;
  {
    // The request's lock, which its completion takes too, from the check to
    // the put's end: a request answered meanwhile (706 when its connection is
    // forgotten) has nothing put for it, and a completion that comes during
    // the put waits for it, so its answer never precedes a command that goes
    // out. The failure below is answered without it (it takes the set's).
    std::unique_ptr<CMSerializedObjectHold> requestHold;
    // This lock is taken while the thread already holds the connection's lock. Code that holds a
    // request's lock and then waits for the connection's would reverse the order and could
    // deadlock.
    if (request != nullptr) requestHold = std::make_unique<CMSerializedObjectHold>(*request, LockExclusive);
    if (request != nullptr && request->isDone() != 0) {
      ZGT_TRACE_LINE("The command of a request answered with %d before its put is not put", request->getReturnCode());
      return;
    }
    result = item->getQueue()->UseAlternateUserId(userId.data());
    if (result == 0) result = interface_->VXPutQueue(*item->getQueue(), pmo, *message);
    if (result == 0) {
      // The id is stored under the same hold as the put, so nobody who takes the request's lock
      // sees a command that is out but has no id yet.
      if (request != nullptr) request->setMessageId(message->MsgId());
      return;
    }
  }
  if (endsConnection(result)) {
    // The reason is stored before the disconnect, so the items still to be drained are answered
    // with it through endedWith. After setQuiesceDetected the interface and the command queue are
    // gone, and what follows uses just the request.
    endReason_ = result;
    setQuiesceDetected();
  }
  if (request != nullptr) request->processVXReply(nullptr, 2, result);
}

void CMDirectConnectedQmgr::openCloseItem(CMAgentVXSubmitRequest* base) {
  auto* item = static_cast<CMAgentVXSubmitOpenCloseRequest*>(base);
  VXOpenQueue* queue = item->getQueue();
  int result = 0;
  if (queue != nullptr && item->isOpenRequested() != 0) {
    const RWCString queueName = item->getQueueName(), qmgrName = item->getQmgrName();
    // An open that fails is logged and its reason passed to the request below. The connection goes
    // on, since the failure concerns just this one remote queue.
    result = queue->VXOpenQ(interface_, queueName.data(), kRemoteOpenOptions, nullptr, qmgrName.data());
    if (result != 0 && Logger != nullptr) {
      const RWCString where = queueName + " at " + qmgrName;
      Logger->LogMessage(5, result, getName().data(), where.data(), " ");
    }
  } else if (queue != nullptr) {
    interface_->VXCloseQueue(*queue, VXCO_NONE);  // the result is not kept
    if (item->ownsQueue() != 0) delete queue;
  }
  // Reached after an open as well as after a close. A close reports 0 here whatever the interface
  // returned.
  if (CMAgentRequest* request = item->getRequest()) request->completeWith(result, 0);
}

void CMDirectConnectedQmgr::processNewRequests() {
  // The buffer starts out empty because getReplyQueueName leaves it alone when no reply queue is
  // open. That is the case in the last drain after a disconnect, where the items are answered and
  // not put.
  char replyQueueName[VX_Q_NAME_LENGTH + 1] = {};
  getReplyQueueName(replyQueueName, sizeof replyQueueName);
  replyQueueName[VX_Q_NAME_LENGTH] = '\0';
  // Deleted once the connection's lock is let go: a put item then drops its
  // hold of a set, which takes the application's lock.
  std::vector<std::unique_ptr<CMAgentVXSubmitRequest>> done;
  // Declared after the vector on purpose: locals are destroyed in reverse order, so the lock is
  // released before the items are deleted. Exchanging the two declarations would delete them under
  // the lock.
  ConnectionLock hold(*this);
  // The list is read anew for each item, so one added during the drain is served in the same pass.
  // Its mutex is held just for the removal, which lets other threads add items while a put is
  // running.
  while (CMAgentVXSubmitRequest* next = nextItem()) {
    done.emplace_back(next);
    CMAgentVXSubmitRequest* item = next;
    // Once the queue manager was seen ending, queues and connection are gone:
    // what is left of the drain is answered without them; once the thread is
    // asked to end (the agent stops), nothing more is carried out.
    if (quiescing_ != 0 || shutdownRequested_ != 0 || interface_ == nullptr) {
      failItem(item, endedWith());
      continue;
    }
    try {
      switch (item->getRequestType()) {
        case CMAgentVXSubmitRequest::PutRequest: putItem(item, replyQueueName); break;
        case CMAgentVXSubmitRequest::OpenCloseRequest: openCloseItem(item); break;
        default: break;
      }
    } catch (...) {
      // A raise ends the thread (its region absorbs it): the item it took is
      // answered first, as its last drain answers those still listed.
      failItem(item, endedWith());
      throw;
    }
  }
}

CMAgentVXSubmitRequest* CMDirectConnectedQmgr::nextItem() {
  std::lock_guard<std::mutex> hold(listMutex_);
  if (workList_.empty()) return nullptr;
  CMAgentVXSubmitRequest* item = workList_.front();
  workList_.pop_front();
  return item;
}

// ---- Connecting and disconnecting ---------------------------------------------------------------

void CMDirectConnectedQmgr::getReplyQueueName(char* buffer, int length) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::getReplyQueueName", ZDW_TRACE_MINOR);
  if (replyQueue_ == nullptr || replyQueue_->GetOpenDescriptorInstance() == nullptr || length <= 0) return;
  replyQueue_->GetOpenDescriptorInstance()->ReturnQueueName(buffer, length);
  if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0) ZGT_TRACE_LINE("Reply Queue Name is %s", buffer);
}

// Gives 0 when the level cannot be read. A queue manager just created then counts as one below 500
// in performConnect, and the capability level becomes 0.
long CMDirectConnectedQmgr::getQueueManagerCmdLevel() {
  if (interface_ == nullptr) return 0;
  const VXLONG selector = VXIA_COMMAND_LEVEL;
  VXLONG level = 0;
  VXException* exception = nullptr;
  interface_->ManagerInquire(1, &selector, 1, &level, 0, nullptr, exception);
  if (exception != nullptr) {
    exception->LogError();
    delete exception;
    return 0;
  }
  return level;
}

long CMDirectConnectedQmgr::getQueueManagerSubLevel(long level) {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::getQueueManagerSubLevel", ZDW_TRACE_PUBLIC);
  // Just level 530 needs the finer distinction. The test is an inquiry of one attribute on the
  // command queue: if it is answered the sublevel is 1, if it is refused 0. The command queue must
  // therefore be open before this is called.
  if (level != VXCMDL_LEVEL_530 || interface_ == nullptr || commandQueue_ == nullptr) return 0;
  const VXLONG selector = VXIA_NPM_CLASS;
  VXLONG value = 0;
  VXException* exception = nullptr;
  interface_->QueueInquire(*commandQueue_, 1, &selector, 1, &value, 0, nullptr, exception);
  long sublevel = 1;
  if (exception != nullptr) {
    ZGT_TRACE_LINE("Command Queue Inquire of NPMCLASS: CC=%d,RC=%d", exception->CompletionCode(),
                   exception->ReasonCode());
    delete exception;
    sublevel = 0;
  }
  ZGT_TRACE_LINE("Version Sublevel=%ld", sublevel);
  return sublevel;
}

void CMDirectConnectedQmgr::determineVersionLevel() {
  // The platform handed on below is 3, so the level goes through unixLevel: 600, for example,
  // gives 0x1326.
  const long level = getQueueManagerCmdLevel();
  const long sublevel = getQueueManagerSubLevel(level);
  // A level given at construction stays.
  if (capability_ == 0) capability_ = getVersionLevel(3, level, sublevel);
}

void CMDirectConnectedQmgr::checkCommandServerStatus() {
  const VXLONG selector = VXIA_OPEN_INPUT_COUNT;
  VXLONG count = 0;
  VXException* exception = nullptr;
  interface_->QueueInquire(*commandQueue_, 1, &selector, 1, &count, 0, nullptr, exception);
  if (exception != nullptr) {
    exception->LogError();
    reasonCode_ = exception->ReasonCode();
    delete exception;
    returnCode_ = 701;
    return;
  }
  // A count of 0 means that nobody has the command queue open for reading, so commands put there
  // would get no answer. This gives return code 702, whereas an inquiry that fails gives 701 with
  // its reason.
  if (count == 0) {
    if (Logger != nullptr) Logger->LogMessage(6, getName().data());
    returnCode_ = 702;
  }
}

// Runs on the connection's thread and stores the outcome in returnCode_ and reasonCode_, which the
// creator reads after waiting: 501 for the connect, 401 for the setup script, 600 for the reply
// queue and 700 for the command queue. It stops at the first of these and leaves the cleanup to
// the thread's final disconnect.
int CMDirectConnectedQmgr::performConnect() {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::performConnect", ZDW_TRACE_PUBLIC);
  const char* name = getName().data();
  int result = interface_->Connect(name);
  if (result != 0) {
    if (Logger != nullptr) Logger->LogMessage(3, result, name);
    returnCode_ = 501;
    reasonCode_ = result;
    return ZGT_TRACE_RESULT(501);
  }
  if (newQueueManager_ != 0) {
    // A queue manager made just now below level 500 lacks the default objects.
    if (getQueueManagerCmdLevel() < kNewQueueManagerScriptLevel && tasks_.runvxsc(name) != 0) {
      returnCode_ = 401;
      reasonCode_ = tasks_.getErrorCode();
      return ZGT_TRACE_RESULT(401);
    }
    // This has to come before checkCommandServerStatus below, which fails the connection with 702
    // when nothing reads the command queue.
    if ((result = tasks_.strvxcsv(name)) != 0) {
      returnCode_ = result;
      reasonCode_ = tasks_.getErrorCode();
      return ZGT_TRACE_RESULT(result);
    }
  }
  if (Logger != nullptr) Logger->LogMessage(4, name);
  // With no prefix given this becomes "ZGT.AGF.V601.QUEUE.*". The text is just a pattern, so the
  // name put into messages is read back from the opened queue by getReplyQueueName.
  const RWCString dynamicName = (replyQueuePrefix_.isNull() ? RWCString(kDefaultReplyPrefix) : replyQueuePrefix_) + ".*";
  const char* configuredModel = replies_ != nullptr ? replies_->getReplyQModel() : nullptr;
  const char* model = configuredModel != nullptr ? configuredModel : kSystemReplyModel;
  result = replyQueue_->VXOpenQ(interface_, dynamicName.data(), kReplyOpenOptions, model);
  // A second attempt is made only when a configured model failed. When the system model was used
  // from the start, trying it again would repeat the same open.
  if (result != 0 && configuredModel != nullptr) {
    ZGT_TRACE_LINE("ZGTRCA031I Failed to open agent reply queue with user specified model queue=%s on queue manager %s",
                   configuredModel, name);
    ZGT_TRACE_LINE("Using system model queue to open agent reply queue");
    {
      ConnectionLock hold(*this);
      delete replyQueue_;
      replyQueue_ = new VXOpenQueue;
    }
    // Also keeps the error log below correct, which names the model tried last.
    model = kSystemReplyModel;
    result = replyQueue_->VXOpenQ(interface_, dynamicName.data(), kReplyOpenOptions, model);
  }
  if (result != 0) {
    returnCode_ = 600;
    reasonCode_ = result;
    if (Logger != nullptr) Logger->LogMessage(5, result, name, dynamicName.data(), model);
    return ZGT_TRACE_RESULT(result);
  }
  result = commandQueue_->VXOpenQ(interface_, kCommandQueue, kCommandOpenOptions);
  if (result != 0) {
    returnCode_ = 700;
    reasonCode_ = result;
    if (Logger != nullptr) Logger->LogMessage(5, result, name, kCommandQueue, " ");
    return ZGT_TRACE_RESULT(result);
  }
  // Needs the command queue opened just above, because the sublevel inquiry is made on it.
  determineVersionLevel();
  // This may set 701 or 702 although the method returns 0 next. The thread therefore judges the
  // connection by getReturnCode and not by this method's result.
  checkCommandServerStatus();
  return ZGT_TRACE_RESULT(0);
}

// When this returns, the interface and both queues are deleted and null, so a caller must not use
// them again. The lock is held throughout, so others that take it see the disconnect and the
// quiescing flag change together.
void CMDirectConnectedQmgr::setQuiesceDetected() {
  ConnectionLock hold(*this);
  if (Logger != nullptr) Logger->LogMessage(11, getName().data());
  performDisconnect();
  quiescing_ = 1;
}

void CMDirectConnectedQmgr::performDisconnect() {
  ConnectionLock hold(*this);
  // A connection may come here several times: when the queue manager ends, when the thread ends
  // and in the destructor. Each pointer is set to null after its delete, so nothing is deleted
  // twice. The connection's own queues go first, which leaves the queues of others on the
  // interface's list.
  delete commandQueue_;
  commandQueue_ = nullptr;
  delete replyQueue_;
  replyQueue_ = nullptr;
  if (interface_ == nullptr) {
    deleteUnservedQueues();
    return;
  }
  // A connection that failed to come up has a nonzero return code, so no disconnect message is
  // logged for it.
  if (returnCode_ == 0 && Logger != nullptr) Logger->LogMessage(20, getName().data());
  // What is still open was opened for indirect connections, which own those
  // queue objects: they are closed here, not deleted with the interface.
  std::vector<VXOpenQueue*> remoteQueues;
  RWDlistCollectablesIterator next(const_cast<RWDlistCollectables&>(interface_->OpenQueues()));
  while (RWCollectable* queue = next()) remoteQueues.push_back(static_cast<VXOpenQueue*>(queue));
  // The queues were copied to a vector first, because closing one can change the interface's list
  // while an iterator is still walking it.
  for (VXOpenQueue* queue : remoteQueues) interface_->VXCloseQueue(*queue, VXCO_NONE);
  delete interface_;
  interface_ = nullptr;
  // Comes after the interface is gone, which may have listed these queues until they were closed
  // above.
  deleteUnservedQueues();
}

void CMDirectConnectedQmgr::deleteUnservedQueues() {
  std::vector<VXOpenQueue*> queues;
  {
    std::lock_guard<std::mutex> hold(listMutex_);
    queues.swap(unservedQueues_);
  }
  for (VXOpenQueue* queue : queues) delete queue;
}

int CMDirectConnectedQmgr::getVXSeriesReply(VXMessage& reply) {
  if (interface_ == nullptr || replyQueue_ == nullptr) return VXRC_CONNECTION_BROKEN;
  // The same message object is used for one read after another. Its ids are cleared so that the
  // next reply is accepted whatever its ids are, not just one that matches the previous reply.
  reply.ClearMsgId();
  reply.ClearCorrelId();
  VXGetMessageOptions gmo(kGetOptions, VXWI_UNLIMITED);
  int result = interface_->VXGetQueue(*replyQueue_, gmo, reply);
  // After a drop the result is still not 0, so neither caller hands the cut message on as a normal
  // reply.
  if (result == VXRC_TRUNCATED_MSG_FAILED) result = dropOversizedReply(reply);
  if (endsConnection(result)) {
    endReason_ = result;
    setQuiesceDetected();
  }
  return result;
}

int CMDirectConnectedQmgr::dropOversizedReply(VXMessage& reply) {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::dropOversizedReply", ZDW_TRACE_PUBLIC);
  // Larger than the largest buffer a get grows to: left on the queue it would
  // fail every read and hold back every reply behind it.
  reply.ClearMsgId();
  reply.ClearCorrelId();
  VXGetMessageOptions truncating(kGetOptions | VXGMO_ACCEPT_TRUNCATED_MSG, VXWI_UNLIMITED);
  const int result = interface_->VXGetQueue(*replyQueue_, truncating, reply);
  // A result of 0 means that a message which fits was read instead. It goes back to the caller as
  // an ordinary reply.
  if (result != VXRC_TRUNCATED_MSG_ACCEPTED) return result;  // another message came first, or a failure
  char queueName[VX_Q_NAME_LENGTH + 1] = {};
  getReplyQueueName(queueName, VX_Q_NAME_LENGTH);
  ZGT_TRACE_LINE("ZGTRCA040W A message larger than %d bytes was removed from reply queue %s of Queue Manager %s",
                 static_cast<int>(kVXGetMaxBuffer), queueName, getName().data());
  // The request it answered, if any, learns that its reply was lost; an
  // unset correlation id would match a request whose command is not put yet.
  static const unsigned char kNoId[CMAgentVXResourceRequest::kMessageIdLength] = {};
  if (replies_ != nullptr && std::memcmp(reply.CorrelId(), kNoId, sizeof kNoId) != 0)
    replies_->processVXReplyNew(reply, *this, 2, VXRC_TRUNCATED_MSG_FAILED);
  return result;
}

// ---- The connection thread ----------------------------------------------------------------------

CMDirectConnectedQmgr* CMDirectConnectedQmgr::runningHere() { return runningConnection; }

int CMDirectConnectedQmgr::QmgrConnectionThread(void* argument, CMThread*) {
  auto& connection = *static_cast<CMDirectConnectedQmgr*>(argument);
  // Lets runningHere tell code on this thread which connection it is running for. On other threads
  // it gives null.
  runningConnection = &connection;
  CMVXReplyHandler* replies = connection.replies_;
  // Whatever ends the thread, its creator stops waiting.
  struct Initialized {
    CMDirectConnectedQmgr& connection;
    ~Initialized() { connection.setInitializationComplete(); }
  } initialized{connection};
  CMProtectedRegion(
      kUnit, "QmgrConnectionThread", CMRegionAbsorbing,
      [&] {
        PCFMessage reply(kReplyBufferSize, kPCFMaximumSize);
        connection.performConnect();
        connection.setInitializationComplete();
        // Leaves just the protected region. The steps after it still disconnect, close the list
        // and answer whatever was submitted meanwhile.
        if (connection.getReturnCode() != 0) return;
        connection.resetVxGetCnt();
        while (connection.quiescing_ == 0 && connection.shutdownRequested_ == 0) {
          // The list is served before the read, so a command just submitted goes out in this round
          // and its reply can be picked up in the same round or a later one.
          connection.processNewRequests();
          int result = VXRC_NO_MSG_AVAILABLE;
          const bool pending = replies != nullptr && replies->isResourceRequestPending(nullptr) != 0;
          // With no request pending, the reply queue is read just once the idle counter reaches
          // kIdleReadCycle. That occasional read also notices a queue manager that has ended while
          // nothing was being sent.
          if (pending || connection.getVxGetCnt() == kIdleReadCycle) {
            result = connection.getVXSeriesReply(reply);
            connection.resetVxGetCnt();
          } else {
            connection.addVxGetCnt();
          }
          if (result == 0) {
            // A reply no request claims is dropped.
            if (replies != nullptr) replies->processVXReplyNew(reply, connection, 0, 0);
            // Skips the pause, so waiting replies are taken one after another, with the work list
            // still served between them.
            continue;
          }
          if (connection.quiescing_ == 0) connection.pauseOneCycle();
        }
        // From now on nothing listed would be served: later items are answered
        // at once, those still listed now.
        connection.closeWorkList();
        // Closing comes before this drain, so no item can slip in behind it. One of the two end
        // flags is set by now, which makes processNewRequests answer the items and not carry them
        // out.
        connection.processNewRequests();
      },
      [](const CMException&) {
        static RAS1_EPB point = RAS1_POINT(kUnit, "QmgrConnectionThread");
        RAS1_Printf(&point, __LINE__, "Queue Manager connection thread terminating because of exception");
      });
  {
    // Disconnected and closed in one step: an item listed later is answered at
    // once, and no queue of an indirect connection is left open.
    ConnectionLock hold(connection);
    connection.performDisconnect();
    connection.closeWorkList();
  }
  // A raise skips the region's last drain: what it left listed is answered
  // now (outside the lock, as every drain deletes what it answered).
  connection.processNewRequests();
  return 0;
}

void CMDirectConnectedQmgr::closeWorkList() {
  std::lock_guard<std::mutex> hold(listMutex_);
  workListClosed_ = 1;
}

// ---- Version program and polling ----------------------------------------------------------------

int CMDirectConnectedQmgr::readVersionLines(const RWSlistCollectables& lines, char* buffer, int length,
                                            RWCString& version, RWCString& level, RWCString& build) {
  int seen = 0;
  for (size_t i = 0; i < lines.entries(); ++i) {
    const auto* line = dynamic_cast<const RWCollectableString*>(lines.at(i));
    if (line == nullptr) continue;
    const char* text = line->data();
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) continue;
    // The value is what follows the first colon without its leading spaces: "Version:   7.0.1"
    // gives "7.0.1". Lines without a colon are skipped.
    const char* value = colon + 1;
    while (*value == ' ') ++value;
    if (std::strstr(text, "Version:") != nullptr) {
      version = value;
      if (buffer != nullptr && length > 0) {
        const size_t room = static_cast<size_t>(length);
        // At most length bytes are written. With a length of 8 the value "7.0.1" takes 6 bytes,
        // its closing zero included.
        const size_t size = std::strlen(value) < room ? std::strlen(value) + 1 : room;
        std::memcpy(buffer, value, size);
      }
      // Just the version line counts as success; level and build texts are stored but do not
      // change the result.
      seen = 1;
    } else if (std::strstr(text, "CMVC level:") != nullptr) {
      level = value;
    } else if (std::strstr(text, "BuildType:") != nullptr) {
      build = value;
    }
  }
  return seen;
}

int CMDirectConnectedQmgr::getExtendedVersion(char* buffer, int length) {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedQmgr::getExtendedVersion", ZDW_TRACE_PUBLIC);
  RWSlistCollectables lines;
  const int result = tasks_.vxver(lines, getVersionNumber());
  if (result != 0) ZGT_TRACE_LINE("vxvers:rc=%d Messages=%d", result, static_cast<int>(lines.entries()));
  // A failure of the version program is traced but does not stop the reading. The method's result
  // says whether a version line was found, not whether the program succeeded.
  const int seen = readVersionLines(lines, buffer, length, versionText_, levelText_, buildText_);
  // The list holds pointers, so its strings must be destroyed explicitly, and not before their
  // texts have been read.
  lines.clearAndDestroy();
  return ZGT_TRACE_RESULT(seen);
}

void CMDirectConnectedQmgr::processVXSeriesReplies() {
  PCFMessage reply(kReplyBufferSize, kPCFMaximumSize);
  // Takes at most ten replies per call and stops at the first read that gives none, so a long
  // reply queue cannot hold the caller indefinitely.
  for (int i = 0; i < kPolledReplies; ++i) {
    if (getVXSeriesReply(reply) != 0) break;
    if (replies_ != nullptr) replies_->processVXReply(reply, *this);
  }
}

}  // namespace zgt
