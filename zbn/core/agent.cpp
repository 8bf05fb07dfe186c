/*
 * Runs the life of the agent: it names the agent's node, keeps the linked list of subnodes with
 * their collectors, stops them in order and records product events. agentLock_ guards
 * stopWalkBegun_ and qmProcessAvailable_, while subnodeLock_ guards the list, exclusive for
 * changes. A stop begins in shutdownAgent, which ends the collectors and deregisters their nodes;
 * waitForAgentThreads then waits for the threads, and the destructor frees what is still listed.
 * Product events go both to the table manager and to a ring that getNextProductEvent reads back.
 */
#include "zbn/core/agent.h"

#include <cstring>

#include "agf/agf.h"
#include "agf/error_output.h"
#include "agf/host1.h"
#include "agf/ras1.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/log_if_logger.h"
#include "zbn/link/dispatcher.h"
#include "zbn/discovery/self_discovery.h"
#include "zbn/broker/subnode.h"
#include "zbn/runtime/thread_manager.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn_zbntprev.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnagent", "ZBNAgent");

constexpr char kProduct[] = "BN";
constexpr char kVersion[] = "06.01.01";
constexpr int kNothingToSend = 7;

}  // namespace

ZBNAgent::ZBNAgent() {
  threadManager_ = new ZBN_Thread_Manager();
  // A failed thread manager does not stop the agent: the pointer becomes null, and
  // waitForAgentThreads tests for that.
  if (threadManager_->getStatus() != 0) {
    logAgentMessage("zbnagent.005", 0, 0, 19, "iss", threadManager_->getStatus(), "ZBN_Thread_Manager", "used");
    delete threadManager_;
    threadManager_ = nullptr;
  }
  struct Check {
    int status;
    const char* key;
    const char* name;
    const char* type;
  } checks[] = {{agentLock_.getStatus(), "zbnagent.006", "agentLock", "ZBN_Mutex"},
                {prevRetainLock_.getStatus(), "zbnagent.007", "prevRetainLock", "ZBN_Lock"},
                {subnodeLock_.getStatus(), "zbnagent.008", "subnodeLock", "ZBN_Lock"},
                {getStatus() == kUnusable ? kUnusable : 0, "zbnagent.009", "base", "ZBN_Thread"}};
  // The loop does not end at the first failure, so each unusable part is logged. One is enough to
  // set shutdown_, which also makes a later shutdownAgent return at once.
  for (const Check& check : checks) {
    if (check.status == 0) continue;
    shutdown_ = 1;
    logAgentMessage(check.key, 0, 0, 15, "ssis", check.name, check.type, check.status, "ZBNAgent");
  }
}

ZBNAgent::~ZBNAgent() {
  ZBN_Subnode* subnode = subnodeList_;
  while (subnode != nullptr) {
    // The link is read before the delete, because it lives in the subnode.
    ZBN_Subnode* next = subnode->getNextSubnode();
    freeCollector(subnode->getCollector());
    delete subnode;
    subnode = next;
  }
  subnodeList_ = nullptr;
  delete threadManager_;
  delete selfDiscovery_.exchange(nullptr);
}

void ZBNAgent::freeCollector(ZBN_Collector* collector) {
  if (collector == nullptr) return;
  // The node type is what makes the cast below valid: "ZBNB" must be reported by
  // ZBN_Broker_Collector objects alone.
  if (std::strcmp(collector->getNodeType(), "ZBNB") == 0) {
    auto* broker = static_cast<ZBN_Broker_Collector*>(collector);
    ZBN_Qmgr_Dispatcher* dispatcher = broker->getQmgrDispatcher();
    // Both waits come before either delete, so that neither object disappears while the other's
    // thread may still use it.
    if (dispatcher != nullptr) dispatcher->waitForThreadToFinish();
    collector->waitForThreadToFinish();
    delete dispatcher;
  }
  delete collector;
}

// The result is null when pZBNAgent is null or is not a ZBNAgent, so callers must test it.
ZBNAgent* ZBNAgent::get() { return dynamic_cast<ZBNAgent*>(pZBNAgent); }

