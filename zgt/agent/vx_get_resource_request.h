// CMAgentVXGetResourceRequest: reads the definitions of one object, or of all
// objects matching a generic name, of one queue manager, as a PCF inquiry or
// a DISPLAY command in the command language, and returns one result row (an
// attribute set) per object. Temporary dynamic queues are left out, permanent
// dynamic ones unless the connection processes them; a queue-manager row read
// as command text from a group-capable queue manager is completed by a
// "DISPLAY GROUP" follow-up; rows from a direct connection that processes
// authorization attributes carry the object's authorities (AUTH).
#pragma once

#include <cstdint>
#include <string>

#include "zgt/agent/vx_resource_request.h"

namespace zgt {

class CMConnectedQmgr;
class CMDirectConnectedQmgr;
class VXMessage;

class CMAgentVXGetResourceRequest : public CMAgentVXResourceRequest {
 public:
  CMAgentVXGetResourceRequest(const RWCString& resourceName, const CMResourceType& resourceType, int correlatorId,
                              const RWCString& userId, CMAgentResourceRequestSet* set, CMAgentApplication* application,
                              const char* qualifier);
  ~CMAgentVXGetResourceRequest() override;

  // Builds the inquiry and queues it on the set's connection; completes at
  // once with 444 (no queue-manager connection) or 707 (type not served).
  void process() override;
  void processVXReply(VXMessage* reply, int returnCode, int reasonCode) override;

  // The inquiry for the request's type and name, as PCF (pcf != 0) or command
  // text; null with 707 for a type not served.
  VXMessage* prepareGetRequest(int pcf);
  // "DISPLAY GROUP" as command text; null for a PCF connection.
  VXMessage* prepareDisplayGroupRequest(int pcf) const;
  // Adds the version, level and build texts (3784, 3783, 3782) of the
  // connection held for the reply being read, when it is a direct one; 1.
  int getExtendedVersion(CMAttributeSet& attributes) const;

  using CMAgentResourceRequest::getResourceName;
  // The object's name from its row (the type's name attribute, application 1).
  static void getResourceName(RWCString& name, const CMResourceType& type, const CMAttributeSet& attributes);
  // The specific type of a queue or channel from its row; stored into `type`.
  static CMResourceType getRealResourceType(CMResourceType& type, const CMAttributeSet& attributes);
  static int getSpecificResourceType(const CMAttributeSet& attributes, const CMAttributeKey& key);

  // The command text of a resource type and name (for tests and the
  // inquiry): verb, quoted name, selection, QSGDISP qualifier. Empty for a
  // type the command language is not asked for.
  RWCString commandText() const;

 private:
  bool readPCFReply(PCFMessage& reply, CMAttributeSet& row) override;
  bool readTextMessage(const std::string& text, CMAttributeSet& row) override;
  // The authority attributes of an object read on a direct connection.
  void addAuthorization(CMAttributeSet& row, CMDirectConnectedQmgr& connection);
  bool keepsDynamicQueueRow(const CMAttributeSet& row, const CMConnectedQmgr& qmgr) const;

  int32_t groupInquiryPending_ = 0;
  int32_t groupPhase_ = 0;
  CMAttributeSet* savedQmgrAttributes_ = nullptr;
};

}  // namespace zgt
