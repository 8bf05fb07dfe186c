// The agent's requests about the host rather than one queue manager: the
// discovery of the installed queue managers (in the order of the middleware's
// configuration file) and the properties of the agent itself.
#pragma once

#include "zgt/framework/system_requests.h"

namespace zgt {

class CMAgentVXDiscoveryRequest : public CMAgentDiscoveryRequest {
 public:
  explicit CMAgentVXDiscoveryRequest(CMAgentApplication* application) : CMAgentDiscoveryRequest(application) {}
  ~CMAgentVXDiscoveryRequest() override = default;
  // Every installed queue manager, connected or not; none when the
  // installation cannot be read. Completes the request.
  void process() override;
};

class CMAgentVXPropertiesRequest : public CMAgentPropertiesRequest {
 public:
  CMAgentVXPropertiesRequest(int propertiesType, CMAgentApplication* application)
      : CMAgentPropertiesRequest(propertiesType, application), propertiesType_(propertiesType) {}
  ~CMAgentVXPropertiesRequest() override = default;
  // Type 1: one set with the version (28), the time (21), 13 (27), the node
  // name (87, when not empty), the host name (26) and address (25). Other
  // types: no set. Completes the request.
  void process() override;

 private:
  int propertiesType_;
};

// Takes nothing, does nothing: 0.
int getExtendedVersion();

}  // namespace zgt
