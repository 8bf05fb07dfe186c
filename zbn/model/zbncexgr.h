// ZBN_Execution_Group: one execution-group process of a broker with its
// flows and process id; in the broker agent also the job fields filled from
// the process table. ZBN_Execution_Group_Set: the broker's owning set.
#pragma once

#include "zbn/model/zbncflow.h"

namespace zbn {

class ZBN_Execution_Group : public ZBN_VXSI_Resource {
 public:
  explicit ZBN_Execution_Group(const ZBN_Resource_ID* id);
  explicit ZBN_Execution_Group(const ZBN_EGIR* record);
  ~ZBN_Execution_Group() override;

  void cleanup();
  ZBN_VXSI_Resource* findMessageFlow(const ZBN_Resource_ID* id) { return messageFlowSet.findMessageFlow(id); }
  ZBN_Message_Flow* insertMessageFlow(const ZBN_Resource_ID* id);
  ZBN_Message_Flow* insertMessageFlow(const ZBN_MFIR* record);
  ZBN_ReturnCode findMessageFlows(ZBN_Record_Set* set, int keepAll);
  // The same from records indexed by parent id (the rebuild's form).
  ZBN_ReturnCode findMessageFlows(const ZBN_Record_Index& records, int keepAll);
  int messageFlows() const { return static_cast<int>(messageFlowSet.entries()); }
  ZBN_Message_Flow_Set* getMessageFlows() { return &messageFlowSet; }
  int getProcessId() const;
  void setProcessId(int pid);
  ZBN_EGIR* getInformationRecord() const { return static_cast<ZBN_EGIR*>(informationRecord); }

  void initStatistics() override;
  ZBN_ReturnCode getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other) override;
  void resetStatistics(ZBN_Broker* broker);
  void print() override;
  ZBN_ReturnCode getRecords(ZBN_Record_Set* set) override;

#ifdef ZBN_PROFILE_AGENT
  // Filled by the statistics collector from the process table; process
  // memory only.
  char jobName[21] = {};
  char jobStartTime[17] = "0000000000000000";
  char asid[6] = {};
  int32_t jobActive = 0;
#endif

 private:
  ZBN_Message_Flow_Set messageFlowSet;
};

class ZBN_Execution_Group_Set : public ZBN_VXSI_Resource_Set {
 public:
  ZBN_Execution_Group_Set() = default;
  ZBN_VXSI_Resource* findExecutionGroup(const ZBN_Resource_ID* id) { return findAlike(id); }
};

}  // namespace zbn
