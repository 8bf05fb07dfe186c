// The non-resource requests: a system command, a connect check of one
// configured system, the discovery of the systems the agent can configure and
// a properties inquiry. The agent's application derives its own command,
// discovery and properties requests and does the work in their process(),
// which sets the codes and completes the request exactly once; only the
// connect request is complete in itself.
#pragma once

#include <vector>

#include "rw/slistcol.h"
#include "zgt/framework/agent_request.h"
#include "zgt/framework/attribute_set.h"

namespace zgt {

class CMAgentCommandRequest : public CMAgentRequest {
 public:
  CMAgentCommandRequest(int commandType, const RWCString& systemName, const RWCString& viaSystemName,
                        const CMAttributeSet& attributes, CMAgentApplication* application);
  ~CMAgentCommandRequest() override;

  int getCommandType() const { return commandType_; }
  const RWCString& getSystemName() const { return systemName_; }
  const RWCString& getViaSystemName() const { return viaSystemName_; }
  const CMAttributeSet& getAttributes() const { return *attributes_; }

 private:
  int commandType_;
  RWCString systemName_;
  RWCString viaSystemName_;
  CMAttributeSet* attributes_;
};

class CMAgentConnectRequest : public CMAgentCfgSysRequest {
 public:
  CMAgentConnectRequest(const RWCString& systemName, CMAgentApplication* application);
  ~CMAgentConnectRequest() override;

  // Return code 4 when no system of the name was registered; then complete.
  void process() override;
  int getVersion() const { return version_; }

 private:
  int version_;
};

class CMAgentDiscoveryRequest : public CMAgentRequest {
 public:
  explicit CMAgentDiscoveryRequest(CMAgentApplication* application);
  ~CMAgentDiscoveryRequest() override;

  // CMCollectableString names in the order added; owned by the request.
  RWSlistCollectables& getConfiguredSystemNames() { return names_; }

 private:
  RWSlistCollectables names_;
};

class CMAgentPropertiesRequest : public CMAgentRequest {
 public:
  CMAgentPropertiesRequest(int propertiesRequestType, CMAgentApplication* application);
  ~CMAgentPropertiesRequest() override;

  int getPropertiesRequestType() const { return propertiesRequestType_; }
  // Appends the set under the request's lock; the request owns it from now.
  void returnAttributeSet(CMAttributeSet& set);
  // The sets in the order returned.
  const std::vector<CMAttributeSet*>& getAttributeSets() const { return sets_; }

 private:
  int propertiesRequestType_;
  std::vector<CMAttributeSet*> sets_;
};

}  // namespace zgt
