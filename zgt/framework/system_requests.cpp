#include "zgt/framework/system_requests.h"

#include "zgt/framework/agent_application.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {
constexpr const char* kUnit = "ZDWCAGSC";

// The version the system of that name was registered with, read while it is
// held: another thread may forget and release it at any time.
int registeredVersion(CMAgentApplication* application, const RWCString& name) {
  if (application == nullptr) return 0;
  const CMConnectedCfgSysUse use(application->useConnection(name));
  return use.get() != nullptr ? use.get()->CMConnectedCfgSys::getVersionNumber() : 0;
}

}  // namespace

CMAgentCommandRequest::CMAgentCommandRequest(int commandType, const RWCString& systemName,
                                             const RWCString& viaSystemName, const CMAttributeSet& attributes,
                                             CMAgentApplication* application)
    : CMAgentRequest(SystemCommandRequest, application),
      commandType_(commandType),
      // Names as the middleware compares them: without trailing blanks.
      systemName_(CMConnectedCfgSys::systemName(systemName)),
      viaSystemName_(CMConnectedCfgSys::systemName(viaSystemName)),
      attributes_(new CMAttributeSet) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentCommandRequest constructor", ZDW_TRACE_PUBLIC);
  *attributes_ = attributes;
}

CMAgentCommandRequest::~CMAgentCommandRequest() { delete attributes_; }

CMAgentConnectRequest::CMAgentConnectRequest(const RWCString& systemName, CMAgentApplication* application)
    : CMAgentCfgSysRequest(ConnectRequest, systemName, application),
      // The version the system was registered with, not a capability level a
      // connection class may report through the virtual getVersionNumber.
      version_(registeredVersion(application, systemName)) {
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
