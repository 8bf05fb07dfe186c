/*
 * Opens one queue, moves messages through it and closes it, with two paths for each step: direct
 * calls on IvxMgr and IvxQue objects, or requests through a unixParent. childPath picks the path
 * from the connection that open fetches from the dispatcher. open first finds a link and then the
 * queue; close gives them back in reverse order. The operations return 1 or 0 and leave the reason
 * in lastRC, which quiesceIfGone and isErrorRC judge, so it must be read before the next operation
 * resets it.
 */
#include "zbn/link/open_queue.h"

#include <cstring>
#include <new>
#include <string>

#include "agf/ras1.h"
#include "rw/factory.h"
#include "vx/ivx.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/logger.h"
#include "zbn/link/qmgr_connection.h"
#include "zbn/runtime/dispatcher_interface.h"
#include "zbn/runtime/requests.h"
#include "zbn/link/mux_client.h"

namespace zbn {

RWClassID ZBN_Qmgr_OpenQueue::myAtom = 32762;

RWCollectable* rwCreateZBN_Qmgr_OpenQueue() { return new ZBN_Qmgr_OpenQueue; }
RWCollectable* ZBN_Qmgr_OpenQueue::newSpecies() const { return new ZBN_Qmgr_OpenQueue; }

namespace {

// Ties the factory entry to the lifetime of a static object: the class is registered during static
// initialization and removed again at program exit.
class RWInitCtorZBN_Qmgr_OpenQueue {
 public:
  RWInitCtorZBN_Qmgr_OpenQueue() {
    getRWFactory()->addFunction(rwCreateZBN_Qmgr_OpenQueue, ZBN_Qmgr_OpenQueue::myAtom, "ZBN_Qmgr_OpenQueue");
  }
  ~RWInitCtorZBN_Qmgr_OpenQueue() { getRWFactory()->removeFunction(ZBN_Qmgr_OpenQueue::myAtom); }
};
RWInitCtorZBN_Qmgr_OpenQueue rwDummyZBN_Qmgr_OpenQueue;

RAS1_EPB kTrace = RAS1_POINT("zbnaqopn", "ZBN_Qmgr_OpenQueue");

constexpr VXLONG kConnectionQuiescing = 2202;
// Longest name that still gets a star appended in open; a longer one is used unchanged as the
// dynamic name.
constexpr size_t kLongestStarredName = 32;

// Message 37 is the one raised as a product event and written to the universal log.
void logWarning37(const char* key, const char* qmgr, int rc) {
  if (pLogger != nullptr) pLogger->logMessage(key, 1, 1, 37, "si", qmgr, rc);
}

// The types string must match the inserts in number and order: "ssi" stands for two strings and an
// integer. Without a logger the message is dropped.
void logMessage(const char* key, int number, const char* types, auto... inserts) {
  if (pLogger != nullptr) pLogger->logMessage(key, 0, 0, number, types, inserts...);
}

// An allocation that yielded nothing: the thread's recorded failure is dropped.
void dropAllocationFailure(const char* tag) {
  // Another type of recorded exception is left in place for whoever handles it.
  if (pExcHndlr != nullptr && pExcHndlr->getExcType() == kNewExceptionType) pExcHndlr->handleAndRemove(tag);
}

// Zeroing the whole field first guarantees the terminator, since at most VX_Q_NAME_LENGTH bytes
// are copied into a field one byte longer. Longer names are cut, and null gives an empty string.
void copyName(char (&field)[VX_Q_NAME_LENGTH + 1], const char* name) {
  std::memset(field, 0, sizeof field);
  if (name != nullptr) std::memcpy(field, name, strnlen(name, VX_Q_NAME_LENGTH));
}

// A name that came back in a descriptor field, without the field's padding.
void trimName(char* name) {
  // Works from the end, so inner blanks stay: "AB C  " becomes "AB C", and an all-blank name
  // becomes empty.
  size_t n = std::strlen(name);
  while (n > 0 && name[n - 1] == ' ') name[--n] = '\0';
}

}  // namespace

ZBN_Qmgr_OpenQueue::ZBN_Qmgr_OpenQueue() = default;

// qName and modelQName are kept as pointers, not copied, so the caller's strings must outlive this
// object. A null modelQName is kept as null and means that no dynamic queue may be made.
ZBN_Qmgr_OpenQueue::ZBN_Qmgr_OpenQueue(ZBN_Qmgr_DispatcherInterface* dispatcher, const char* qName,
                                       const char* modelQName, int32_t openOptions, int32_t separateConnection)
    : separateConnection(separateConnection),
      qName(qName != nullptr ? qName : ""),
      modelQName(modelQName),
      openOptions(openOptions),
      dispatcher(dispatcher) {
  // Takes the member, not the parameter, because the parameter may be null.
  copyName(actualQName, this->qName);
  open();
}

// close still uses the dispatcher and the connection, so both must outlive a queue that was opened
// on them.
ZBN_Qmgr_OpenQueue::~ZBN_Qmgr_OpenQueue() { close(); }

// Without a connection the answer is false, so close, get and the puts then take the in-process
// branch and find null pointers there.
bool ZBN_Qmgr_OpenQueue::childPath() const { return connection != nullptr && connection->isUnixProcessConnection(); }

const char* ZBN_Qmgr_OpenQueue::qmgrName() const { return dispatcher != nullptr ? dispatcher->getQmgrName() : ""; }

// Returns 1 when the queue is open, else 0 with the reason in lastRC. With no dispatcher it
// returns 0 while lastRC stays 0, so the result, not lastRC, tells whether the open worked.
int ZBN_Qmgr_OpenQueue::open() {
  lastRC = 0;
  if (modelQName != nullptr) {
    copyName(dynamicQName, qName);
    // A 32-character name becomes 33 characters ending in the star; a 33-character name stays as
    // it is.
    if (std::strlen(qName) <= kLongestStarredName) std::strcat(dynamicQName, "*");
  }
  if (dispatcher == nullptr) {
    logMessage("zbnaqopn.010", 49, "s", "ZBN_Qmgr_OpenQueue");
    return 0;
  }
  // Must come before findConnection, because childPath and the choice of link depend on it.
  connection = dispatcher->getConnection();
  if (findConnection()) {
    if (childPath()) openThroughParent();
    else openInProcess();
  }
  int result = 0;
  if (isOpen()) {
    // Clears the unknown-name reason that a failed first attempt leaves behind when the model
    // queue then opened.
    lastRC = 0;
    dispatcher->addOpenQueue(this);
    if (RAS1_Sync(&kTrace) & RAS1_FLOW)
      RAS1_Printf(&kTrace, __LINE__, "Open queue successful for %s on %s\n", qName, qmgrName());
    result = 1;
  } else {
    // Tested before close, because a failing clean-up step overwrites lastRC with its own reason.
    if (isQueueManagerQuiescing()) dispatcher->termDispatcher(0);
    int32_t rc = lastRC;
    // The queue did not open, but findConnection may have taken a separate link, which is released
    // here.
    close();
    lastRC = rc;  // the open's reason, not that of the clean-up
    if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "Open queue failed for %s on %s\n", qName, qmgrName());
  }
  if (RAS1_Sync(&kTrace) & RAS1_DETAIL)
    RAS1_Printf(&kTrace, __LINE__, "Queue manager %s; Actual Queue Name %s\n", qmgrName(), actualQName);
  return result;
}

