// What the application's registries hold besides configured systems: the
// unit of work of a get, update or action request (a resource request set,
// found again by its correlator id alone) and the partial update request
// whose attribute text arrives over several rows (found by unit-of-work id
// and correlator id). The two-phase request tables fill these in; the
// registries need only their keys.
#pragma once

#include "rw/cstring.h"
#include "zgt/framework/agent_request.h"
#include "zgt/framework/attribute_key.h"
#include "zgt/framework/attribute_set.h"

namespace zgt {

class CMAgentResourceRequestSet : public CMAgentCfgSysRequest {
 public:
  CMAgentResourceRequestSet(int correlatorId, _RequestType type, const RWCString& systemName,
                            CMAgentApplication* application);
  ~CMAgentResourceRequestSet() override = default;

  RWClassID isA() const override { return CMAgentResourceRequestSetID; }
  bool isEqual(const RWCollectable* other) const override;
  // Correlator ids equal; nothing else is compared.
  int operator==(const CMAgentResourceRequestSet& other) const {
    return correlatorId_ == other.correlatorId_ ? 1 : 0;
  }
  int getCorrelatorId() const { return correlatorId_; }

 private:
  int correlatorId_;
};

class CMPartialAgentRequest : public CMCollectable {
 public:
  CMPartialAgentRequest(int unitOfWorkId, int correlatorId);
  CMPartialAgentRequest(int unitOfWorkId, int correlatorId, const RWCString& resourceName,
                        const CMResourceType& resourceType);
  CMPartialAgentRequest(const CMPartialAgentRequest& other) = default;
  CMPartialAgentRequest& operator=(const CMPartialAgentRequest& other) = default;
  ~CMPartialAgentRequest() override = default;

  RWClassID isA() const override { return CMPartialAgentRequestID; }
  bool isEqual(const RWCollectable* other) const override;
  // Both ids equal.
  int operator==(const CMPartialAgentRequest& other) const {
    return unitOfWorkId_ == other.unitOfWorkId_ && correlatorId_ == other.correlatorId_ ? 1 : 0;
  }

  void append(const RWCString& piece) { text_ += piece; }
  // The whole text parsed in the extended form replaces what the set held.
  void createAttributeSet(CMAttributeSet& set) const;
  const RWCString& getResourceName() const { return resourceName_; }
  CMResourceType getResourceType() const { return resourceType_; }
  const RWCString& getText() const { return text_; }

 private:
  int unitOfWorkId_;
  int correlatorId_;
  RWCString resourceName_;
  CMResourceType resourceType_;
  RWCString text_;
};

}  // namespace zgt
