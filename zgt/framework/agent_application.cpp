/*
 * Runs an agent inside the agent framework: it reads the settings, starts the framework's main
 * loop and creates the default request objects. The constructor takes the settings from the
 * environment and counts the refused ones, and Process will not start while that count is not 0.
 * Process sets up the framework, publishes the object in pThisApplication and enters the loop. The
 * framework's loader callback has no arguments, so LoadAgents finds the application through that
 * pointer and registers the request tables with it. Requests and sets come from the create
 * functions, and the destructor frees what is still pending.
 */
#include "zgt/framework/agent_application.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "agf/agf.h"
#include "agf/bss1.h"
#include "zdw_rnodests.h"
#include "zdw_zdwact.h"
#include "zdw_zdwconn.h"
#include "zdw_zdwgrcac.h"
#include "zdw_zdwprca.h"
#include "zdw_zdwsrca.h"
#include "zdw_zdwurcac.h"
#include "zgt/framework/framework_trace.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/protected_region.h"
#include "zgt/framework/system_requests.h"
#include "zgt/framework/utilities.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZDWCAGAP";
constexpr int kComponentTraceLimit = 50;

// Internal-trace masks of the "ZDW_INTERNAL_TRACE" words; any other word
// leaves the internal trace off.
struct TraceWord {
  const char* word;
  int mask;
};
// Each mask contains the ones below it: 512 for PUBLIC, 1536 is 512 + 1024, 3584 adds 2048 and
// 7680 adds 4096. A wider word therefore never loses what a narrower one traces.
constexpr TraceWord kTraceWords[] = {
    {"YES", 7680}, {"MINOR", 7680}, {"PRIVATE", 3584}, {"RESTRICTED", 1536}, {"PUBLIC", 512},
};

// The comparison ignores case, so "yes" works like "YES". A null word matches nothing and gives 0.
int traceMask(const char* word) {
  for (const TraceWord& known : kTraceWords) {
    if (word != nullptr && strcasecmp(word, known.word) == 0) return known.mask;
  }
  return 0;
}

// The framework calls the loader without arguments and wants no result.
void loadAgents() { CMAgentApplication::LoadAgents(); }

}  // namespace

// Set by Process and cleared by the destructor. It is null before Process has run, and LoadAgents
// then registers nothing.
CMAgentApplication* CMAgentApplication::pThisApplication = nullptr;
// Process and startQuiesce reach the framework's main loop and shutdown through this table, so
// replacing an entry redirects them without any change to their code.
CMAgentApplication::FrameworkCalls CMAgentApplication::frameworkCalls = {zhpmain, AGF_Shutdown};

CMAgentApplication::CMAgentApplication() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication constructor", ZDW_TRACE_MINOR);
  // Only exactly "NO" switches error recovery and the component trace off.
  setErrorRecovery(std::strcmp(BSS1_GetEnv("ZDW_RECOVERY", "YES"), "NO") == 0 ? 0 : 1);
  setInternalTraceMask(traceMask(BSS1_GetEnv("ZDW_INTERNAL_TRACE", "NO")));
  if (isInternalTraceEnabled()) {
    // The leading decimal number; one that reads as 0 (or below) leaves 500.
    const char* text = BSS1_GetEnv("ZDW_INTERNAL_TRACE_SIZE", "500");
    int entries = CMAtoi(text);
    if (entries <= 0) entries = kDefaultInternalTraceSize;
    // Too large a size is cut to the ceiling and traced, and the agent still starts. That differs
    // from the bounds below, where a value out of range stops the start.
    if (entries > kMostInternalTraceSize) {
      ZGT_TRACE_LINE("ZDW setting ZDW_INTERNAL_TRACE_SIZE=%s is past its ceiling: %d entries are kept per thread",
                     text, kMostInternalTraceSize);
      entries = kMostInternalTraceSize;
    }
    setInternalTraceSize(entries);
  }
  // When switched off, componentTrace_ stays null, and the methods that use it test for that.
  if (std::strcmp(BSS1_GetEnv("ZDW_AGENT_COMPONENT_TRACE", "YES"), "NO") != 0) {
    componentTrace_ = new CMAgentFrameworkComponentTrace(kComponentTraceLimit);
  }
  // The bounds are this agent's own settings: read strictly (below).
  const struct {
    const char* name;
    int minimum;  // 0 switches the bound off
    // A reference to the member itself, so a value that is read lands directly in the application,
    // and a setting that is absent leaves the member's default.
    int& value;
  } bounds[] = {
      {"ZDW_UOW_MAX_AGE", 0, maxUnitOfWorkAge_},
      {"ZDW_UOW_MAX_RESULTS", 0, maxHeldResults_},
      {"ZDW_PARTIAL_MAX_AGE", 1, maxPartialAge_},
      {"ZDW_PARTIAL_MAX_REQUESTS", 1, maxPartialRequests_},
      {"ZDW_PARTIAL_MAX_TEXT", 1, maxPartialText_},
  };
  // The result is not needed here, because each refusal is counted. Going through the whole table
  // traces every bad setting in one start, not just the first.
  for (const auto& bound : bounds) readBoundSetting(bound.name, bound.minimum, bound.value);
}

