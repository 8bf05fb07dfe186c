/*
 * Wraps one queue-manager connection: the constructor connects and asks for the manager's name,
 * CCSID and platform, and the destructor closes what is open and disconnects. Calls in between
 * check the connection handle first, trace the call, and register failures with the shared
 * exception handler, where callers must look for the details. Opened queues are listed in
 * openQueues_ so that the destructor can close them. tempHandle_ holds a handle that no queue owns
 * yet, and ExpCleanUp closes it after an error. A registry of live objects lets error objects call
 * back only into connections and queues that still exist.
 */
#include "zvx/runtime/vx_connection.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/middleware_links.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/signals.h"
#include "zvx/runtime/system_facts.h"
#include "zvx/runtime/trace.h"
#include "zvx/runtime/vx_live_objects.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_open_queue.h"
#include "zvx/runtime/vx_options.h"

namespace zvx {

namespace {

TracePoint kConnect = RAS1_POINT("zvxvxi", "VXInterface::VXInterface");
TracePoint kDestroy = RAS1_POINT("zvxvxi", "VXInterface::~VXInterface");
TracePoint kOpen = RAS1_POINT("zvxvxi", "VXInterface::VXQueueOpen");
TracePoint kGet = RAS1_POINT("zvxvxi", "VXInterface::VXGetQueue");
TracePoint kPut = RAS1_POINT("zvxvxi", "VXInterface::VXPutQueue");
TracePoint kPut1 = RAS1_POINT("zvxvxi", "VXInterface::VXPut1");
TracePoint kClose = RAS1_POINT("zvxvxi", "VXInterface::VXCloseQueue");
TracePoint kCommit = RAS1_POINT("zvxvxi", "VXInterface::Commit");
TracePoint kBackout = RAS1_POINT("zvxvxi", "VXInterface::Backout");
TracePoint kManagerInquire = RAS1_POINT("zvxvxi", "VXInterface::ManagerInquire");
TracePoint kQueueInquire = RAS1_POINT("zvxvxi", "VXInterface::QueueInquire");
TracePoint kCleanUp = RAS1_POINT("zvxvxi", "VXInterface::ExpCleanUp");

constexpr long kOpenInquire = VXOO_INQUIRE;
// Upper bound for both the selectors and the integer attributes of one inquiry; anything beyond it
// is cut off.
constexpr int kMaxInquirySelectors = 256;

std::mutex gLiveMutex;
// Built on first use, so objects created during static initialisation can register whatever the
// order of the source files.
std::unordered_set<const void*>& liveObjects() {
  static std::unordered_set<const void*> objects;
  return objects;
}

void traceReturn(TracePoint& point, const char* call, long hconn, long cc, long rc) {
  TracePrintf(point, kTraceFlow, "%s return: ConnectionHandle=%d, VXCC=%d, VXRC=%d\n", call, static_cast<int>(hconn),
              static_cast<int>(cc), static_cast<int>(rc));
}

MAGFExceptionHandler* errors() { return MAGFExceptionHandler::Get(); }

// The links through which the error objects reach connections, queues and replies.
[[maybe_unused]] const bool kLinksInstalled = [] {
  MiddlewareLinks links;
  links.managerName = [](VXInterface* c) -> const char* { return IsLiveObject(c) ? c->GetVXManagerName() : nullptr; };
  links.expCleanUp = [](VXInterface* c) {
    if (IsLiveObject(c)) c->ExpCleanUp();
  };
  links.backout = [](VXInterface* c) {
    if (IsLiveObject(c)) c->Backout();
  };
  links.ccsid = [](VXInterface* c) -> long { return IsLiveObject(c) ? c->CodedCharSetId() : 0; };
  links.queueConnection = [](VXOpenQueue* q) -> VXInterface* { return IsLiveObject(q) ? q->Connection() : nullptr; };
  links.queueName = [](VXOpenQueue* q) -> const char* { return IsLiveObject(q) ? static_cast<const char*>(*q) : nullptr; };
  links.queueDynamicName = [](VXOpenQueue* q) -> const char* {
    if (!IsLiveObject(q) || q->Descriptor() == nullptr) return nullptr;
    // One buffer for each thread: the returned name is overwritten by the next call on the same
    // thread.
    static thread_local char name[VX_Q_NAME_LENGTH + 1];
    const VXOD* od = q->Descriptor()->getVXOD();
    CopyString(name, od->DynamicQName, VX_Q_NAME_LENGTH, VX_Q_NAME_LENGTH);
    return name;
  };
  links.setReplyCodes = [](PCFMessage* reply, long cc, long rc) {
    reply->SetCompCode(cc);
    reply->SetReasonCode(rc);
  };
  SetMiddlewareLinks(links);
  return true;
}();

// Copies the caller's long values into the VXLONG type that VXINQ takes. A null pointer or a count
// of 0 or less gives an empty list, and 300 values give the first 256.
std::vector<VXLONG> toRecord(const long* values, long count) {
  std::vector<VXLONG> out;
  if (values != nullptr && count > 0) {
    for (long i = 0; i < std::min<long>(count, kMaxInquirySelectors); ++i) out.push_back(static_cast<VXLONG>(values[i]));
  }
  return out;
}

}  // namespace

void TrackLiveObject(const void* object) {
  std::lock_guard<std::mutex> guard(gLiveMutex);
  liveObjects().insert(object);
}

void UntrackLiveObject(const void* object) {
  std::lock_guard<std::mutex> guard(gLiveMutex);
  liveObjects().erase(object);
}

bool IsLiveObject(const void* object) {
  std::lock_guard<std::mutex> guard(gLiveMutex);
  return object != nullptr && liveObjects().count(object) != 0;
}

// Without a main connection the result is 0, the same value the ccsid link gives for a dead one.
long MainConnectionCCSID() { return pMainInterface != nullptr ? pMainInterface->CodedCharSetId() : 0; }

// Returns 1 for the reasons that registerFailure reports as a shutdown of the connection, not as
// an error of one queue or call.
int VXInterface::VXDownCode(long reason) {
  switch (reason) {
    case VXRC_CONNECTION_BROKEN:
    case VXRC_Q_MGR_NOT_AVAILABLE:
    case VXRC_UNKNOWN_OBJECT_Q_MGR:
    case VXRC_UNKNOWN_REMOTE_Q_MGR:
    case VXRC_Q_MGR_QUIESCING:
    case VXRC_Q_MGR_STOPPING:
      return 1;
  }
  return 0;
}

void VXInterface::registerShutdown(long completionCode, long reasonCode, int operation) {
  VXShutdown error(completionCode, reasonCode, this, operation);
  errors()->Create(error);
}

void VXInterface::registerQueueError(VXOpenQueue& queue, int operation, long completionCode, long reasonCode) {
  VXQueueException error(&queue, operation, completionCode, reasonCode);
  errors()->Create(error);
}

// The order matters: a reason that means the manager is gone wins even when a queue is given.
// Otherwise a queue gives a queue error, and no queue gives a general error tied to this
// connection.
void VXInterface::registerFailure(int operation, long completionCode, long reasonCode, VXOpenQueue* queue) {
  if (VXDownCode(reasonCode)) {
    registerShutdown(completionCode, reasonCode, operation);
  } else if (queue != nullptr) {
    registerQueueError(*queue, operation, completionCode, reasonCode);
  } else {
    VXException error(completionCode, reasonCode, this, operation);
    errors()->Create(error);
  }
}

VXInterface::VXInterface(const char* name) {
  // Comes first, because a failed connect below registers an error naming this object, and the
  // links answer only for tracked ones.
  TrackLiveObject(this);
  // Without a name the field stays all blanks. A given name is instead cut to the field length and
  // padded with zeros, so name_ always ends in a terminator.
  std::memset(name_, ' ', VX_Q_MGR_NAME_LENGTH);
  name_[VX_Q_MGR_NAME_LENGTH] = '\0';
  if (name != nullptr) {
    std::memset(name_, 0, sizeof name_);
    std::memcpy(name_, name, strnlen(name, VX_Q_MGR_NAME_LENGTH));
  }
  if (IsQuiescing()) return;

  char field[VX_Q_MGR_NAME_LENGTH];
  // VXCONN gets a fixed-length field padded with blanks and without a terminator, so the zero
  // padding of name_ is left out of the copy.
  std::memset(field, ' ', sizeof field);
  std::memcpy(field, name_, strnlen(name_, VX_Q_MGR_NAME_LENGTH));
  VXLONG cc = 0, rc = 0;
  PlatformDependentConnect(field, &cc, &rc);
  // Anything but VXCC_OK, a warning included, leaves the object unconnected. Later calls recognise
  // that by hconn_ being 0.
  if (cc != VXCC_OK) {
    hconn_ = 0;
    registerShutdown(cc, rc, kOpConnect);
    return;
  }
  // One character attribute and two integer ones. The integers come back in selector order without
  // the name, so values[0] is the CCSID and values[1] the platform.
  long selectors[3] = {VXCA_Q_MGR_NAME, VXIA_CODED_CHAR_SET_ID, VXIA_PLATFORM};
  long values[2] = {0, 0};
  char reported[VX_Q_MGR_NAME_LENGTH];
  std::memcpy(reported, name_, sizeof reported);
  ManagerInquire(3, selectors, 2, values, VX_Q_MGR_NAME_LENGTH, reported);
  ccsid_ = static_cast<int32_t>(values[0]);
  platform_ = static_cast<int32_t>(values[1]);
  // The reported name replaces the requested one only if the inquiry left no error. It arrives
  // blank-padded, so it is cut at the first blank: "QM1   " becomes "QM1".
  if (errors()->IsOK()) {
    std::memcpy(name_, reported, VX_Q_MGR_NAME_LENGTH);
    name_[VX_Q_MGR_NAME_LENGTH] = '\0';
    if (char* blank = std::strchr(name_, ' ')) *blank = '\0';
  }
}

void VXInterface::PlatformDependentConnect(const char* field, VXLONG* cc, VXLONG* rc) {
  TracePrintf(kConnect, kTraceFlow, "VXCONN call\n");
  VXCONN(field, &hconn_, cc, rc);
  TracePrintf(kConnect, kTraceFlow, "VXCONN return: VXManager=%s,\n", name_);
  TracePrintf(kConnect, kTraceFlow, "               ConnectionHandle=%d, VXCC=%d, VXRC=%d\n", static_cast<int>(hconn_),
              static_cast<int>(*cc), static_cast<int>(*rc));
}

void VXInterface::PlatformDependentDisconnect(VXLONG* cc, VXLONG* rc) {
  // VXDISC receives the handle by address and may change it, so the trace uses the value from
  // before the call.
  const VXHCONN before = hconn_;
  TracePrintf(kDestroy, kTraceFlow, "VXDISC call\n");
  VXDISC(&hconn_, cc, rc);
  TracePrintf(kDestroy, kTraceFlow, "After VXDISC().\n");
  traceReturn(kDestroy, "VXDISC", before, *cc, *rc);
}

void VXInterface::PlatformDependentCommit(VXLONG* cc, VXLONG* rc) { VXCMIT(hconn_, cc, rc); }

void VXInterface::PlatformDependentBackout(VXLONG* cc, VXLONG* rc) { VXBACK(hconn_, cc, rc); }

VXInterface::~VXInterface() {
  // Gives up any temporary handle, so that an ExpCleanUp set off by an error during the teardown
  // has nothing to close.
  tempHandle_ = 0;
  if (hconn_ != 0) {
    if (!openQueues_.isEmpty()) {
      TracePrintf(kDestroy, kTraceFlow, "Closing %d open queues\n", static_cast<int>(openQueues_.entries()));
      while (!openQueues_.isEmpty()) {
        // Taking the queue off the list here guarantees that the loop ends, whatever the close
        // reports.
        VXOpenQueue* queue = openQueues_.removeFirst();
        VXCloseQueue(*queue, VXCO_NONE);
        // A queue error from one close is dealt with at once, so it is not left standing while the
        // remaining queues are closed.
        if (errors()->GetExpType() == ExpQueue) errors()->HandleAndRemove(0);
      }
    }
    bool closeFailed = false;
    VXLONG cc = 0, rc = 0;
    if (qmgrHandle_ != 0) {
      TracePrintf(kDestroy, kTraceFlow, "QMgr VXCLOSE call\n");
      VXCLOSE(hconn_, &qmgrHandle_, VXCO_NONE, &cc, &rc);
      traceReturn(kDestroy, "QMgr VXCLOSE", hconn_, cc, rc);
      if (cc != VXCC_OK && !IsQuiescing() && rc != VXRC_CALL_IN_PROGRESS) {
        registerFailure(kOpClose, cc, rc, nullptr);
        closeFailed = true;
      }
    }
    PlatformDependentDisconnect(&cc, &rc);
    // The disconnect is attempted in every case, but its failure is registered only if the manager
    // handle's close has not already registered one.
    if (!closeFailed && cc != VXCC_OK && !IsQuiescing() && rc != VXRC_CALL_IN_PROGRESS)
      registerFailure(kOpDisconnect, cc, rc, nullptr);
  }
  // Last, because the failures registered above still refer to this object through the links.
  UntrackLiveObject(this);
}

// The handle arrives in tempHandle_ and moves to the queue only on success. Clearing tempHandle_
// afterwards keeps ExpCleanUp from closing a handle that the queue now owns.
void VXInterface::VXQueueOpen(VXOpenQueue& queue) {
  if (IsQuiescing()) return;
  tempHandle_ = 0;
  if (hconn_ == 0) {
    registerShutdown(kVXNotConnected, 0, kOpOpen);
    return;
  }
  VXLONG cc = 0, rc = 0;
  TracePrintf(kOpen, kTraceFlow, "VXOPEN call\n");
  VXOPEN(hconn_, queue.descriptor_->getVXOD(), queue.openOptions_, &tempHandle_, &cc, &rc);
  traceReturn(kOpen, "VXOPEN", hconn_, cc, rc);
  if (cc != VXCC_OK) {
    registerFailure(kOpOpen, cc, rc, &queue);
    return;
  }
  queue.handle_ = tempHandle_;
  openQueues_.insert(&queue);
  tempHandle_ = 0;
}

// Returns true only when a message was delivered. While quiescing it returns false without
// registering an error, so false alone does not mean that one is waiting.
bool VXInterface::VXGetQueue(VXOpenQueue& queue, VXGetMessageOptions& options, VXMessage& message) {
  if (IsQuiescing()) return false;
  tempHandle_ = 0;
  VXLONG dataLength = 0;
  if (hconn_ == 0) {
    registerShutdown(kVXNotConnected, 0, kOpGet);
    return false;
  }
  if (queue.handle_ == 0) {
    registerQueueError(queue, kOpGet, kVXQueueNotOpen, 0);
    return false;
  }
  VXLONG cc = 0, rc = 0;
  // A remote queue manager's messages are always converted.
  if (FirstManagerIsRemote()) options.AddOptions(VXGMO_CONVERT);
  // Runs again only after the buffer has grown. With a buffer of 100 and a message of 250, the
  // first VXGET reports truncation and a length of 250, the buffer grows to 250, and the second
  // call can take the message.
  for (;;) {
    // The target of a conversion, local or remote: the agent's own encoding and
    // CCSID, never those a reused message object kept from its last message (one
    // that could not be converted comes back in its own).
    message.SetCodedCharSetId(ccsid_);
    message.SetEncoding(kNativeEncoding);
    TracePrintf(kGet, kTraceFlow, "VXGET call\n");
    VXGET(hconn_, queue.handle_, &message.GetMessageDescriptor(), &options, static_cast<VXLONG>(message.Size()),
          message.Address(), &dataLength, &cc, &rc);
    traceReturn(kGet, "VXGET", hconn_, cc, rc);
    if (cc == VXCC_OK || cc == VXCC_FAILED) break;
    if (rc == VXRC_TRUNCATED_MSG_FAILED) {
      // Grow to the message's length, so that a buffer kept from get to get
      // ends at the largest message seen; retry only when it really grew.
      const long before = message.Size();
      const long wanted = std::max<VXLONG>(dataLength, 0);
      if (wanted > before) message.ReAllocate(wanted);
      // If the buffer could not grow, a retry would give the same answer for ever, so the warning
      // falls through and is registered as a failure.
      if (cc == VXCC_WARNING && message.Size() > before) continue;
    } else if (rc == VXRC_TRUNCATED_MSG_ACCEPTED || rc == VXRC_FORMAT_ERROR || rc == VXRC_TARGET_INTEGER_ENC_ERROR) {
      // These warnings still deliver a message, shortened or unconverted, so they count as
      // success. Other warnings keep their code and are registered below.
      cc = VXCC_OK;
    }
    break;
  }
  if (cc != VXCC_OK) {
    registerFailure(kOpGet, cc, rc, &queue);
    return false;
  }
  // A truncated message leaves only what the buffer holds.
  message.SetDataLength(std::clamp<long>(dataLength, 0, message.Size()));
  return true;
}

// Any code but VXCC_OK gives false, but nothing is registered while quiescing or when another call
// is in progress on the connection.
bool VXInterface::VXPutQueue(VXOpenQueue& queue, VXPutMessageOptions& options, VXMessage& message) {
  if (IsQuiescing()) return false;
  tempHandle_ = 0;
  if (hconn_ == 0) {
    registerShutdown(kVXNotConnected, 0, kOpPut);
    return false;
  }
  if (queue.handle_ == 0) {
    registerQueueError(queue, kOpPut, kVXQueueNotOpen, 0);
    return false;
  }
  VXLONG cc = 0, rc = 0;
  TracePrintf(kPut, kTraceFlow, "VXPUT call\n");
  VXPUT(hconn_, queue.handle_, &message.GetMessageDescriptor(), &options, static_cast<VXLONG>(message.DataLength()),
        message.Address(), &cc, &rc);
  traceReturn(kPut, "VXPUT", hconn_, cc, rc);
  if (cc != VXCC_OK && !IsQuiescing() && rc != VXRC_CALL_IN_PROGRESS) registerFailure(kOpPut, cc, rc, &queue);
  return cc == VXCC_OK;
}

// Works from the queue's descriptor instead of a handle, so the queue need not be open.
bool VXInterface::VXPut1(VXOpenQueue& queue, VXPutMessageOptions& options, VXMessage& message,
                         const unsigned char* userId) {
  if (IsQuiescing()) return false;
  tempHandle_ = 0;
  if (hconn_ == 0) {
    registerShutdown(kVXNotConnected, 0, kOpPut);
    return false;
  }
  // The user id and the option belong together: the descriptor names the user and the option tells
  // the call to use it. Both stay set in the caller's objects after the call.
  if (userId != nullptr) {
    queue.descriptor_->SetAlternateUserId(reinterpret_cast<const char*>(userId));
    options.SetOptions(options.GetOptions() | VXPMO_ALTERNATE_USER_AUTHORITY);
  }
  VXLONG cc = 0, rc = 0;
  TracePrintf(kPut1, kTraceFlow, "VXPUT1 call\n");
  VXPUT1(hconn_, queue.descriptor_->getVXOD(), &message.GetMessageDescriptor(), &options,
         static_cast<VXLONG>(message.DataLength()), message.Address(), &cc, &rc);
  traceReturn(kPut1, "VXPUT1", hconn_, cc, rc);
  if (cc != VXCC_OK && !IsQuiescing() && rc != VXRC_CALL_IN_PROGRESS) registerFailure(kOpPut, cc, rc, &queue);
  return cc == VXCC_OK;
}

void VXInterface::VXCloseQueue(VXOpenQueue& queue, long options) {
  if (hconn_ == 0) {
    registerShutdown(kVXNotConnected, 0, kOpClose);
    return;
  }
  if (queue.handle_ == 0) {
    registerQueueError(queue, kOpClose, kVXQueueNotOpen, 0);
    // A queue without a handle is still taken off the list, so openQueues_ keeps no entry for it.
    openQueues_.remove(&queue);
    return;
  }
  VXLONG cc = 0, rc = 0;
  TracePrintf(kClose, kTraceFlow, "VXCLOSE call\n");
  VXCLOSE(hconn_, &queue.handle_, static_cast<VXLONG>(options), &cc, &rc);
  traceReturn(kClose, "VXCLOSE", hconn_, cc, rc);
  if (cc != VXCC_OK && !IsQuiescing() && rc != VXRC_CALL_IN_PROGRESS) registerFailure(kOpClose, cc, rc, &queue);
  // Cleared whether or not the close worked, so the same handle is not closed again; a second
  // close ends in the not-open error above.
  queue.handle_ = 0;
  openQueues_.remove(&queue);
}

void VXInterface::Commit() {
  tempHandle_ = 0;
  if (hconn_ == 0) {
    registerShutdown(kVXNotConnected, 0, kOpCommit);
    return;
  }
  VXLONG cc = 0, rc = 0;
  TracePrintf(kCommit, kTraceFlow, "Commit call\n");
  PlatformDependentCommit(&cc, &rc);
  traceReturn(kCommit, "Commit", hconn_, cc, rc);
  // Only an outright failure is registered; a warning shows up in the trace alone. Backout is
  // stricter and registers warnings too.
  if (cc == VXCC_FAILED) registerFailure(kOpCommit, cc, rc, nullptr);
}

void VXInterface::Backout() {
  tempHandle_ = 0;
  if (hconn_ == 0) {
    registerShutdown(kVXNotConnected, 0, kOpBackout);
    return;
  }
  VXLONG cc = 0, rc = 0;
  TracePrintf(kBackout, kTraceFlow, "Backout call\n");
  PlatformDependentBackout(&cc, &rc);
  traceReturn(kBackout, "Backout", hconn_, cc, rc);
  if (cc != VXCC_OK) registerFailure(kOpBackout, cc, rc, nullptr);
}

// Shared by both inquiries. It registers nothing itself but hands back cc and rc, because the
// callers differ in what they must do with the object handle afterwards.
void VXInterface::inquire(VXHOBJ handle, bool managerObject, long count, long* selectors, long intCount,
                          long* intAttrs, long charLength, char* charAttrs, VXLONG* cc, VXLONG* rc) {
  std::vector<VXLONG> selectorRecord = toRecord(selectors, count);
  // The service writes into this VXLONG buffer, and the values are widened into the caller's long
  // array afterwards. intAttrs must have room for intCount values, or for 256 if intCount is
  // larger.
  std::vector<VXLONG> ints(static_cast<size_t>(std::clamp<long>(intCount, 0, kMaxInquirySelectors)), 0);
  TracePrintf(managerObject ? kManagerInquire : kQueueInquire, kTraceFlow, managerObject ? "QMgr VXINQ call\n" : "VXINQ call\n");
  VXINQ(hconn_, handle, static_cast<VXLONG>(selectorRecord.size()), selectorRecord.data(),
        static_cast<VXLONG>(ints.size()), ints.data(), static_cast<VXLONG>(charAttrs != nullptr ? std::max(charLength, 0L) : 0),
        charAttrs, cc, rc);
  traceReturn(managerObject ? kManagerInquire : kQueueInquire, managerObject ? "QMgr VXINQ" : "VXINQ", hconn_, *cc, *rc);
  // A warning (a selector that does not apply to the object's type) still returns the attributes.
  if (*cc != VXCC_FAILED && intAttrs != nullptr) std::copy(ints.begin(), ints.end(), intAttrs);
}

void VXInterface::ManagerInquire(long count, long* selectors, long intCount, long* intAttrs, long charLength,
                                 char* charAttrs) {
  tempHandle_ = 0;
  if (hconn_ == 0) {
    registerShutdown(kVXNotConnected, 0, kOpInquire);
    return;
  }
  VXLONG cc = 0, rc = 0;
  // The manager object is opened at the first inquiry and its handle kept for later ones; the
  // destructor closes it.
  if (qmgrHandle_ == 0) {
    VXObjectDescriptor od(VXOT_Q_MGR, "");
    TracePrintf(kManagerInquire, kTraceFlow, "QMgr VXOPEN call\n");
    VXOPEN(hconn_, od.getVXOD(), kOpenInquire, &qmgrHandle_, &cc, &rc);
    traceReturn(kManagerInquire, "QMgr VXOPEN", hconn_, cc, rc);
    if (cc != VXCC_OK) {
      registerFailure(kOpOpen, cc, rc, nullptr);
      return;
    }
  }
  inquire(qmgrHandle_, true, count, selectors, intCount, intAttrs, charLength, charAttrs, &cc, &rc);
  // A warning is registered as well, although inquire has already stored the attributes.
  if (cc != VXCC_OK) registerFailure(kOpInquire, cc, rc, nullptr);
}

// Opens the queue just for this inquiry, in contrast to ManagerInquire. The handle is kept in
// tempHandle_ so that it can be reached after an error.
void VXInterface::QueueInquire(const char* queueName, long count, long* selectors, long intCount, long* intAttrs,
                               long charLength, char* charAttrs) {
  tempHandle_ = 0;
  if (hconn_ == 0) {
    registerShutdown(kVXNotConnected, 0, kOpInquire);
    return;
  }
  VXLONG cc = 0, rc = 0;
  VXObjectDescriptor od(VXOT_Q, queueName);
  TracePrintf(kQueueInquire, kTraceFlow, "VXOPEN call\n");
  VXOPEN(hconn_, od.getVXOD(), kOpenInquire, &tempHandle_, &cc, &rc);
  traceReturn(kQueueInquire, "VXOPEN", hconn_, cc, rc);
  if (cc != VXCC_OK) {
    registerFailure(kOpOpen, cc, rc, nullptr);
    return;
  }
  inquire(tempHandle_, false, count, selectors, intCount, intAttrs, charLength, charAttrs, &cc, &rc);
  // Returns with the handle still in tempHandle_, where ExpCleanUp finds and closes it.
  if (cc != VXCC_OK) {
    registerFailure(kOpInquire, cc, rc, nullptr);
    return;
  }
  TracePrintf(kQueueInquire, kTraceFlow, "VXCLOSE call\n");
  // The result of this close is only traced, since the attributes are already with the caller.
  VXCLOSE(hconn_, &tempHandle_, VXCO_NONE, &cc, &rc);
  traceReturn(kQueueInquire, "VXCLOSE", hconn_, cc, rc);
  tempHandle_ = 0;
}

// Reached through the expCleanUp link when an error is handled. Zeroing the handle makes a second
// call do nothing, and a failing close is only traced, so cleaning up registers no further error.
void VXInterface::ExpCleanUp() {
  if (tempHandle_ != 0 && hconn_ != 0) {
    VXLONG cc = 0, rc = 0;
    TracePrintf(kCleanUp, kTraceFlow, "VXCLOSE call\n");
    VXCLOSE(hconn_, &tempHandle_, VXCO_NONE, &cc, &rc);
    traceReturn(kCleanUp, "VXCLOSE", hconn_, cc, rc);
  }
  tempHandle_ = 0;
}

}  // namespace zvx
