// ZBN_Monitoring_Node: what one node instance writes into the broker's
// segment: its place in the tree, its statistics record, its activation and
// its event template. A node whose segment is no longer the broker's (removed,
// made again by another group, or left behind in a temporary directory whose
// path leads elsewhere now) attaches or makes the current one and takes its
// place there again, with its messages and, without them, at the look the
// process's node watch takes once a clock second (ZBN_Node_Watch). A node
// that could not attach its segment, place its record or store its event
// template (a lock of the segment not had in time) goes on without them and
// gets them at a later look or message. The counts of its messages that could
// not be written meanwhile (no record, a segment that is no longer the
// broker's, a lock not had in time, or a counter maximum whose reset could
// not be had) are kept and written once it has its record and the locks
// (the reset done first), or dropped when the broker's statistics were reset
// after they were kept.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "vx/vxc.h"
#include "zbn/model/zbncbrkr.h"
#include "zbn/plugin/zbnpnode.h"

namespace zbn {

class ZBN_Monitoring_Node {
 public:
  ZBN_Monitoring_Node(const ZBN_Resource_ID* brokerId, const ZBN_Resource_ID* groupId, const ZBN_Resource_ID* flowId,
                      const ZBN_Resource_ID* nodeId, ZBN_ActivateNode override);
  ~ZBN_Monitoring_Node() { cleanup(); }
  ZBN_Monitoring_Node(const ZBN_Monitoring_Node&) = delete;
  ZBN_Monitoring_Node& operator=(const ZBN_Monitoring_Node&) = delete;

  int OK() const { return status == 0; }
  int getStatus() const { return status; }
  int isInitialized() const { return initialized; }
  int isNodeLabelSet() const { return nodeLabelSet; }
  int isActiveForStats() const { return activeForStats; }
  int isActiveForEvents() const { return activeForEvents; }

  void init(const ZBN_Resource_ID* brokerId, const ZBN_Resource_ID* groupId, const ZBN_Resource_ID* flowId,
            const ZBN_Resource_ID* nodeId);
  void cleanup();
  void initializeNode();
  // Checked before a message is counted or posted, and at each look of the
  // node watch: whether the segment was removed at every call, whether it was
  // replaced in any other way once a clock second. A node whose segment is
  // not the broker's any more follows the current one; one that cannot tries
  // again a second later, and so does a node that is not yet settled in its
  // segment.
  void followSegment();
  void updateStatistics(_TimeStamp queued, _TimeStamp elapsed, int size);
  void postEvent(const VXMD* descriptor, ZBN_EVTR* eventTemplate);
  void postException(const VXMD* descriptor);
  int getNodeType();
  void setNodeLabel(ZBN_String* label);
  void setNodeType(ZBN_String* text);
  ZBN_ReturnCode setEventMessage(ZBN_String* text);
  void setSubFlowName(ZBN_String* text);
  void setActivateNode(ZBN_String* text);
  void setQueueTimeCollection(ZBN_String* text);
  ZBN_ReturnCode initEventMessage();
  static unsigned long getThreadId();
  static int getProcessId();

  ZBN_Broker* getBroker() const { return broker; }
  ZBN_Node* getNode() const { return node; }

 private:
  // getNodeType and postEvent with the broker lock held (or before any message).
  int nodeTypeHeld() const { return node != nullptr ? node->getNodeType() : nodeType; }
  void postEventHeld(const VXMD* descriptor, ZBN_EVTR* eventTemplate);
  // Runs initializeNode once all five properties have been set.
  void initializeWhenComplete();
  // Finds or makes group, flow, node and statistics record (under the area
  // lock); resetAll as a node's initialisation does. False when the node has
  // no statistics record.
  bool placeNode(bool resetAll);
  // Attaches the broker's current segment and settles the node in it; the
  // old tree goes (it is detached) whether or not the new one could be had:
  // counts are kept in the node meanwhile. A node that is not settled in a
  // segment that is still current settles there. Under the broker lock alone.
  void follow();
  // Places the node's record (without resetting the others) and stores its
  // event template where either is missing; sets settled. Under the broker
  // lock held exclusive (or before any message).
  bool settle();
  // Writes the counts kept from earlier messages (or drops them for a reset
  // since), once the node has its record: not only with a later message
  // (also at the watch's full check). Under the broker lock.
  void writeKept();
  // The node's broker is usable and its segment still the broker's. Under
  // the broker lock.
  bool segmentCurrentHeld() const;
  // Whether the node has all that settle() makes.
  bool settledHeld() const;

  int32_t status = 0;
  ZBN_Resource_ID brokerId, groupId, flowId, nodeId;
  ZBN_Broker* broker = nullptr;
  ZBN_Execution_Group* executionGroup = nullptr;
  ZBN_Message_Flow* messageFlow = nullptr;
  ZBN_Node* node = nullptr;
  ZBN_STIR* statsRecord = nullptr;
  ZBN_EVTR* eventTemplate = nullptr;
  int32_t nodeType = ZBN_NT_OTHER;
  ZBN_String eventMessage;
  ZBN_String subFlowName;
  int32_t activateNode = ZBN_AN_YES;
  int32_t activateOverride = ZBN_AN_NO_OVERRIDE;
  int32_t nodeTypeSet = 0, nodeLabelSet = 0, initialized = 0, collectQueueTime = 1, eventMessageSet = 0,
          subFlowNameSet = 0, activationSet = 0;
  int32_t activeForStats = 1, activeForEvents = 1;
  // The message threads of the node share the broker tree; following a new
  // segment replaces it alone.
  std::shared_mutex brokerLock;
  // The next full check of the segment (steady-clock ticks), and whether the
  // last attempt to follow failed (then only the full check tries again).
  std::atomic<int64_t> nextSegmentCheck{0};
  std::atomic<int32_t> followFailed{0};
  // The node has its segment, its record (when active for statistics) and its
  // stored event template (when active for events).
  std::atomic<int32_t> settled{0};
  int32_t templateStored = 0;
  // Counts of messages that could not be written, written once the node has
  // its record and the locks, or dropped for a reset since. Guarded by
  // countsLock.
  std::mutex countsLock;
  ZBN_Kept_Counts kept;
};

}  // namespace zbn
