/*
 * Fills a message flow with the nodes described by stored records and passes statistics, printing
 * and record collection on to them. findNodes matches records against the nodes already held;
 * insertNode creates a missing one, links it to the flow and puts it in nodeSet. In the agent
 * build the same nodes are also grouped by sub-flow name in a second set that only refers to them.
 * Node statistics are drawn into the flow once and then served from there while
 * statisticsCollected stays set.
 */
#include "zbn/model/zbncflow.h"

#include <new>

#include "zbn/model/zbncridx.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

ZBN_Message_Flow::ZBN_Message_Flow(const ZBN_Resource_ID* id) : ZBN_VXSI_Resource(ZBN_RT_MESSAGE_FLOW, id) {
  // A constructor cannot return a failure, so it stays in status and whoever created the flow has
  // to test for it.
  if (status != 0) cleanup();
}

ZBN_Message_Flow::ZBN_Message_Flow(const ZBN_MFIR* record)
    : ZBN_VXSI_Resource(static_cast<const ZBN_REIR*>(record)) {
  if (status != 0) cleanup();
}

ZBN_Message_Flow::~ZBN_Message_Flow() { cleanup(); }

void ZBN_Message_Flow::cleanup() {
  nodeSet.cleanup();
#ifdef ZBN_PROFILE_AGENT
  subFlowSet.cleanup();
  // Without this reset a later buildSubFlowCollection would return at once and leave the emptied
  // set empty.
  subFlowsBuilt = 0;
#endif
}

ZBN_VXSI_Resource* ZBN_Message_Flow::findNode(const ZBN_Resource_ID* id) { return nodeSet.findNode(id); }

ZBN_Node* ZBN_Message_Flow::insertNode(const ZBN_Resource_ID* id) {
  ZBN_NOIR record(id);
  return insertNode(&record);
}

// Returns null for a null record, a failed allocation or a node that did not come up. It does not
// look for a node with the same id; findNodes does that before it calls.
ZBN_Node* ZBN_Message_Flow::insertNode(const ZBN_NOIR* record) {
  ZBN_POINT("zbncflow", "ZBN_Message_Flow::insertNode");
  ZBN_ENTRY();
  if (record == nullptr) return nullptr;
  auto* node = new (std::nothrow) ZBN_Node(record);
  if (node == nullptr) {
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Message_Flow::insertNode2");
    return nullptr;
  }
  // The node is not in the set yet, so it has to be deleted here.
  if (!node->OK()) {
    delete node;
    return nullptr;
  }
  node->setParent(this);
  nodeSet.insert(node);
  return node;
}

// Indexes the whole set on each call. A caller that walks many flows should build one index and
// use the other form.
ZBN_ReturnCode ZBN_Message_Flow::findNodes(ZBN_Record_Set* set, int keepAll) {
  if (set == nullptr || set->entries() == 0) return ZBN_ReturnCode();
  ZBN_Record_Index records(*set);
  return findNodes(records, keepAll);
}

// Only records whose parent is this flow and whose type is a node are taken. With keepAll 0 a
// deleted record without a node is passed over; with keepAll 1 it becomes a node too.
ZBN_ReturnCode ZBN_Message_Flow::findNodes(const ZBN_Record_Index& records, int keepAll) {
  ZBN_POINT("zbncflow", "ZBN_Message_Flow::findNodes");
  ZBN_ENTRY();
  for (ZBN_Record* child : records.childrenOf(getRecordId())) {
    if (child->type() != ZBN_RT_NODE) continue;
    auto* stored = static_cast<ZBN_NOIR*>(child);
    auto* node = static_cast<ZBN_Node*>(nodeSet.findAlike(stored));
    if (node != nullptr) {
      // A deleted node comes back to life when a live record turns up: the record is overwritten
      // in place, so pointers to it stay valid. A live node keeps the record it has.
      if (node->isDeleted() && stored->notDeleted() && node->getInformationRecord() != nullptr) {
        *node->getInformationRecord() = *stored;
      }
    } else if (keepAll != 0 || stored->notDeleted()) {
      node = insertNode(stored);
    }
    if (node != nullptr) node->findStatistics(records);
  }
  return ZBN_ReturnCode();
}

