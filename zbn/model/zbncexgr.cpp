/*
 * Keeps an execution group's message flows in step with the stored records and passes statistics,
 * printing and record collection down to them. findMessageFlows takes the group's child records,
 * finds or inserts a flow for each and lets the flow look for its nodes in the same index. The
 * flows sit in messageFlowSet, have this group as parent and are released by cleanup. Totals are
 * gathered from the flows on the first request and kept.
 */
#include "zbn/model/zbncexgr.h"

#include <new>

#include "zbn/model/zbncridx.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

ZBN_Execution_Group::ZBN_Execution_Group(const ZBN_Resource_ID* id)
    : ZBN_VXSI_Resource(ZBN_RT_EXECUTION_GROUP, id) {
  // The destructor runs cleanup again on an object that failed here, so cleanup has to bear a
  // second call.
  if (status != 0) cleanup();
}

ZBN_Execution_Group::ZBN_Execution_Group(const ZBN_EGIR* record)
    : ZBN_VXSI_Resource(static_cast<const ZBN_REIR*>(record)) {
  if (status != 0) {
    cleanup();
  } else if (record != nullptr) {
    // The base constructor sees only the ZBN_REIR part of the record, so the process id has to be
    // carried over separately.
    setProcessId(record->getProcessId());
  }
}

ZBN_Execution_Group::~ZBN_Execution_Group() { cleanup(); }

void ZBN_Execution_Group::cleanup() { messageFlowSet.cleanup(); }

ZBN_Message_Flow* ZBN_Execution_Group::insertMessageFlow(const ZBN_Resource_ID* id) {
  ZBN_MFIR record(id);
  // The record lives on the stack for the length of this call.
  return insertMessageFlow(&record);
}

// Returns the new flow, which stays in this group's set, or null for a null record, lack of memory
// or a flow that is not OK. It does not look for a flow with the same id; findMessageFlows does
// that first.
ZBN_Message_Flow* ZBN_Execution_Group::insertMessageFlow(const ZBN_MFIR* record) {
  ZBN_POINT("zbncexgr", "ZBN_Execution_Group::insertMessageFlow");
  ZBN_ENTRY();
  if (record == nullptr) return nullptr;
  auto* flow = new (std::nothrow) ZBN_Message_Flow(record);
  if (flow == nullptr) {
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Execution_Group::insertMessageFlow2");
    return nullptr;
  }
  if (!flow->OK()) {
    delete flow;
    return nullptr;
  }
  // The parent is set before the flow becomes reachable through the set.
  flow->setParent(this);
  messageFlowSet.insert(flow);
  return flow;
}

ZBN_ReturnCode ZBN_Execution_Group::findMessageFlows(ZBN_Record_Set* set, int keepAll) {
  if (set == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  // An empty set changes nothing: flows without nodes stay, even with keepAll 0.
  if (set->entries() == 0) return ZBN_ReturnCode();
  ZBN_Record_Index records(*set);
  return findMessageFlows(records, keepAll);
}

// Goes by the records, so a flow already in the set but without a record is not visited and stays
// as it is.
ZBN_ReturnCode ZBN_Execution_Group::findMessageFlows(const ZBN_Record_Index& records, int keepAll) {
  ZBN_POINT("zbncexgr", "ZBN_Execution_Group::findMessageFlows");
  ZBN_ENTRY();
  ZBN_ReturnCode code;
  for (ZBN_Record* child : records.childrenOf(getRecordId())) {
    // The children can be of other types, and the cast below is valid only for a message flow
    // record.
    if (child->type() != ZBN_RT_MESSAGE_FLOW) continue;
    auto* stored = static_cast<ZBN_MFIR*>(child);
    auto* flow = static_cast<ZBN_Message_Flow*>(messageFlowSet.findAlike(stored));
    if (flow == nullptr) flow = insertMessageFlow(stored);
    if (flow == nullptr) {
      // One flow that cannot be made does not stop the others; the code is kept and returned at
      // the end.
      code = ZBN_ReturnCode(ZBN_RC_NOT_FOUND);
      continue;
    }
    flow->findNodes(records, keepAll);
    if (flow->nodes() == 0 && keepAll == 0) {
      // Removed before the delete, or the set would be left with a dangling pointer.
      messageFlowSet.remove(flow);
      delete flow;
    }
  }
  return code;
}

// Gives 0 when there is no information record; setProcessId then does nothing.
int ZBN_Execution_Group::getProcessId() const {
  ZBN_EGIR* record = getInformationRecord();
  return record != nullptr ? record->getProcessId() : 0;
}

void ZBN_Execution_Group::setProcessId(int pid) {
  if (ZBN_EGIR* record = getInformationRecord()) record->setProcessId(pid);
}

void ZBN_Execution_Group::initStatistics() {
  ZBN_POINT("zbncexgr", "ZBN_Execution_Group::initStatistics");
  ZBN_ENTRY();
  ZBN_VXSI_Resource::initStatistics();
  ZBN_VXSI_Resource_Set_Iterator next(messageFlowSet);
  while (ZBN_VXSI_Resource* flow = next.getNext()) flow->initStatistics();
}

ZBN_ReturnCode ZBN_Execution_Group::getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other) {
  ZBN_POINT("zbncexgr", "ZBN_Execution_Group::getStatistics");
  ZBN_ENTRY();
  // The flows add to this group's own records, so a second pass would count them twice. Later
  // calls skip it and pass on the totals already held.
  if (statisticsCollected == 0) {
    ZBN_VXSI_Resource_Set_Iterator next(messageFlowSet);
    while (ZBN_VXSI_Resource* flow = next.getNext()) {
      flow->getStatistics(inputStatistics, outputStatistics, otherStatistics);
    }
    statisticsCollected = 1;
  }
  return ZBN_VXSI_Resource::getStatistics(input, output, other);
}

void ZBN_Execution_Group::resetStatistics(ZBN_Broker* broker) {
  ZBN_VXSI_Resource_Set_Iterator next(messageFlowSet);
  while (ZBN_VXSI_Resource* flow = next.getNext()) static_cast<ZBN_Message_Flow*>(flow)->resetStatistics(broker);
}

void ZBN_Execution_Group::print() {
  ZBN_VXSI_Resource::print();
  messageFlowSet.print();
}

// Puts the group's own record ahead of those of its flows. Without an information record it
// returns early, and the flows are not asked either.
ZBN_ReturnCode ZBN_Execution_Group::getRecords(ZBN_Record_Set* set) {
  if (set == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  if (informationRecord == nullptr) return ZBN_ReturnCode(ZBN_RC_NO_INFORMATION);
  set->insert(informationRecord);
  ZBN_ReturnCode code;
  ZBN_VXSI_Resource_Set_Iterator next(messageFlowSet);
  while (ZBN_VXSI_Resource* flow = next.getNext()) code = flow->getRecords(set);
  return code;
}

}  // namespace zbn