// An unset variable is no error and leaves the value alone. A minimum of 0 lets the bound be
// switched off: ZDW_UOW_MAX_AGE=0 is accepted, while ZDW_PARTIAL_MAX_AGE=0 is below its minimum of
// 1 and is refused.
bool CMAgentApplication::readBoundSetting(const char* name, int minimum, int& value) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::readBoundSetting", ZDW_TRACE_MINOR);
  const char* text = BSS1_GetEnv(name, nullptr);
  if (text == nullptr) return true;
  // Read into a local first, so that a refused text leaves the caller's value untouched.
  int read = 0;
  if (CMReadInteger(text, std::strlen(text), read) && read >= minimum) {
    value = read;
    return true;
  }
  const std::string wanted = "a whole number from " + std::to_string(minimum) + " to " + std::to_string(INT32_MAX);
  refuseSetting(name, text, wanted.c_str());
  return false;
}

// Only traces and counts. The constructor cannot return a failure, so the refusal takes effect
// later, when Process looks at the count.
void CMAgentApplication::refuseSetting(const char* name, const char* text, const char* wanted) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::refuseSetting", ZDW_TRACE_MINOR);
  ZGT_TRACE_LINE("ZDW setting %s=%s refused: %s is wanted; the agent does not start", name, text, wanted);
  ++refusedSettings_;
}

// The application owns the pending sets, both lists of partial requests and the component trace.
// Each list is cleared right after its elements are deleted, so no dangling pointers are left for
// the steps that follow.
CMAgentApplication::~CMAgentApplication() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication destructor", ZDW_TRACE_MINOR);
  for (CMAgentResourceRequestSet* set : pendingSets_) delete set;
  pendingSets_.clear();
  pendingCount_ = 0;
  // While the base is destroyed its own noLongerConnected is the one called.
  removeAndDestroyAllConnections();
  for (CMPartialAgentRequest* partial : partialRequests_) delete partial;
  partialRequests_.clear();
  for (CMPartialAgentRequest* broken : brokenPartials_) delete broken;
  brokenPartials_.clear();
  // Freed after the requests and connections. With the pointer null, saveComponentTraceEntry and
  // displayException skip the trace.
  delete componentTrace_;
  componentTrace_ = nullptr;
  // Another application may have run Process since and put itself here; its pointer must survive
  // the end of this one.
  if (pThisApplication == this) pThisApplication = nullptr;
}

int CMAgentApplication::Process(int argc, char** argv) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::Process", ZDW_TRACE_MINOR);
  // Tested before the first framework call, so a refused setting leaves the framework untouched
  // and the caller gets kRefusedSetting.
  if (refusedSettings_ != 0) return ZGT_TRACE_RESULT(kRefusedSetting);
  AGF_SetAffinity("0000000000000000000000000000000000000008000");
  AGF_SetAffinity("AFF_FEAT_AGENT_MGMT");
  AGF_SetAffinity(getProductAffinity());
  const char* frameworkHost = AGF_GetHostname();
  // A null host name becomes an empty string before it reaches getHostName. The result is kept in
  // a local of Process, so the characters handed to AGF_SetHostname stay valid until the main loop
  // has ended.
  const RWCString host = getHostName(RWCString(frameworkHost != nullptr ? frameworkHost : ""));
  AGF_SetHostname(host.data());
  AGF_SetSeparator("::");
  AGF_SetNodeType("RCACFG");
  // Has to come before the main loop: the loader registered next runs without arguments and knows
  // the application only through this pointer.
  pThisApplication = this;
  AGF_RegisterAgentLoader(loadAgents);
  AGF_SetCurrency(2, 100);
  const char* productCode = getProductCode();
  AGF_SetProduct(productCode, getVersion());
  // A raise in the loop is shown and, when not recoverable, quiesces the
  // agent; Process then returns 0 and does not enter the loop again.
  int result = 0;
  CMProtectedRegion(kUnit, "CMAgentApplication::Process", CMRegionAbsorbing,
                    [&] { result = frameworkCalls.mainLoop(argc, argv); });
  return ZGT_TRACE_RESULT(result);
}

