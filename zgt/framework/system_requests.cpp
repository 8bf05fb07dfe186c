#include "zgt/framework/system_requests.h"

#include "zgt/framework/configured_system.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {
constexpr const char* kUnit = "ZDWCAGSC";
}

CMAgentCommandRequest::CMAgentCommandRequest(int commandType, const RWCString& systemName,
                                             const RWCString& viaSystemName, const CMAttributeSet& attributes,
                                             CMAgentApplication* application)
    : CMAgentRequest(SystemCommandRequest, application),
      commandType_(commandType),
      systemName_(systemName),
      viaSystemName_(viaSystemName),
      attributes_(new CMAttributeSet) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentCommandRequest constructor", ZDW_TRACE_PUBLIC);
  *attributes_ = attributes;
}

CMAgentCommandRequest::~CMAgentCommandRequest() { delete attributes_; }

CMAgentConnectRequest::CMAgentConnectRequest(const RWCString& systemName, CMAgentApplication* application)
    : CMAgentCfgSysRequest(ConnectRequest, systemName, application),
      // The version the system was registered with, not a capability level a
      // connection class may report through the virtual getVersionNumber.
      version_(getCfgSys() != nullptr ? getCfgSys()->CMConnectedCfgSys::getVersionNumber() : 0) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentConnectRequest constructor", ZDW_TRACE_PUBLIC);
}

CMAgentConnectRequest::~CMAgentConnectRequest() = default;

void CMAgentConnectRequest::process() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentConnectRequest::process", ZDW_TRACE_PUBLIC);
  if (getCfgSys() == nullptr) setReturnCode(4);
  setRequestComplete();
}

CMAgentDiscoveryRequest::CMAgentDiscoveryRequest(CMAgentApplication* application)
    : CMAgentRequest(DiscoveryRequest, application) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentDiscoveryRequest constructor", ZDW_TRACE_PUBLIC);
}

CMAgentDiscoveryRequest::~CMAgentDiscoveryRequest() { names_.clearAndDestroy(); }

CMAgentPropertiesRequest::CMAgentPropertiesRequest(int propertiesRequestType, CMAgentApplication* application)
    : CMAgentRequest(PropertiesRequest, application), propertiesRequestType_(propertiesRequestType) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentPropertiesRequest constructor", ZDW_TRACE_PUBLIC);
}

CMAgentPropertiesRequest::~CMAgentPropertiesRequest() {
  for (CMAttributeSet* set : sets_) delete set;
}

void CMAgentPropertiesRequest::returnAttributeSet(CMAttributeSet& set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentPropertiesRequest::returnAttributeSet", ZDW_TRACE_PUBLIC);
  CMSerializedObjectHold hold(*this, LockExclusive);
  sets_.push_back(&set);
}

}  // namespace zgt
