// ZBN_Message_Flow: one flow of an execution group with its monitoring
// nodes (and, in the broker agent, the sub-flows they form).
// ZBN_Message_Flow_Set: the owning set of a group's flows.
#pragma once

#include "zbn/model/zbncnode.h"
#ifdef ZBN_PROFILE_AGENT
#include "zbn/model/zbncsubf.h"
#endif

namespace zbn {

class ZBN_Message_Flow : public ZBN_VXSI_Resource {
 public:
  explicit ZBN_Message_Flow(const ZBN_Resource_ID* id);
  explicit ZBN_Message_Flow(const ZBN_MFIR* record);
  ~ZBN_Message_Flow() override;

  void cleanup();
  ZBN_VXSI_Resource* findNode(const ZBN_Resource_ID* id);
  ZBN_Node* insertNode(const ZBN_Resource_ID* id);
  ZBN_Node* insertNode(const ZBN_NOIR* record);
  ZBN_ReturnCode findNodes(ZBN_Record_Set* set, int keepAll);
  // The same from records indexed by parent id (the rebuild's form).
  ZBN_ReturnCode findNodes(const ZBN_Record_Index& records, int keepAll);
  int nodes() const { return static_cast<int>(nodeSet.entries()); }
  ZBN_Node_Set* getNodes() { return &nodeSet; }
  ZBN_MFIR* getInformationRecord() const { return static_cast<ZBN_MFIR*>(informationRecord); }

  void initStatistics() override;
  ZBN_ReturnCode getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other) override;
  void resetStatistics(ZBN_Broker* broker);
  void print() override;
  ZBN_ReturnCode getRecords(ZBN_Record_Set* set) override;

#ifdef ZBN_PROFILE_AGENT
  ZBN_ReturnCode buildSubFlowCollection();
  ZBN_Sub_Flow* findSubFlow(ZBN_String name) { return subFlowSet.findSubFlow(name); }
  ZBN_Sub_Flow_Set* getSubFlows() { return &subFlowSet; }
#endif

 private:
  ZBN_Node_Set nodeSet;
#ifdef ZBN_PROFILE_AGENT
  // A sub-flow only refers to nodes of nodeSet and never touches them when
  // it goes.
  ZBN_Sub_Flow_Set subFlowSet;
  int32_t subFlowsBuilt = 0;
#endif
};

class ZBN_Message_Flow_Set : public ZBN_VXSI_Resource_Set {
 public:
  ZBN_Message_Flow_Set() = default;
  ZBN_VXSI_Resource* findMessageFlow(const ZBN_Resource_ID* id);
};

}  // namespace zbn