// Returns 0 in both cases, so the result does not tell whether any table was registered. Each init
// function receives the application, which ties its table to this object.
int CMAgentApplication::LoadAgents() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::LoadAgents", ZDW_TRACE_MINOR);
  CMAgentApplication* application = pThisApplication;
  if (application == nullptr) return ZGT_TRACE_RESULT(0);
  // A table without a name is not registered.
  static const struct {
    _Tables table;
    int (*init)(const char*, CMAgentApplication*);
  } kRequestTables[] = {
      {SystemCommandTable, zdw_zdwsrca_init},
      {ConnectionTable, zdw_zdwconn_init},
      {PropertiesTable, zdw_zdwprca_init},
      {GetResourceTable, zdw_zdwgrcac_init},
      {UpdateResourceTable, zdw_zdwurcac_init},
      {ActionTable, zdw_zdwact_init},
  };
  for (const auto& requestTable : kRequestTables) {
    // The name is asked of the application, and a null answer leaves that one table out while the
    // others are still registered.
    const char* name = application->getTableName(requestTable.table);
    if (name != nullptr) requestTable.init(name, application);
  }
  // Not subject to a table name, so this one is registered whenever there is an application.
  zdw_rnodests_init(application);
  return ZGT_TRACE_RESULT(0);
}

// Asks the framework to shut down and returns 1 at once, without waiting for the main loop to end.
// The return code argument is not changed.
int CMAgentApplication::startQuiesce(CMReturnCode&) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::startQuiesce", ZDW_TRACE_MINOR);
  frameworkCalls.shutdown(1);
  return ZGT_TRACE_RESULT(1);
}

// The base class shows the exception first; the component trace entries then follow as its
// context. Without a component trace only the first part appears.
void CMAgentApplication::displayException(const char* unit, const char* function) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::displayException", ZDW_TRACE_MINOR);
  CMConfigEnvironment::displayException(unit, function);
  if (componentTrace_ != nullptr) componentTrace_->print();
}

RWCString CMAgentApplication::getHostName(const RWCString& frameworkHostName) const { return frameworkHostName; }

const char* CMAgentApplication::getTableName(_Tables table) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::getTableName", ZDW_TRACE_MINOR);
  // The table value is the index, so the names must stay in the order of _Tables. The range check
  // below keeps a value outside the enumeration from reading past the array.
  static const char* const kNames[] = {"zdwgrcac", "zdwurcac", "zdwsrca", "zdwconn", "zdwprca", "zdwact", "zdwuenv"};
  if (table < GetResourceTable || table > UpdateEnvTable) return nullptr;
  if (table == UpdateEnvTable) ZGT_TRACE_LINE("BxA returning '%s'", kNames[table]);
  return kNames[table];
}

// Get, update and action sets are all the same class and differ only in the request type passed
// here. The new set is not entered in pendingSets_ by this method.
CMAgentGetResourceRequestSet* CMAgentApplication::createGetResourceRequestSet(const RWCString& systemName,
                                                                             int correlatorId) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::createGetResourceRequestSet", ZDW_TRACE_PUBLIC);
  return new CMAgentResourceRequestSet(correlatorId, CMAgentRequest::GetResourceRequestSet, systemName, this);
}