// Sets either unixParent or qmgr, separate or shared according to separateConnection. Each failure
// leaves that pointer null and the reason in lastRC, so the close that follows has no half-made
// link to release.
bool ZBN_Qmgr_OpenQueue::findConnection() {
  if (separateConnection != 0) {
    if (childPath()) {
      unixParent = connection->getAvailableUnixParent();
      if (unixParent == nullptr) {
        lastRC = kNoSecondParent;
        logWarning37("zbnaqopn.002", qmgrName(), kNoSecondParent);
        return false;
      }
      if (unixParent->connect() == 0) {
        lastRC = unixParent->getLastRC();
        logWarning37("zbnaqopn.001", qmgrName(), lastRC);
        // The pair was reserved by getAvailableUnixParent; unless it is released, a later separate
        // open could not get it.
        connection->releaseUnixParent(unixParent);
        unixParent = nullptr;
        return false;
      }
      return true;
    }
    qmgr = new (std::nothrow) IvxMgr(qmgrName());
    if (qmgr == nullptr) {
      dropAllocationFailure("ZBN_Qmgr_OpenQueue__IvxQueueManager");
      lastRC = kQueueNoStorage;
      return false;
    }
    // Marks the manager object as this queue's own; close disconnects and deletes it only with
    // this flag set.
    ownsQmgr = true;
    qmgr->setName(qmgrName());
    if (!qmgr->connect()) {
      // The reason is read from the object, so this has to precede the delete.
      lastRC = qmgr->reasonCode();
      logWarning37("zbnaqopn.003", qmgrName(), lastRC);
      delete qmgr;
      qmgr = nullptr;
      ownsQmgr = false;
      return false;
    }
    return true;
  }
  if (childPath()) {
    // The primary pair is shared with the connection's other users; close leaves it connected
    // because separateConnection is zero.
    unixParent = connection->getPrimaryUnixParent();
    if (unixParent == nullptr || unixParent->isConnected() == 0) {
      logMessage("zbnaqopn.004", 43, "ss", qName, qmgrName());
      lastRC = unixParent != nullptr ? unixParent->getLastRC() : kNoConnectionObject;
      unixParent = nullptr;
      return false;
    }
    return true;
  }
  qmgr = connection != nullptr ? connection->getQmgrObject() : nullptr;
  // The object belongs to the connection, so it must not be deleted here.
  ownsQmgr = false;
  if (qmgr == nullptr || !qmgr->connectionStatus()) {
    logMessage("zbnaqopn.005", 43, "ss", qName, qmgrName());
    lastRC = qmgr != nullptr ? qmgr->reasonCode() : kNoConnectionObject;
    qmgr = nullptr;
    return false;
  }
  return true;
}

