// ZBN_Node_Context: one instance of the node class in a deployed flow: its
// terminals, the names of where it runs, its properties and the per-message
// path that times the rest of the flow.
#pragma once

#include "broker/cni.h"
#include "zbn/plugin/zbnpattr.h"
#include "zbn/plugin/zbnpmono.h"

namespace zbn {

class ZBN_Node_Context {
 public:
  explicit ZBN_Node_Context(CciNode* node);
  ~ZBN_Node_Context() { cleanup(); }
  ZBN_Node_Context(const ZBN_Node_Context&) = delete;
  ZBN_Node_Context& operator=(const ZBN_Node_Context&) = delete;

  int OK() const { return status == 0; }
  int getStatus() const { return status; }
  void processMessage(CciDestinationList* destinations, CciExceptionList* exceptions, CciMessage* message);
  int32_t setAttributeValue(const CciChar* name, const CciChar* value);
  int32_t getAttributeName(int32_t index, CciChar* buffer, int32_t size);
  int32_t getAttributeValue(const CciChar* name, CciChar* buffer, int32_t size);
  void insertAttribute(const ZBN_String& name, const ZBN_String& value);
  void setNodeLabel(ZBN_String value);
  void setNodeType(ZBN_String value);
  void setEventMessage(ZBN_String value);
  void setQueueTimeCollection(ZBN_String value);
  void setSubFlowName(ZBN_String value);
  void setActivateNode(ZBN_String value);
  void getResourceNames();
  // How long ago the message was put; 0 for a missing, unreadable or future time.
  static _TimeStamp getQueuedTime(const char* putDate, const char* putTime);
  void cleanup();

  ZBN_Monitoring_Node* getMonitoringNode() const { return monitoringNode; }
  const ZBN_Resource_ID& getBrokerId() const { return brokerId; }
  int getActivationOverride() const { return activationOverride; }

 private:
  // Hands the message to the output terminal and traces the broker's return code.
  int32_t propagate(CciDestinationList* destinations, CciExceptionList* exceptions, CciMessage* message);
  ZBN_Monitoring_Node* usableNode() const {
    return monitoringNode != nullptr && monitoringNode->OK() ? monitoringNode : nullptr;
  }

  int32_t status = 0;
  CciNode* node = nullptr;
  CciTerminal* inputTerminal = nullptr;
  CciTerminal* outputTerminal = nullptr;
  ZBN_Resource_ID brokerId, groupId, flowId, nodeId;
  ZBN_Monitoring_Node* monitoringNode = nullptr;
  ZBN_Attributes_List properties;
  ZBN_String propertyNames[6];
  ZBN_ActivateNode activationOverride = ZBN_AN_NO_OVERRIDE;
};

// A UTF-16 text of the broker as a ZBN_String (a null text gives the empty one).
ZBN_String ZBN_FromCci(const CciChar* text);

}  // namespace zbn
