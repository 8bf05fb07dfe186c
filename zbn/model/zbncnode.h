// ZBN_Node: a monitoring node placed in a message flow, the leaf of a
// broker's tree: its node record (type, sub-flow name) and its own
// statistics record. ZBN_Node_Set: the owning set of a flow's nodes.
#pragma once

#include "zbn/model/zbncres.h"

namespace zbn {

class ZBN_Broker;
class ZBN_Record_Index;

class ZBN_Node : public ZBN_VXSI_Resource {
 public:
  explicit ZBN_Node(const ZBN_Resource_ID* id);
  explicit ZBN_Node(const ZBN_NOIR* record);
  ~ZBN_Node() override;

  void init();
  void cleanup();
  ZBN_NOIR* getInformationRecord() const { return static_cast<ZBN_NOIR*>(informationRecord); }
  ZBN_STIR* getStatsRecord() const { return statsRecord; }
  ZBN_STIR* insertStatistics(const ZBN_STIR* stir);
  ZBN_ReturnCode findStatistics(ZBN_Record_Set* set);
  // The same from records indexed by parent id (the rebuild's form).
  ZBN_ReturnCode findStatistics(const ZBN_Record_Index& records);
  int getNodeType() const;
  void setNodeType(ZBN_NodeType type);
  ZBN_String getSubFlowName() const;
  void setSubFlowName(ZBN_String* name);
  void setLabel(const ZBN_String* label);
  void markDeleted();
  void undelete();
  int isDeleted() const;

  void initStatistics() override;
  ZBN_ReturnCode getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other) override;
  void resetStatistics(ZBN_Broker* broker);
  ZBN_ReturnCode getRecords(ZBN_Record_Set* set) override;

 private:
  ZBN_STIR* rollUpRecord();

  ZBN_STIR* statsRecord = nullptr;
};

class ZBN_Node_Set : public ZBN_VXSI_Resource_Set {
 public:
  ZBN_Node_Set() = default;
  ZBN_VXSI_Resource* findNode(const ZBN_Resource_ID* id);
};

// Where a node of the given type counts in its flow: 1 input, 2 output, 3 to
// 5 other, anything else nowhere (0).
int ZBN_RollUpKind(int nodeType);

}  // namespace zbn