// A non-zero hObj is what isOpen takes as the sign of success on this path, so it is put back to 0
// after each failed attempt. The open call also receives actualQName to fill in.
void ZBN_Qmgr_OpenQueue::openThroughParent() {
  hObj = 0;
  if (unixParent->open(qName, nullptr, openOptions, &hObj, actualQName) == 0) {
    lastRC = unixParent->getLastRC();
    hObj = 0;
    // Only an unknown name leads to the model queue; another reason, or no model, ends the attempt
    // with message 44.
    if (lastRC == VXRC_UNKNOWN_OBJECT_NAME && modelQName != nullptr) {
      if (unixParent->open(dynamicQName, modelQName, openOptions, &hObj, actualQName) == 0) {
        lastRC = unixParent->getLastRC();
        hObj = 0;
        logMessage("zbnaqopn.006", 44, "ssi", qName, qmgrName(), lastRC);
      }
    } else {
      logMessage("zbnaqopn.007", 44, "ssi", qName, qmgrName(), lastRC);
    }
  }
  trimName(actualQName);
}

// A non-null queue pointer is the sign of success on this path, so a failed attempt deletes the
// object and nulls the pointer. The first attempt leaves actualQName alone, as it already holds
// qName.
void ZBN_Qmgr_OpenQueue::openInProcess() {
  queue = new (std::nothrow) IvxQue(qName);
  if (queue == nullptr) {
    dropAllocationFailure("ZBN_Qmgr_OpenQueue__IvxQueue__Q");
    lastRC = kQueueNoStorage;
    return;
  }
  queue->setConnectionReference(qmgr);
  queue->setOpenOptions(openOptions);
  // Both tests are needed: a true return with a failed completion code still counts as a failure.
  if (queue->open() && queue->completionCode() != VXCC_FAILED) return;
  lastRC = queue->reasonCode();
  delete queue;
  queue = nullptr;
  if (lastRC != VXRC_UNKNOWN_OBJECT_NAME || modelQName == nullptr) {
    logMessage("zbnaqopn.009", 44, "ssi", qName, qmgrName(), lastRC);
    return;
  }
  queue = new (std::nothrow) IvxQue(modelQName);
  if (queue == nullptr) {
    dropAllocationFailure("ZBN_Qmgr_OpenQueue__IvxQueue__ModelQ");
    lastRC = kQueueNoStorage;
    return;
  }
  queue->setConnectionReference(qmgr);
  // The object is built with the model's name; the starred name in dynamicQName is the one asked
  // for, and name() afterwards supplies the actual one.
  queue->setDynamicQueueName(dynamicQName);
  queue->setOpenOptions(openOptions);
  if (queue->open() && queue->completionCode() != VXCC_FAILED) {
    copyName(actualQName, queue->name());
  } else {
    lastRC = queue->reasonCode();
    logMessage("zbnaqopn.008", 44, "ssi", qName, qmgrName(), lastRC);
    delete queue;
    queue = nullptr;
  }
  if (RAS1_Sync(&kTrace) & RAS1_FLOW)
    RAS1_Printf(&kTrace, __LINE__, "Dynamic queue %s created on %s\n",
                queue != nullptr ? static_cast<const char*>(queue->name()) : "", qmgrName());
}

