#include "zbn/plugin/zbnpmono.h"

#include <pthread.h>
#include <unistd.h>

#include <mutex>
#include <new>

#include "clock/clock.h"
#include "zbn/plugin/node_watch.h"

namespace zbn {

namespace {

constexpr const char* kUnit = "zbnpmono";
// How often a node asks whether its segment was replaced in a way that its
// removal mark does not show (a key file or temporary directory elsewhere).
constexpr double kSegmentCheckSeconds = 1.0;

// The property words of "activateNode", index = mode.
const char* const kPropertyWords[] = {nullptr, "yes", "no", "eventOnly", "inputOutputOnly", "inputOutputAndEventOnly"};

}  // namespace

ZBN_Monitoring_Node::ZBN_Monitoring_Node(const ZBN_Resource_ID* broker, const ZBN_Resource_ID* group,
                                         const ZBN_Resource_ID* flow, const ZBN_Resource_ID* nodeIdentity,
                                         ZBN_ActivateNode override)
    : activateOverride(override) {
  init(broker, group, flow, nodeIdentity);
  if (status != 0) cleanup();
}

void ZBN_Monitoring_Node::init(const ZBN_Resource_ID* broker, const ZBN_Resource_ID* group,
                               const ZBN_Resource_ID* flow, const ZBN_Resource_ID* nodeIdentity) {
  const char* function = "ZBN_Monitoring_Node::init";
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  if (broker == nullptr || group == nullptr || flow == nullptr || nodeIdentity == nullptr) {
    status = 301;
  } else {
    brokerId = *broker;
    groupId = *group;
    flowId = *flow;
    nodeId = *nodeIdentity;
  }
  if (status == 0) {
    this->broker = new (std::nothrow) ZBN_Broker(&brokerId);
    if (this->broker == nullptr) {
      ZBN_PluginAllocationError(kUnit, __LINE__, function);
      status = 301;
    } else if (!this->broker->OK()) {
      // A lock of the segment not had in time: the node starts without its
      // segment and attaches it with a later message. A segment refused for
      // what it is leaves the node unusable.
      if (this->broker->segmentLockMissed() == 0) status = 301;
      delete this->broker;
      this->broker = nullptr;
    }
  }
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit");
}

void ZBN_Monitoring_Node::cleanup() {
  // No look of the watch is in progress or comes after this.
  ZBN_Node_Watch::remove(this);
  // Counts still kept for want of a lock get one more try.
  {
    std::lock_guard<std::mutex> counts(countsLock);
    if (broker != nullptr && statsRecord != nullptr) broker->addStatistics(statsRecord, kept);
    kept.clear();
  }
  // A deleted mark that cannot be written now (the statistics area's lock
  // not had in time) is written by the watch once the lock is had: else the
  // node would be shown for good.
  if (node != nullptr && broker != nullptr && broker->deleteNode(node) == 0) {
    ZBN_Node_Watch::keepDeletedMark(std::unique_ptr<ZBN_Broker>(broker), node, brokerId, groupId, flowId, nodeId);
    broker = nullptr;
  }
  node = nullptr;
  statsRecord = nullptr;
  messageFlow = nullptr;
  executionGroup = nullptr;
  delete broker;
  broker = nullptr;
  delete eventTemplate;
  eventTemplate = nullptr;
}

unsigned long ZBN_Monitoring_Node::getThreadId() { return static_cast<unsigned long>(pthread_self()); }

int ZBN_Monitoring_Node::getProcessId() { return static_cast<int>(getpid()); }

int ZBN_Monitoring_Node::getNodeType() {
  std::shared_lock<std::shared_mutex> reading(brokerLock);
  return nodeTypeHeld();
}

void ZBN_Monitoring_Node::initializeWhenComplete() {
  if (initialized == 0 && nodeTypeSet && nodeLabelSet && eventMessageSet && subFlowNameSet && activationSet) {
    initializeNode();
  }
}

void ZBN_Monitoring_Node::setNodeLabel(ZBN_String* label) {
  if (status != 0 || label == nullptr) return;
  nodeId.setLabel(label);
  nodeLabelSet = 1;
  initializeWhenComplete();
}

void ZBN_Monitoring_Node::setNodeType(ZBN_String* text) {
  nodeType = ZBN_NT_OTHER;
  if (text != nullptr) {
    if (*text == "input") nodeType = ZBN_NT_INPUT;
    else if (*text == "output") nodeType = ZBN_NT_OUTPUT;
    else if (*text == "subFlowInput") nodeType = ZBN_NT_SUBFLOW_INPUT;
    else if (*text == "subFlowOutput") nodeType = ZBN_NT_SUBFLOW_OUTPUT;
  }
  nodeTypeSet = 1;
  initializeWhenComplete();
}

ZBN_ReturnCode ZBN_Monitoring_Node::setEventMessage(ZBN_String* text) {
  if (text != nullptr) {
    eventMessageSet = 1;
    eventMessage = *text;
  }
  initializeWhenComplete();
  return ZBN_ReturnCode();
}

void ZBN_Monitoring_Node::setSubFlowName(ZBN_String* text) {
  if (text != nullptr) {
    subFlowName = *text;
    subFlowNameSet = 1;
  }
  initializeWhenComplete();
}

void ZBN_Monitoring_Node::setActivateNode(ZBN_String* text) {
  activateNode = ZBN_AN_YES;
  if (text != nullptr) {
    for (int mode = 1; mode <= 5; ++mode) {
      if (*text == kPropertyWords[mode] || text->isEquivalent(kPropertyWords[mode])) {
        activateNode = mode;
        break;
      }
    }
  }
  activationSet = 1;
  initializeWhenComplete();
}

void ZBN_Monitoring_Node::setQueueTimeCollection(ZBN_String* text) {
  collectQueueTime = text != nullptr && *text == "yes" ? 1 : 0;
}

void ZBN_Monitoring_Node::initializeNode() {
  const char* function = "ZBN_Monitoring_Node::initializeNode";
  if (initialized != 0 || status != 0) return;
  ZBN_PluginTrace(kUnit, __LINE__, function, "Entry");
  int mode = activateOverride != ZBN_AN_NO_OVERRIDE ? activateOverride : activateNode;
  bool inputOrOutput = nodeType == ZBN_NT_INPUT || nodeType == ZBN_NT_OUTPUT;
  bool hasMessage = eventMessage.size() != 0;
  switch (mode) {
    case ZBN_AN_YES:
      activeForStats = activeForEvents = 1;
      break;
    case ZBN_AN_NO:
      activeForStats = activeForEvents = 0;
      break;
    case ZBN_AN_EVENT_ONLY:
      activeForStats = 0;
      activeForEvents = hasMessage ? 1 : 0;
      break;
    case ZBN_AN_INPUT_OUTPUT_ONLY:
      activeForStats = activeForEvents = inputOrOutput ? 1 : 0;
      break;
    case ZBN_AN_INPUT_OUTPUT_AND_EVENT_ONLY:
      activeForStats = activeForEvents = inputOrOutput || hasMessage ? 1 : 0;
      break;
    default:
      break;
  }
  // A deleted mark of this node that another instance left for later would
  // hide it once written.
  if (activeForStats) ZBN_Node_Watch::dropDeletedMarks(brokerId, groupId, flowId, nodeId);
  // What cannot be done now (no segment, or a lock of it not had in time) is
  // done at a later look or message (settle); the node counts from its start.
  if (broker != nullptr && activeForStats) placeNode(true);
  if (activeForEvents) initEventMessage();
  settled = settledHeld() ? 1 : 0;
  initialized = 1;
  ZBN_Node_Watch::add(this);
  ZBN_PluginTrace(kUnit, __LINE__, function, "Exit");
}

bool ZBN_Monitoring_Node::placeNode(bool resetAll) {
  // The rebuild, the insertions and the write-back hold the statistics-area
  // lock, so that two nodes starting on an empty area share one broker record.
  ZBN_Stats_Area* area = broker->getStatsArea();
  // Not had in time: reported by the lock, the node goes on without statistics.
  if (!area->lock()) return false;
  if (broker->readStatsArea(1).getCode() == 0) {
    executionGroup = broker->findExecutionGroup(&groupId);
    if (executionGroup == nullptr) executionGroup = broker->insertExecutionGroup(&groupId);
  }
  if (executionGroup != nullptr) {
    executionGroup->setProcessId(getProcessId());
    messageFlow = static_cast<ZBN_Message_Flow*>(executionGroup->findMessageFlow(&flowId));
    if (messageFlow == nullptr) messageFlow = executionGroup->insertMessageFlow(&flowId);
  }
  ZBN_Node* replaced = nullptr;
  if (messageFlow != nullptr) {
    node = static_cast<ZBN_Node*>(messageFlow->findNode(&nodeId));
    if (node == nullptr) {
      node = messageFlow->insertNode(&nodeId);
    } else {
      ZBN_String stored = node->getSubFlowName();
      if (stored == subFlowName || stored.size() == subFlowName.size()) {
        node->undelete();
      } else {
        // A stored node record keeps its size: a name of another length needs
        // a new record. The old one is detached and marked deleted.
        replaced = node;
        ZBN_Record_ID none{};
        if (replaced->getInformationRecord() != nullptr) replaced->getInformationRecord()->setParent(&none);
        broker->deleteNode(replaced);
        messageFlow->getNodes()->remove(replaced);
        node = messageFlow->insertNode(&nodeId);
      }
    }
  }
  if (node != nullptr) {
    node->setNodeType(static_cast<ZBN_NodeType>(nodeType));
    node->setSubFlowName(&subFlowName);
    if (replaced != nullptr) {
      statsRecord = node->insertStatistics(replaced->getStatsRecord());
      if (statsRecord != nullptr) statsRecord->setParent(node->getRecordId());
    } else {
      statsRecord = node->getStatsRecord() != nullptr ? node->getStatsRecord() : node->insertStatistics(nullptr);
    }
  }
  delete replaced;
  if (statsRecord != nullptr && resetAll) {
    // Writes the whole tree, zeroed.
    broker->resetStatistics(0);
  } else if (statsRecord != nullptr) {
    // Only the node's own path is written: the other nodes' counts, read
    // above, are not written back over what they counted since.
    for (ZBN_Record* record : {static_cast<ZBN_Record*>(broker->getInformationRecord()),
                               static_cast<ZBN_Record*>(executionGroup->getInformationRecord()),
                               static_cast<ZBN_Record*>(messageFlow->getInformationRecord()),
                               static_cast<ZBN_Record*>(node->getInformationRecord())}) {
      if (record != nullptr) broker->putRecord(record);
    }
    if (statsRecord->lock()) {
      broker->putRecord(statsRecord);
      statsRecord->unlock();
    }
  }
  area->unlock();
  return statsRecord != nullptr;
}

void ZBN_Monitoring_Node::followSegment() {
  if (initialized == 0 || status != 0) return;
  const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  bool stale = false;
  {
    std::shared_lock<std::shared_mutex> reading(brokerLock);
    int64_t due = nextSegmentCheck.load();
    const int64_t next = agf::deadlineAfterSeconds(kSegmentCheckSeconds).time_since_epoch().count();
    // One thread of the node makes each full check.
    const bool full = now >= due && nextSegmentCheck.compare_exchange_strong(due, next);
    if (settled.load() == 0 || broker == nullptr) {
      // Not settled in its segment yet: tried again at each full check.
      stale = full;
    } else if (full) {
      stale = broker->isSegmentReplaced() != 0;
    } else if (followFailed.load() == 0) {
      stale = broker->isSegmentRemoved() != 0;
    }
    // Counts kept for want of a lock (or of the reset at a counter maximum)
    // are written at the full check too: an idle node has no later message
    // that would write them.
    if (full && !stale && settled.load() != 0) writeKept();
  }
  if (stale) follow();
}

bool ZBN_Monitoring_Node::segmentCurrentHeld() const {
  return broker != nullptr && broker->OK() && broker->getStatsArea() != nullptr && broker->getStatsArea()->OK() &&
         broker->isSegmentReplaced() == 0;
}

void ZBN_Monitoring_Node::follow() {
  const char* function = "ZBN_Monitoring_Node::follow";
  // A new attachment is made, and an old one let go, outside the node's
  // lock (declared before it, they go after it is let go): their lock waits
  // do not hold up the node's messages.
  std::unique_ptr<ZBN_Broker> fresh;
  std::unique_ptr<ZBN_Broker> old;
  bool current;
  {
    std::shared_lock<std::shared_mutex> reading(brokerLock);
    current = segmentCurrentHeld();
  }
  if (!current) {
    ZBN_PluginTrace(kUnit, __LINE__, function,
                    "Segment replaced or not attached: attaching the broker's current segment");
    fresh.reset(new (std::nothrow) ZBN_Broker(&brokerId));
    if (fresh == nullptr) ZBN_PluginAllocationError(kUnit, __LINE__, function);
  }
  std::unique_lock<std::shared_mutex> writing(brokerLock);
  // Another thread of the node may have followed or settled meanwhile.
  if (segmentCurrentHeld()) {
    if (settled.load() == 0) followFailed = settle() ? 0 : 1;
    return;
  }
  // The old tree's records are in a segment that is no longer the broker's:
  // nothing more is written there (counts are kept until the node has its new
  // record), and detaching it lets it go with the last process out.
  old.reset(broker);
  broker = nullptr;
  executionGroup = nullptr;
  messageFlow = nullptr;
  node = nullptr;
  statsRecord = nullptr;
  templateStored = 0;
  settled = 0;
  {
    // The reset time noted with the kept counts is the old segment's.
    std::lock_guard<std::mutex> counts(countsLock);
    kept.resetTimeKnown = 0;
  }
  if (fresh == nullptr || !fresh->OK()) {
    // Reported where it failed; tried again at the next full check.
    followFailed = 1;
    return;
  }
  broker = fresh.release();
  // The counts of the other nodes in the segment stay: only a node's
  // initialisation resets the broker's statistics.
  followFailed = settle() ? 0 : 1;
}

bool ZBN_Monitoring_Node::settle() {
  if (activeForStats && statsRecord == nullptr) {
    // Whatever an attempt that failed half-way found is found again.
    executionGroup = nullptr;
    messageFlow = nullptr;
    node = nullptr;
    placeNode(false);
  }
  writeKept();
  if (activeForEvents && templateStored == 0) initEventMessage();
  settled = settledHeld() ? 1 : 0;
  return settled.load() != 0;
}

void ZBN_Monitoring_Node::writeKept() {
  if (broker == nullptr || statsRecord == nullptr) return;
  std::lock_guard<std::mutex> counts(countsLock);
  broker->addStatistics(statsRecord, kept);
}

bool ZBN_Monitoring_Node::settledHeld() const {
  return broker != nullptr && (activeForStats == 0 || statsRecord != nullptr) &&
         (activeForEvents == 0 || templateStored != 0);
}

ZBN_ReturnCode ZBN_Monitoring_Node::initEventMessage() {
  const char* function = "ZBN_Monitoring_Node::initEventMessage";
  templateStored = eventMessage.size() == 0 ? 1 : 0;
  if (eventMessage.size() == 0) return ZBN_ReturnCode();
  ZBN_String group = *groupId.getLabel();
  ZBN_String flow = *flowId.getLabel();
  ZBN_String label = *nodeId.getLabel();
  delete eventTemplate;
  eventTemplate = new (std::nothrow)
      ZBN_EVTR(&group, &flow, &label, static_cast<ZBN_NodeType>(nodeTypeHeld()), &eventMessage);
  if (eventTemplate == nullptr) {
    ZBN_PluginAllocationError(kUnit, __LINE__, function);
    return ZBN_ReturnCode(ZBN_RC_ALLOCATION);
  }
  if (broker != nullptr && broker->OK()) {
    ZBN_EVTR* stored = broker->setEventTemplate(eventTemplate);
    if (stored != nullptr && stored != eventTemplate) *eventTemplate = *stored;
    // Not stored (a lock not had in time): stored with a later message.
    templateStored = stored != nullptr ? 1 : 0;
  }
  return ZBN_ReturnCode();
}

void ZBN_Monitoring_Node::updateStatistics(_TimeStamp queued, _TimeStamp elapsed, int size) {
  if (collectQueueTime == 0) queued = {0, 0};
  std::shared_lock<std::shared_mutex> reading(brokerLock);
  std::lock_guard<std::mutex> counts(countsLock);
  // Counts kept from messages that could not be written go in first (or are
  // dropped for a reset since); while they cannot, this message is kept with
  // them (one lock wait per message).
  bool written = false;
  int code = 0;
  if (broker != nullptr && statsRecord != nullptr) {
    broker->addStatistics(statsRecord, kept);
    if (kept.isEmpty()) {
      code = broker->updateStatistics(statsRecord, queued, elapsed, size).getCode();
      written = code != ZBN_RC_MUTEX && code != ZBN_RC_UNUSABLE && code != ZBN_RC_COUNTER_MAX;
    }
  }
  if (written) return;
  kept.keep(broker, queued, elapsed, size);
  // Met the maximum, reported, and its reset not had: done with the writing.
  if (code == ZBN_RC_COUNTER_MAX) kept.maximumReported = 1;
}

void ZBN_Monitoring_Node::postEvent(const VXMD* descriptor, ZBN_EVTR* given) {
  std::shared_lock<std::shared_mutex> reading(brokerLock);
  postEventHeld(descriptor, given);
}

void ZBN_Monitoring_Node::postEventHeld(const VXMD* descriptor, ZBN_EVTR* given) {
  // The node's own template names its record only once stored in this
  // segment: before that (or still naming one of a segment it left) an event
  // would point at no template, or at another node's.
  ZBN_EVTR* used = given != nullptr ? given : templateStored != 0 ? eventTemplate : nullptr;
  if (status != 0 || used == nullptr || descriptor == nullptr || broker == nullptr) return;
  ZBN_EVDR data(descriptor, static_cast<int>(getThreadId()));
  data.setParent(used->getRecordId());
  broker->postEvent(&data);
}

void ZBN_Monitoring_Node::postException(const VXMD* descriptor) {
  if (status != 0 || descriptor == nullptr) return;
  const int type = getNodeType();
  CCI_EXCEPTION_ST record{};
  int32_t rc = 0;
  cciGetLastExceptionData(&rc, &record);
  ZBN_String text("Exception found in ");
  if (record.file != nullptr) text += record.file;
  text += "(";
  if (record.function != nullptr) text += record.function;
  text += "). ";
  if (record.traceText != nullptr) text += record.traceText;
  ZBN_String group = *groupId.getLabel();
  ZBN_String flow = *flowId.getLabel();
  ZBN_String label = *nodeId.getLabel();
  ZBN_EVTR exceptionTemplate(&group, &flow, &label, static_cast<ZBN_NodeType>(type), &text);
  std::shared_lock<std::shared_mutex> reading(brokerLock);
  if (broker != nullptr) postEventHeld(descriptor, broker->setEventTemplate(&exceptionTemplate));
}

}  // namespace zbn