void ZBNAgent::setAgentNodeName() {
  const char* agentId = parms_.getAgentID();
  if (agentId != nullptr && *agentId != '\0') {
    const int result = AGF_SetSubsystemId(agentId);
    if (result != 0) logAgentMessage("zbnagent.010", 0, 0, 72, "si", "AGF_SetSubsystemId", result);
  }
  const int result = AGF_SetNodeType("ZBNA");
  if (result != 0) logAgentMessage("zbnagent.011", 0, 0, 72, "si", "AGF_SetNodeType", result);
  const char* origin = AGF_GetOriginnode();
  if (origin == nullptr) origin = "";
  const size_t length = std::strlen(origin);
  // The name is cut to the space available, with one more byte for the terminator.
  const size_t named = ZBN_UTF8CutLength(origin, length, kNodeNameLength);
  std::memcpy(agentNodeName_, origin, named);
  agentNodeName_[named] = '\0';
  // Blanks first, then the name over them: the padded form has its full width whatever the length
  // of the name, and an empty origin gives all blanks.
  std::memset(agentNodeNamePadded_, ' ', kPaddedNodeNameLength);
  std::memcpy(agentNodeNamePadded_, origin, ZBN_UTF8CutLength(origin, length, kPaddedNodeNameLength));
  agentNodeNamePadded_[kPaddedNodeNameLength] = '\0';
  if (RAS1_Sync(&kTrace) & RAS1_ERROR) RAS1_Printf(&kTrace, __LINE__, "Agent node name: '%s'\n", agentNodeName_);
  // Set only after both names are complete, because addProductEvent drops events until then and
  // reads the padded name afterwards.
  agentNodeSet_ = 1;
  if (pLogger != nullptr) pLogger->logRetainUserMessage();
}

void ZBNAgent::shutdownAgent() {
  agentLock_.get();
  // Test and set happen in one hold of agentLock_, so of several callers only one carries out the
  // stop.
  if (shutdown_.load() != 0) {
    agentLock_.release();
    return;
  }
  shutdown_ = 1;
  // Kept apart from shutdown_, which the constructor can set too. Only this flag promises that
  // stopWalkDone_ will be posted.
  stopWalkBegun_ = true;
  agentLock_.release();
  // Standard output and error may be pipes nobody reads: from now on no line
  // waits there, so that no thread the stop waits for is held by them.
  agf::endOutputWaits();
  logAgentMessage("zbnagent.036", 1, 1, 36, "");
  // shutdown_ is already set here, so a thread that wakes finds it.
  notify();
  // First, under the shared hold that commands and samples share: every
  // collector is told to end, which wakes the waits of commands and samples
  // that hold the subnode lock shared (a broker command waiting for its
  // reply, a sample waiting for a refresh), so that the exclusive hold below
  // is had at once instead of after their waits.
  if (subnodeLock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT) == 0) {
    for (ZBN_Subnode* subnode = subnodeList_; subnode != nullptr; subnode = subnode->getNextSubnode()) {
      if (ZBN_Collector* collector = subnode->getCollector()) collector->termCollector();
    }
    subnodeLock_.release(ZBN_LOCK_SHARED);
  }
  const int held = subnodeLock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT);
  if (held == 0) {
    for (ZBN_Subnode* subnode = subnodeList_; subnode != nullptr; subnode = subnode->getNextSubnode()) {
      ZBN_Collector* collector = subnode->getCollector();
      if (collector != nullptr) {
        logAgentMessage("zbnagent.037", 0, 0, 35, "s", collector->getCollectorNameNative());
        // This repeats the call for collectors reached in the shared walk, so termCollector must
        // bear being called twice. It also reaches a collector added between the two holds, or all
        // of them if the shared hold failed.
        collector->termCollector();
      }
      // The subnodes are deregistered but stay listed: waitForAgentThreads still walks them, and
      // the destructor frees them.
      deregisterSubnode(subnode);
    }
    subnodeLock_.release(ZBN_LOCK_EXCLUSIVE);
  } else {
    logAgentMessage("zbnagent.038", 0, 0, 106, "ssi", "ZBNAgent", "ZBN_Subnode", held);
  }
  if (initialized_.load() != 0) AGF_Shutdown(1);
  // Posted even when the exclusive hold failed, since waitForAgentThreads would otherwise wait
  // forever.
  stopWalkDone_.post();
}