// A failed step sets the result to 0 but does not stop the later ones, so handles and objects are
// given up regardless. With nothing left to release it returns 1. When several steps fail, lastRC
// holds the last reason.
int ZBN_Qmgr_OpenQueue::close() {
  int result = 1;
  if (childPath()) {
    if (unixParent != nullptr && hObj != 0) {
      if (unixParent->close(&hObj, VXCO_NONE) == 0) {
        lastRC = unixParent->getLastRC();
        logMessage("zbnaqopn.011", 45, "ssi", qName, qmgrName(), lastRC);
        result = 0;
      }
      // Leaves the dispatcher's list even when the close failed, since hObj is dropped next.
      if (dispatcher != nullptr) dispatcher->removeOpenQueue(this);
    }
    hObj = 0;
    // The queue goes before its link: the pair is disconnected and handed back only when it was
    // taken for this queue alone.
    if (separateConnection != 0 && unixParent != nullptr) {
      if (unixParent->disconnect() == 0) {
        lastRC = unixParent->getLastRC();
        logMessage("zbnaqopn.012", 48, "si", qmgrName(), lastRC);
        result = 0;
      }
      connection->releaseUnixParent(unixParent);
      unixParent = nullptr;
    }
  } else {
    if (queue != nullptr) {
      if (!queue->close()) {
        lastRC = queue->reasonCode();
        logMessage("zbnaqopn.013", 45, "ssi", qName, qmgrName(), lastRC);
        result = 0;
      }
      delete queue;
      queue = nullptr;
      if (dispatcher != nullptr) dispatcher->removeOpenQueue(this);
    }
    if (separateConnection != 0 && ownsQmgr && qmgr != nullptr) {
      if (!qmgr->disconnect()) {
        lastRC = qmgr->reasonCode();
        logMessage("zbnaqopn.014", 48, "si", qmgrName(), lastRC);
        result = 0;
      }
      delete qmgr;
      qmgr = nullptr;
      ownsQmgr = false;
    }
  }
  // Forgets a dynamic name, so that a later open starts from the configured one.
  copyName(actualQName, qName);
  return result;
}

void ZBN_Qmgr_OpenQueue::quiesceIfGone() {
  if (isQueueManagerQuiescing() && dispatcher != nullptr) dispatcher->termDispatcher(0);
}

// Returns 1 for a message and 0 otherwise. A queue that is not open gives 0 without touching
// lastRC; an empty queue gives 0 with VXRC_NO_MSG_AVAILABLE and no log entry.
int ZBN_Qmgr_OpenQueue::get(ZBN_VX_Message* message, VXGMO* options) {
  bool ok;
  if (childPath()) {
    if (unixParent == nullptr || hObj == 0) return 0;
    lastRC = 0;
    ok = unixParent->get(hObj, options, message) != 0;
    if (!ok) lastRC = unixParent->getLastRC();
  } else {
    if (queue == nullptr) return 0;
    lastRC = 0;
    IvxGmo3 gmo;
    gmo.setOptions(options->Options);
    gmo.setWaitInterval(options->WaitInterval);
    // The caller's match options, as the child's way passes them: without them
    // the ids the message object carries would always be matched.
    gmo.setMatchOptions(options->MatchOptions);
    ok = queue->get(*message, gmo) && queue->completionCode() != VXCC_FAILED;
    if (!ok) lastRC = queue->reasonCode();
  }
  if (ok) return 1;
  if (lastRC == VXRC_NO_MSG_AVAILABLE) return 0;
  // Counts as a result for the caller, who has to look at getLastRC to tell it from a complete
  // message.
  if (lastRC == VXRC_TRUNCATED_MSG_FAILED) return 1;
  logMessage(childPath() ? "zbnaqopn.015" : "zbnaqopn.016", 46, "ssi", qName, qmgrName(), lastRC);
  quiesceIfGone();
  return 0;
}