void ZBN_Message_Flow::initStatistics() {
  ZBN_POINT("zbncflow", "ZBN_Message_Flow::initStatistics");
  ZBN_ENTRY();
  ZBN_VXSI_Resource::initStatistics();
  ZBN_VXSI_Resource_Set_Iterator next(nodeSet);
  while (ZBN_VXSI_Resource* node = next.getNext()) node->initStatistics();
}

ZBN_ReturnCode ZBN_Message_Flow::getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other) {
  ZBN_POINT("zbncflow", "ZBN_Message_Flow::getStatistics");
  ZBN_ENTRY();
  if (statisticsCollected == 0) {
    ZBN_VXSI_Resource_Set_Iterator next(nodeSet);
    while (ZBN_VXSI_Resource* node = next.getNext()) {
      node->getStatistics(inputStatistics, outputStatistics, otherStatistics);
    }
    // Later calls skip the loop, so the nodes are not asked again for figures the flow already
    // took in.
    statisticsCollected = 1;
  }
  return ZBN_VXSI_Resource::getStatistics(input, output, other);
}

void ZBN_Message_Flow::resetStatistics(ZBN_Broker* broker) {
  // The cast relies on nodeSet holding ZBN_Node objects, which is what insertNode puts there.
  ZBN_VXSI_Resource_Set_Iterator next(nodeSet);
  while (ZBN_VXSI_Resource* node = next.getNext()) static_cast<ZBN_Node*>(node)->resetStatistics(broker);
}

void ZBN_Message_Flow::print() {
  ZBN_VXSI_Resource::print();
#ifdef ZBN_PROFILE_AGENT
  subFlowSet.print();
#endif
  nodeSet.print();
}

ZBN_ReturnCode ZBN_Message_Flow::getRecords(ZBN_Record_Set* set) {
  if (set == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  if (informationRecord == nullptr) return ZBN_ReturnCode(ZBN_RC_NO_INFORMATION);
  // The flow's record goes in ahead of its nodes' records, so the parent comes before its
  // children.
  set->insert(informationRecord);
  ZBN_ReturnCode code;
  ZBN_VXSI_Resource_Set_Iterator next(nodeSet);
  while (ZBN_VXSI_Resource* node = next.getNext()) code = node->getRecords(set);
  return code;
}

#ifdef ZBN_PROFILE_AGENT
// Groups the nodes by name: nodes named A, A, B and one without a name give two sub-flows, A with
// two nodes and B with one.
ZBN_ReturnCode ZBN_Message_Flow::buildSubFlowCollection() {
  ZBN_POINT("zbncflow", "ZBN_Message_Flow::buildSubFlowCollection");
  ZBN_ENTRY();
  if (subFlowsBuilt == 1) return ZBN_ReturnCode();
  ZBN_VXSI_Resource_Set_Iterator next(nodeSet);
  while (ZBN_VXSI_Resource* resource = next.getNext()) {
    auto* node = static_cast<ZBN_Node*>(resource);
    ZBN_String name = node->getSubFlowName();
    if (name.size() == 0) continue;
    ZBN_Sub_Flow* subFlow = subFlowSet.findSubFlow(name);
    if (subFlow == nullptr) {
      subFlow = new (std::nothrow) ZBN_Sub_Flow(name);
      if (subFlow == nullptr) {
        ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Message_Flow::buildSubFlowCollection");
        continue;
      }
      if (!subFlow->OK()) {
        delete subFlow;
        continue;
      }
      subFlowSet.insert(subFlow);
      // Done only when the sub-flow is created, so a further node of the same name does not start
      // its statistics afresh.
      subFlow->initStatistics();
    }
    subFlow->insertNode(node);
  }
  // Nodes inserted from now on are not grouped until cleanup clears this flag.
  subFlowsBuilt = 1;
  return ZBN_ReturnCode();
}
#endif

ZBN_VXSI_Resource* ZBN_Message_Flow_Set::findMessageFlow(const ZBN_Resource_ID* id) { return findAlike(id); }

}  // namespace zbn