void ZBNAgent::waitForAgentThreads() {
  agentLock_.get();
  const bool walking = stopWalkBegun_;
  agentLock_.release();
  // If no stop has begun, nothing will post, so waiting here would block. If one has, its walk
  // must end before the threads are waited for.
  if (walking) stopWalkDone_.wait();
  // The discovery thread first: once it has ended, no collector is added to
  // or freed from the list that the waits below walk.
  waitForThreadToFinish();
  if (threadManager_ != nullptr) threadManager_->waitForAllThreads();
  // The collectors' and dispatchers' own waits, for those the manager did not count.
  for (ZBN_Subnode* subnode = subnodeList_; subnode != nullptr; subnode = subnode->getNextSubnode()) {
    ZBN_Collector* collector = subnode->getCollector();
    if (collector == nullptr) continue;
    if (std::strcmp(collector->getNodeType(), "ZBNB") == 0) {
      ZBN_Qmgr_Dispatcher* dispatcher = static_cast<ZBN_Broker_Collector*>(collector)->getQmgrDispatcher();
      if (dispatcher != nullptr) dispatcher->waitForThreadToFinish();
    }
    collector->waitForThreadToFinish();
  }
}

int ZBNAgent::agentQMProcessAvailable() {
  agentLock_.get();
  // Reading and clearing share one hold, so only one caller can take the flag: after a reset the
  // first call returns 1 and the next returns 0.
  const int available = static_cast<int>(qmProcessAvailable_);
  qmProcessAvailable_ = 0;
  agentLock_.release();
  return available;
}

void ZBNAgent::resetQMProcessAvailable() {
  agentLock_.get();
  qmProcessAvailable_ = 1;
  agentLock_.release();
}

// Subnodes.

void ZBNAgent::addSubnode(char* name, ZBN_Collector* collector) {
  auto* subnode = new ZBN_Subnode(name, parms_.getAgentID(), collector);
  // The back pointer is set before the subnode is listed, so whoever finds the collector through
  // the list finds its subnode too.
  if (collector != nullptr) collector->setSubnode(subnode);
  const int held = subnodeLock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT);
  if (held != 0) {
    logAgentMessage("zbnagent.012", 0, 0, 106, "ssi", "ZBNAgent", "ZBN_Subnode", held);
    // Not listed: nobody would free it.
    if (collector != nullptr) collector->setSubnode(nullptr);
    delete subnode;
    return;
  }
  // New subnodes go to the front: adding A and then B gives the list B, A.
  subnode->setNextSubnode(subnodeList_);
  subnodeList_ = subnode;
  // Registering inside the exclusive hold keeps it in step with the list, since removeSubnode
  // deregisters under the same hold.
  registerSubnode(subnode);
  subnodeLock_.release(ZBN_LOCK_EXCLUSIVE);
}

void ZBNAgent::registerSubnode(ZBN_Subnode* subnode) {
  char* node = subnode->getNodeChars();
  // A failure is only logged: the host and send calls still follow, and the subnode stays listed.
  int result = AGF_Subnode_Register_nAff(node, kProduct, kVersion, 5, "0000000000000000000008000000000000000000000",
                                         "0000000000000000000000000000000000000000400",
                                         "0000000000000000000000000000000000000000W00",
                                         "0000000000000000000000000000000000000008000",
                                         "0000000000000000000000000000000008000000000");
  if (result == 0) {
    logAgentMessage("zbnagent.014", 0, 0, 25, "s", node);
  } else {
    logAgentMessage("zbnagent.013", 0, 0, 27, "si", node, result);
  }
  result = AGF_SubnodeRegisterHost(node, HOST1_GetInfo(), HOST1_GetLocation(), HOST1_GetAddress());
  if (result != 0) logAgentMessage("zbnagent.052", 0, 0, 72, "si", "AGF_SubnodeRegisterHost", result);
  result = AGF_Subnode_SendRequest();
  // The value 7 is accepted silently along with 0, as it only says that there was nothing to send.
  if (result != 0 && result != kNothingToSend) logAgentMessage("zbnagent.015", 0, 0, 29, "i", result);
}