// Follows the same pattern as get, but has no expected failures: each failed put is logged and
// checked for a vanished queue manager.
int ZBN_Qmgr_OpenQueue::put(ZBN_VX_Message* message, VXPMO* options) {
  bool ok;
  if (childPath()) {
    if (unixParent == nullptr || hObj == 0) return 0;
    lastRC = 0;
    ok = unixParent->put(hObj, options, message) != 0;
    if (!ok) lastRC = unixParent->getLastRC();
  } else {
    if (queue == nullptr) return 0;
    lastRC = 0;
    IvxPmo pmo;
    pmo.setOptions(options->Options);
    ok = queue->put(*message, pmo) && queue->completionCode() != VXCC_FAILED;
    if (!ok) lastRC = queue->reasonCode();
  }
  if (ok) return 1;
  logMessage(childPath() ? "zbnaqopn.017" : "zbnaqopn.018", 47, "ssi", qName, qmgrName(), lastRC);
  quiesceIfGone();
  return 0;
}

// Needs the link that open found but not an open queue: it tests neither hObj nor queue. In
// process it opens a temporary IvxQue for this one message and deletes it before returning.
int ZBN_Qmgr_OpenQueue::put1(ZBN_VX_Message* message, VXPMO* options) {
  if (childPath()) {
    if (unixParent == nullptr) return 0;
    lastRC = 0;
    if (unixParent->put1(qName, options, message) != 0) return 1;
    lastRC = unixParent->getLastRC();
    logMessage("zbnaqopn.019", 47, "ssi", qName, qmgrName(), lastRC);
    quiesceIfGone();
    return 0;
  }
  if (qmgr == nullptr) return 0;
  lastRC = 0;
  auto* target = new (std::nothrow) IvxQue(qName);
  if (target == nullptr) {
    dropAllocationFailure("ZBN_Qmgr_OpenQueue__IvxQueue__Q_Put1");
    return 0;
  }
  target->setConnectionReference(qmgr);
  // A local copy, so the alternate-user option added for this message does not stick to later
  // opens.
  int32_t options1 = openOptions;
  const std::string user = message->userId().text();
  if (!user.empty()) {
    if (!target->setAlternateUserId(user.c_str())) {
      logMessage("zbnaqopn.020", 74, "ssi", qName, qmgrName(), lastRC);
      delete target;
      return 0;
    }
    // The user id and this option go together, and both must be set before the open.
    options1 |= VXOO_ALTERNATE_USER_AUTHORITY;
  }
  target->setOpenOptions(options1);
  int result = 0;
  if (!target->open() || target->completionCode() == VXCC_FAILED) {
    lastRC = target->reasonCode();
    logMessage("zbnaqopn.021", 44, "ssi", qName, qmgrName(), lastRC);
  } else {
    IvxPmo pmo;
    pmo.setOptions(options->Options);
    if (target->put(*message, pmo) && target->completionCode() != VXCC_FAILED) {
      result = 1;
    } else {
      lastRC = target->reasonCode();
      logMessage("zbnaqopn.022", 47, "ssi", qName, qmgrName(), lastRC);
      quiesceIfGone();
    }
  }
  // Runs after the reason has been read; a target that never opened is just deleted.
  if (target->openStatus()) target->close();
  delete target;
  return result;
}

// Judges only the lastRC left by the latest operation.
int ZBN_Qmgr_OpenQueue::isQueueManagerQuiescing() const {
  switch (lastRC) {
    // The child's pair broke (the child ended, or did not answer within an
    // exchange's bound): the link is gone until a fresh child is connected.
    case kNoChildAnswer:
    case kConnectionQuiescing:
    case VXRC_CONNECTION_BROKEN:
    case VXRC_Q_MGR_NOT_AVAILABLE:
    case VXRC_Q_MGR_QUIESCING:
    case VXRC_Q_MGR_STOPPING:
      return 1;
    default:
      return 0;
  }
}

// Separates real errors from expected outcomes: kQueueNoStorage (9305) gives 1, while 0,
// kConnectionQuiescing (2202) and an empty queue give 0.
int ZBN_Qmgr_OpenQueue::isErrorRC() const {
  if (lastRC == 0 || isQueueManagerQuiescing()) return 0;
  return lastRC != VXRC_NO_MSG_AVAILABLE && lastRC != VXRC_TRUNCATED_MSG_FAILED &&
                 lastRC != VXRC_TRUNCATED_MSG_ACCEPTED
             ? 1
             : 0;
}

}  // namespace zbn