// A get carries no attributes, so an empty attribute set fills that place in the shared
// constructor. The kind is fixed to GetResource.
CMAgentResourceRequest* CMAgentApplication::createGetResourceRequest(CMAgentGetResourceRequestSet* set,
                                                                     const RWCString& resourceName,
                                                                     const CMResourceType& resourceType,
                                                                     int correlatorId, const RWCString& userId,
                                                                     const char* qualifier) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::createGetResourceRequest", ZDW_TRACE_PUBLIC);
  return new CMAgentResourceRequest(resourceName, resourceType, correlatorId, userId,
                                    CMAgentResourceRequest::GetResource, set, this, CMAttributeSet(), qualifier);
}

CMAgentUpdateResourceRequestSet* CMAgentApplication::createUpdateResourceRequestSet(const RWCString& systemName,
                                                                                   int correlatorId) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::createUpdateResourceRequestSet", ZDW_TRACE_PUBLIC);
  return new CMAgentResourceRequestSet(correlatorId, CMAgentRequest::UpdateResourceRequestSet, systemName, this);
}

// The caller chooses the kind here, whereas the get and action variants each fix their own.
CMAgentResourceRequest* CMAgentApplication::createUpdateResourceRequest(
    CMAgentUpdateResourceRequestSet* set, const RWCString& resourceName, const CMResourceType& resourceType,
    int correlatorId, const RWCString& userId, const CMAttributeSet& attributes,
    CMAgentResourceRequest::_ResourceRequestType kind, const char* qualifier) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::createUpdateResourceRequest", ZDW_TRACE_PUBLIC);
  return new CMAgentResourceRequest(resourceName, resourceType, correlatorId, userId, kind, set, this, attributes,
                                    qualifier);
}

CMAgentResourceActionRequestSet* CMAgentApplication::createResourceActionRequestSet(const RWCString& systemName,
                                                                                   int correlatorId) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::createResourceActionRequestSet", ZDW_TRACE_PUBLIC);
  // The same request type as an update set.
  return new CMAgentResourceRequestSet(correlatorId, CMAgentRequest::UpdateResourceRequestSet, systemName, this);
}

CMAgentResourceRequest* CMAgentApplication::createResourceActionRequest(
    CMAgentResourceActionRequestSet* set, const RWCString& resourceName, const CMResourceType& resourceType,
    int correlatorId, const RWCString& userId, const CMAttributeSet& attributes, int /*actionType*/,
    const char* qualifier) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::createResourceActionRequest", ZDW_TRACE_PUBLIC);
  // The set has the type of an update set, so the kind ResourceAction on the request itself is
  // what marks it as an action.
  return new CMAgentResourceRequest(resourceName, resourceType, correlatorId, userId,
                                    CMAgentResourceRequest::ResourceAction, set, this, attributes, qualifier);
}

CMAgentPropertiesRequest* CMAgentApplication::createPropertiesRequest(int kind) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::createPropertiesRequest", ZDW_TRACE_PUBLIC);
  return new CMAgentPropertiesRequest(kind, this);
}

CMAgentConnectRequest* CMAgentApplication::createConnectionRequest(const RWCString& systemName) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::createConnectionRequest", ZDW_TRACE_PUBLIC);
  return new CMAgentConnectRequest(systemName, this);
}

CMAgentDiscoveryRequest* CMAgentApplication::createDiscoveryRequest() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::createDiscoveryRequest", ZDW_TRACE_PUBLIC);
  return new CMAgentDiscoveryRequest(this);
}

CMAgentCommandRequest* CMAgentApplication::createSystemCommandRequest(const RWCString& systemName,
                                                                      const RWCString& throughSystemName,
                                                                      int commandType,
                                                                      const CMAttributeSet& attributes) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::createSystemCommandRequest", ZDW_TRACE_PUBLIC);
  // The command type comes first in the constructor but third in this method, so the arguments are
  // not in the same order.
  return new CMAgentCommandRequest(commandType, systemName, throughSystemName, attributes, this);
}

// Returns 1 when the entry went into the trace. 0 means that there is no trace or no entry;
// nothing was handed on then, and an entry that was passed is still the caller's.
int CMAgentApplication::saveComponentTraceEntry(CMAgentFrameworkComponentTraceEntry* entry) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::saveComponentTraceEntry", ZDW_TRACE_MINOR);
  if (componentTrace_ == nullptr || entry == nullptr) return ZGT_TRACE_RESULT(0);
  componentTrace_->insert(entry);
  return ZGT_TRACE_RESULT(1);
}

}  // namespace zgt