void ZBNAgent::removeSubnode(ZBN_Collector* collector) {
  const int held = subnodeLock_.get(ZBN_LOCK_EXCLUSIVE, ZBN_LOCK_WAIT);
  if (held != 0) {
    logAgentMessage("zbnagent.016", 0, 0, 106, "ssi", "ZBNAgent", "ZBN_Subnode", held);
    return;
  }
  // Trails one step behind the walk, so the match can be unlinked; null means that the match is
  // the head of the list.
  ZBN_Subnode* previous = nullptr;
  for (ZBN_Subnode* subnode = subnodeList_; subnode != nullptr; subnode = subnode->getNextSubnode()) {
    if (subnode->getCollector() != collector) {
      previous = subnode;
      continue;
    }
    // Must come before the delete, since the node name is read from the subnode.
    deregisterSubnode(subnode);
    if (previous == nullptr) {
      subnodeList_ = subnode->getNextSubnode();
    } else {
      previous->setNextSubnode(subnode->getNextSubnode());
    }
    // Only the subnode is freed here. The collector lives on and must not keep a pointer to it.
    if (collector != nullptr) collector->setSubnode(nullptr);
    delete subnode;
    break;
  }
  subnodeLock_.release(ZBN_LOCK_EXCLUSIVE);
}

void ZBNAgent::deregisterSubnode(ZBN_Subnode* subnode) {
  char* node = subnode->getNodeChars();
  int result = AGF_Subnode_Deregister(node);
  if (result == 0) {
    logAgentMessage("zbnagent.018", 0, 0, 26, "s", node);
  } else {
    logAgentMessage("zbnagent.017", 0, 0, 28, "si", node, result);
  }
  result = AGF_Subnode_SendRequest();
  if (result != 0 && result != kNothingToSend) logAgentMessage("zbnagent.019", 0, 0, 29, "i", result);
}

ZBN_Subnode* ZBNAgent::findSubnode(const char* nodeName) {
  // No lock is taken here: the caller must hold subnodeLock_ for as long as it uses the result,
  // because removeSubnode deletes subnodes. A null name matches nothing and is logged as an empty
  // one.
  for (ZBN_Subnode* subnode = subnodeList_; subnode != nullptr; subnode = subnode->getNextSubnode()) {
    if (nodeName != nullptr && std::strcmp(subnode->getNodeChars(), nodeName) == 0) return subnode;
  }
  logAgentMessage("zbnagent.051", 0, 0, 30, "s", nodeName != nullptr ? nodeName : "");
  return nullptr;
}

// Product events.

void ZBNAgent::setupProductEvents() {
  if (productEventRing_.setup(parms_.getRetainProductEvents())) return;
  // Failure does not end the agent. A pending exception of type 11 is cleared under the name of
  // the array, and the message is logged either way.
  if (pExcHndlr != nullptr && pExcHndlr->getExcType() == 11)
    pExcHndlr->handleAndRemove("ZBNAgent__zbn_zbntprev_data_t__array");
  logAgentMessage("zbnagent.022", 1, 1, 73, "si", "", 9505);
}

