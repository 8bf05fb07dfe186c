/*
 * Builds, fills and reads one node of a flow, pairing the information record held by the base
 * class with a statistics record the node allocates and owns. Construction runs init, which links
 * the statistics record to the information record's id; findStatistics later looks through the
 * children of the node's record id and overwrites that record in place. getStatistics copies it
 * into the base class's input, output or other record and lets the base class finish the call. A
 * failed construction leaves a nonzero status and no statistics record.
 */
#include "zbn/model/zbncnode.h"

#include <new>

#include "zbn/model/zbncbrkr.h"
#include "zbn/model/zbncridx.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

// For a type not listed the result is 0, rollUpRecord then gives null, and getStatistics copies
// nothing for the node.
int ZBN_RollUpKind(int nodeType) {
  switch (nodeType) {
    case ZBN_NT_INPUT:
      return 1;
    case ZBN_NT_OUTPUT:
      return 2;
    case ZBN_NT_OTHER:
    case ZBN_NT_SUBFLOW_INPUT:
    case ZBN_NT_SUBFLOW_OUTPUT:
      return 3;
    default:
      return 0;
  }
}

ZBN_Node::ZBN_Node(const ZBN_Resource_ID* id) : ZBN_VXSI_Resource(ZBN_RT_NODE, id) {
  init();
  if (status != 0) cleanup();
}

ZBN_Node::ZBN_Node(const ZBN_NOIR* record) : ZBN_VXSI_Resource(static_cast<const ZBN_REIR*>(record)) {
  init();
  // The base constructor gets the record only as a ZBN_REIR, so the type and sub-flow name are
  // carried over here.
  if (status == 0 && record != nullptr) {
    setNodeType(record->getNodeType());
    ZBN_String name = record->getSubFlowName();
    setSubFlowName(&name);
  }
  if (status != 0) cleanup();
}

ZBN_Node::~ZBN_Node() { cleanup(); }

void ZBN_Node::init() {
  ZBN_POINT("zbncnode", "ZBN_Node::init");
  ZBN_ENTRY();
  // When the base constructor has already failed, its status is kept and nothing is allocated.
  if (status != 0) return;
  statsRecord = new (std::nothrow) ZBN_STIR(1);
  if (statsRecord == nullptr) {
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Node::init");
    status = 301;
    return;
  }
  if (!statsRecord->OK()) {
    status = 301;
    return;
  }
  if (informationRecord != nullptr) statsRecord->setParent(informationRecord->getRecordId());
}

void ZBN_Node::cleanup() {
  delete statsRecord;
  // A failed constructor has already run cleanup when the destructor runs it again; the null
  // pointer makes that second delete harmless.
  statsRecord = nullptr;
}

ZBN_STIR* ZBN_Node::insertStatistics(const ZBN_STIR* stir) {
  // The contents are assigned into the node's own record, so pointers handed out by getStatsRecord
  // stay valid. With a null stir the old figures remain.
  if (statsRecord != nullptr && stir != nullptr) *statsRecord = *stir;
  return statsRecord;
}

ZBN_ReturnCode ZBN_Node::findStatistics(ZBN_Record_Set* set) {
  // A null or empty set gives the default code, not ZBN_RC_NOT_FOUND, which is kept for records
  // that were searched without a match.
  if (set == nullptr || set->entries() == 0) return ZBN_ReturnCode();
  ZBN_Record_Index records(*set);
  return findStatistics(records);
}

ZBN_ReturnCode ZBN_Node::findStatistics(const ZBN_Record_Index& records) {
  ZBN_POINT("zbncnode", "ZBN_Node::findStatistics");
  ZBN_ENTRY();
  for (ZBN_Record* child : records.childrenOf(getRecordId())) {
    if (child->type() != ZBN_RT_STATISTICS) continue;
    // The first statistics child wins; later ones are not looked at.
    insertStatistics(static_cast<const ZBN_STIR*>(child));
    return ZBN_ReturnCode();
  }
  return ZBN_ReturnCode(ZBN_RC_NOT_FOUND);
}

int ZBN_Node::getNodeType() const {
  ZBN_NOIR* record = getInformationRecord();
  return record != nullptr ? record->getNodeType() : ZBN_NT_OTHER;
}

void ZBN_Node::setNodeType(ZBN_NodeType type) {
  if (ZBN_NOIR* record = getInformationRecord()) record->setNodeType(type);
}

ZBN_String ZBN_Node::getSubFlowName() const {
  ZBN_NOIR* record = getInformationRecord();
  return record != nullptr ? record->getSubFlowName() : ZBN_String();
}

void ZBN_Node::setSubFlowName(ZBN_String* name) {
  if (ZBN_NOIR* record = getInformationRecord()) record->setSubFlowName(name);
}

void ZBN_Node::setLabel(const ZBN_String* label) {
  if (label != nullptr && informationRecord != nullptr) informationRecord->setLabel(label);
}

void ZBN_Node::markDeleted() {
  if (informationRecord != nullptr) informationRecord->markDeleted();
}

void ZBN_Node::undelete() {
  if (informationRecord != nullptr) informationRecord->undelete();
}

int ZBN_Node::isDeleted() const { return informationRecord != nullptr ? informationRecord->isDeleted() : 0; }

void ZBN_Node::initStatistics() {
  ZBN_POINT("zbncnode", "ZBN_Node::initStatistics");
  ZBN_ENTRY();
  ZBN_VXSI_Resource::initStatistics();
}

ZBN_STIR* ZBN_Node::rollUpRecord() {
  switch (ZBN_RollUpKind(getNodeType())) {
    case 1:
      return inputStatistics;
    case 2:
      return outputStatistics;
    case 3:
      return otherStatistics;
    default:
      return nullptr;
  }
}

ZBN_ReturnCode ZBN_Node::getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other) {
  ZBN_POINT("zbncnode", "ZBN_Node::getStatistics");
  ZBN_ENTRY();
  // The copy is made once: until statisticsCollected is zero again, later changes to statsRecord
  // do not reach the roll-up record.
  if (statisticsCollected == 0 && informationRecord != nullptr) {
    ZBN_STIR* own = rollUpRecord();
    if (own != nullptr && statsRecord != nullptr) *own = *statsRecord;
    statisticsCollected = 1;
  }
  return ZBN_VXSI_Resource::getStatistics(input, output, other);
}

void ZBN_Node::resetStatistics(ZBN_Broker* broker) {
  if (statsRecord == nullptr) return;
  if (broker != nullptr) {
    broker->resetStatistics(statsRecord);
  } else {
    statsRecord->reset();
  }
}

ZBN_ReturnCode ZBN_Node::getRecords(ZBN_Record_Set* set) {
  if (set == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  ZBN_ReturnCode code;
  if (informationRecord != nullptr) {
    set->insert(informationRecord);
  } else {
    // A missing record does not end the call; the other one is still inserted, and the code tells
    // the caller that the set is incomplete.
    code = ZBN_ReturnCode(ZBN_RC_NO_INFORMATION);
  }
  if (statsRecord != nullptr) {
    set->insert(statsRecord);
  } else {
    code = ZBN_ReturnCode(ZBN_RC_NO_INFORMATION);
  }
  return code;
}

ZBN_VXSI_Resource* ZBN_Node_Set::findNode(const ZBN_Resource_ID* id) { return findAlike(id); }

}  // namespace zbn
