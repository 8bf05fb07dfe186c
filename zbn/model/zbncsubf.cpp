/*
 * Groups nodes by sub-flow name and adds up their statistics in three records: input, output and
 * other. initStatistics has to run before getStatistics, since it creates or resets these records
 * and clears the flag that marks them as filled. The first getStatistics after it walks the nodes;
 * later calls only add the stored totals to the caller's records. The file also registers the
 * class with the RW factory, so that an object can be made from its class id.
 */
#include "zbn/model/zbncsubf.h"

#include <new>

#include "rw/factory.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

RWClassID ZBN_Sub_Flow::myAtom = 32746;

namespace {

RWCollectable* rwCreateZBN_Sub_Flow() { return new ZBN_Sub_Flow; }

class RWInitCtorZBN_Sub_Flow {
 public:
  RWInitCtorZBN_Sub_Flow() { getRWFactory()->addFunction(rwCreateZBN_Sub_Flow, ZBN_Sub_Flow::myAtom, "ZBN_Sub_Flow"); }
  ~RWInitCtorZBN_Sub_Flow() { getRWFactory()->removeFunction(ZBN_Sub_Flow::myAtom); }
};
// Constructed at program start and destroyed at exit, which adds the create function to the
// factory and removes it again.
RWInitCtorZBN_Sub_Flow rwDummyZBN_Sub_Flow;

// The sub-flow record a node of the given type counts in: 1 input, 2
// output, 3 other, 0 none. Sub-flow input and output nodes are the
// sub-flow's input and output.
int subFlowKind(int nodeType) {
  switch (nodeType) {
    case ZBN_NT_INPUT:
    case ZBN_NT_SUBFLOW_INPUT:
      return 1;
    case ZBN_NT_OUTPUT:
    case ZBN_NT_SUBFLOW_OUTPUT:
      return 2;
    case ZBN_NT_OTHER:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

RWCollectable* ZBN_Sub_Flow::newSpecies() const { return rwCreateZBN_Sub_Flow(); }

ZBN_Sub_Flow::ZBN_Sub_Flow() = default;

ZBN_Sub_Flow::ZBN_Sub_Flow(ZBN_String subFlowName) : name(subFlowName) {
  if (!OK()) cleanup();
}

ZBN_Sub_Flow::~ZBN_Sub_Flow() { cleanup(); }

void ZBN_Sub_Flow::cleanup() {
  delete inputStatistics;
  delete outputStatistics;
  delete otherStatistics;
  inputStatistics = outputStatistics = otherStatistics = nullptr;
  // Drops the references without destroying the nodes, which belong to the flow.
  nodeSet.clear();
}

void ZBN_Sub_Flow::insertNode(ZBN_Node* node) {
  if (node != nullptr) nodeSet.insert(node);
}

void ZBN_Sub_Flow::initStatistics() {
  ZBN_POINT("zbncsubf", "ZBN_Sub_Flow::initStatistics");
  for (ZBN_STIR** record : {&inputStatistics, &outputStatistics, &otherStatistics}) {
    // An existing record is reset rather than replaced, so repeated calls allocate nothing new.
    if (*record != nullptr) {
      (*record)->reset();
      continue;
    }
    *record = new (std::nothrow) ZBN_STIR(1);
    if (*record == nullptr) ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Sub_Flow::initStatistics");
  }
  statisticsCollected = 0;
}

ZBN_ReturnCode ZBN_Sub_Flow::getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other) {
  ZBN_POINT("zbncsubf", "ZBN_Sub_Flow::getStatistics");
  ZBN_ENTRY();
  // Indexed by subFlowKind(). Slot 0 is null, so nodes of uncounted types are skipped below.
  ZBN_STIR* own[] = {nullptr, inputStatistics, outputStatistics, otherStatistics};
  // Without this flag a second call would add the nodes' counts to the records again. Nodes
  // inserted after the first call are left out until initStatistics() clears it.
  if (statisticsCollected == 0) {
    ZBN_VXSI_Resource_Set_Iterator next(nodeSet);
    while (ZBN_VXSI_Resource* resource = next.getNext()) {
      auto* node = static_cast<ZBN_Node*>(resource);
      ZBN_STIR* target = own[subFlowKind(node->getNodeType())];
      if (target != nullptr && node->getStatsRecord() != nullptr) *target += *node->getStatsRecord();
    }
    statisticsCollected = 1;
  }
  ZBN_ReturnCode code;
  const std::pair<ZBN_STIR*, ZBN_STIR*> pairs[] = {
      {input, inputStatistics}, {output, outputStatistics}, {other, otherStatistics}};
  // A missing record on either side sets the code to ZBN_RC_NO_RECORD, but the other pairs are
  // still added.
  for (const auto& [caller, mine] : pairs) {
    if (caller == nullptr || mine == nullptr) {
      code = ZBN_ReturnCode(ZBN_RC_NO_RECORD);
      continue;
    }
    *caller += *mine;
  }
  return code;
}

void ZBN_Sub_Flow::print() {
  ZBN_POINT("zbncsubf", "ZBN_Sub_Flow::print");
  ZBN_TraceLine(&RAS1__EPB_, __LINE__, "Type                : Sub-Flow");
  ZBN_String line = ZBN_Format_Message("Name                : %s", name.getcValue());
  ZBN_TraceLine(&RAS1__EPB_, __LINE__, line);
}

ZBN_Sub_Flow* ZBN_Sub_Flow_Set::findSubFlow(ZBN_String name) {
  // Nodes outside a sub-flow have an empty name, so an empty name must find nothing.
  if (name.size() == 0) return nullptr;
  ZBN_Sub_Flow_Set_Iterator next(*this);
  while (ZBN_Sub_Flow* subFlow = next.getNext()) {
    if (subFlow->alike(name)) return subFlow;
  }
  return nullptr;
}

ZBN_Sub_Flow* ZBN_Sub_Flow_Set::findSubFlow(ZBN_Node* node) {
  return node != nullptr ? findSubFlow(node->getSubFlowName()) : nullptr;
}

void ZBN_Sub_Flow_Set::print() {
  ZBN_Sub_Flow_Set_Iterator next(*this);
  while (ZBN_Sub_Flow* subFlow = next.getNext()) subFlow->print();
}

}  // namespace zbn