// Each letter of types takes one argument from inserts, in order. With "ssi" and "ZBNAgent",
// "ZBN_Subnode", 5, the first text goes to the first qualifier pair, the second to the other pair,
// and prev_rc becomes 5. Surplus values are only traced. The list is consumed, so a caller that
// needs it again must pass a copy.
void ZBN_BuildProductEvent(zbn_zbntprev_data_t* row, const char* originnode, int number, const char* types,
                           va_list inserts) {
  static RAS1_EPB point = RAS1_POINT("zbnagent", "ZBNAgent::addProductEvent");
  // The column is padded with blanks and carries no terminator, so it must be read by its size.
  std::memset(row->originnode, ' ', sizeof row->originnode);
  if (originnode != nullptr) {
    const size_t length = std::strlen(originnode);
    std::memcpy(row->originnode, originnode, ZBN_UTF8CutLength(originnode, length, sizeof row->originnode));
  }
  AGF_GenerateTimeStamp(row->prev_dttm, 0);
  row->prev_event = number;
  row->prev_rc = 0;
  std::memset(row->prev_qual1, ' ', sizeof row->prev_qual1);
  std::memset(row->prev_qual2, ' ', sizeof row->prev_qual2);
  std::memset(row->uprev_qul1, ' ', sizeof row->uprev_qul1);
  std::memset(row->uprev_qul2, ' ', sizeof row->uprev_qul2);
  const bool errors = (RAS1_Sync(&point) & RAS1_ERROR) != 0;
  for (const char* letter = types != nullptr ? types : ""; *letter != '\0'; ++letter) {
    switch (*letter) {
      case 'i': {
        const int value = va_arg(inserts, int);
        // Zero also means that the slot is free: with "ii" and the values 0 and 8, prev_rc ends as
        // 8.
        if (row->prev_rc == 0) {
          row->prev_rc = value;
        } else if (errors) {
          RAS1_Printf(&point, __LINE__, "Unexpected integer product event parameter not supported\n");
        }
        break;
      }
      case 's': {
        const char* text = va_arg(inserts, const char*);
        // The argument has been consumed but fills no slot, so the next text can still take this
        // one.
        if (text == nullptr) break;
        // A leading blank marks a free pair, so a text that itself begins with a blank can be
        // overwritten by the next one.
        if (row->uprev_qul1[0] == ' ') {
          ZBN_SetCharColumn(row->prev_qual1, text, sizeof row->prev_qual1);
          ZBN_SetUTF8CharColumn(row->uprev_qul1, text, sizeof row->uprev_qul1);
        } else if (row->uprev_qul2[0] == ' ') {
          ZBN_SetCharColumn(row->prev_qual2, text, sizeof row->prev_qual2);
          ZBN_SetUTF8CharColumn(row->uprev_qul2, text, sizeof row->uprev_qul2);
        } else if (errors) {
          RAS1_Printf(&point, __LINE__, "Unexpected string product event parameter not supported\n");
        }
        break;
      }
      // The value is unused but must be fetched, or the following letters would read the wrong
      // arguments. A float arrives as a double through variable arguments.
      case 'f':
        (void)va_arg(inserts, double);
        if (errors) RAS1_Printf(&point, __LINE__, "Unexpected product event parameter format %s not supported\n", types);
        break;
      // An unknown letter is stepped over as an int, so a letter whose argument has another type
      // needs its own case.
      default:
        (void)va_arg(inserts, int);
        if (errors) RAS1_Printf(&point, __LINE__, "Unexpected product event parameter format %s not supported\n", types);
        break;
    }
  }
}

void ZBNAgent::addProductEvent(int number, char* types, va_list inserts) {
  if (agentNodeSet_.load() == 0) return;
  zbn_zbntprev_data_t row;
  va_list copy;
  // The builder works on a copy, which leaves the caller's list unread and usable for its own
  // formatting.
  va_copy(copy, inserts);
  ZBN_BuildProductEvent(&row, agentNodeNamePadded_, number, types, copy);
  va_end(copy);
  const uint32_t flags = RAS1_Sync(&kTrace);
  if (flags & RAS1_DETAIL) {
    RAS1_Printf(&kTrace, __LINE__, "Product event; message ID = %d\n", number);
    RAS1_Dump(&kTrace, __LINE__, &row, sizeof row, "");
  }
  if (flags & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "Calling zbn_zbntprev_manager::EventArrived\n");
  const int pushed = zbn_zbntprev_manager::EventArrived(&row, 1);
  if (flags & RAS1_FLOW)
    RAS1_Printf(&kTrace, __LINE__, "Return from zbn_zbntprev_manager::EventArrived, return code:%d\n", pushed);
  // The ring keeps the event whatever EventArrived returned, so a later request can still read it.
  const int held = productEventRing_.add(row);
  if (held != 0) logAgentMessage("zbnagent.020", 0, 0, 106, "ssi", "ZBNAgent", "ZBN_Prod_Events", held);
}

int ZBNAgent::getNextProductEvent(zbn_zbntprev_data_t* row, int* first, int* current) {
  int held = 0;
  // The position lives in the caller's first and current, so several readers can walk the ring
  // independently. The lock result comes back separately in held and does not alter the return
  // value.
  const int copied = productEventRing_.next(row, first, current, &held);
  if (held != 0) logAgentMessage("zbnagent.021", 0, 0, 61, "si", "ProductEvents", held);
  return copied;
}

}  // namespace zbn
