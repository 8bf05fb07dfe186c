#include "zgt/agent/vx_application.h"

#include <sys/utsname.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "agf/bss1.h"
#include "clock/clock.h"
#include "zgt/agent/agent_stop.h"
#include "zgt/agent/vx_action_request.h"
#include "zgt/agent/vx_command_request.h"
#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/agent/vx_get_resource_request.h"
#include "zgt/agent/vx_host.h"
#include "zgt/agent/vx_records.h"
#include "zgt/agent/vx_resource_request.h"
#include "zgt/agent/vx_series_trace.h"
#include "zgt/agent/vx_system_requests.h"
#include "zgt/agent/vx_update_resource_request.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/utilities.h"

namespace zgt {

CMAgentVXApplication* pApplication = nullptr;

namespace {

constexpr const char* kUnit = "ZGTCAGAP";
constexpr int kMinimumRows = 2;

std::atomic<CMAgentVXApplication*> ZGT_CurrentApplPointer{nullptr};

// The set's requests as they are now, read under the set's lock.
std::vector<CMAgentResourceRequest*> requestsOf(CMAgentResourceRequestSet& set) {
  CMSerializedObjectHold hold(set, LockShared);
  const std::list<CMAgentResourceRequest*>& elements = set.getPendingElements();
  return {elements.begin(), elements.end()};
}

// A set addressed to `from` or to a system reached through it.
bool setServedBy(const CMAgentResourceRequestSet& set, const CMConnectedCfgSys& from) {
  const CMConnectedCfgSys* system = set.getCfgSys();
  return system != nullptr && (*system == from || system->isConnectedTo(from) != 0);
}

}  // namespace

CMAgentVXApplication::CMAgentVXApplication() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication constructor", ZDW_TRACE_MINOR);
  ZGT_CurrentApplPointer = this;
  // A control program or a proxy call still running when the agent stops is ended.
  ZGT_SetAgentStopCheck([] {
    CMAgentVXApplication* application = getApplication();
    return application != nullptr && application->isStopping();
  });
  // Read as atoi reads it; a result of 1 or less becomes 2.
  setMaxRowsToReturn(std::max(CMAtoi(BSS1_GetEnv("ZGT_VX_MAXROWS", "50")), kMinimumRows));
  // Only exactly "NO" switches the middleware-call trace off.
  if (std::strcmp(BSS1_GetEnv("ZGT_AGENT_VXSERIES_TRACE", "YES"), "NO") != 0) {
    vxTrace_ = new ZGTVXSeriesTrace(kTraceEntries);
    SetCurrentVXSeriesTrace(vxTrace_);
  }
  const char* model = BSS1_GetEnv("ZGT_RQMODEL", nullptr);
  if (model != nullptr) {
    if ((ZGT_TRACE_FLAGS() & RAS1_DETAIL) != 0)
      ZGT_TRACE_LINE("Agent Reply Q Model Queue setting %s = %s", "ZGT_RQMODEL", model);
    if (std::strlen(model) > kModelNameLength) {
      ZGT_TRACE_LINE("ZGTRCA030I %s setting for user specified model queue %s is too long.", "ZGT_RQMODEL", model);
      ZGT_TRACE_LINE("Will use system model queue instead.");
    } else {
      replyQModel_ = model;
    }
  }
}

CMAgentVXApplication::~CMAgentVXApplication() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication destructor", ZDW_TRACE_MINOR);
  // The connections go first, through this class's noLongerConnected, while
  // their threads may still trace middleware calls into the ring. Their
  // threads end before their waiting requests are answered with 706, as
  // checkQmgrStatus does it, and outside the lock they take.
  endConnectionThreads();
  removeAndDestroyAllConnections();
  CMAgentVXApplication* self = this;
  ZGT_CurrentApplPointer.compare_exchange_strong(self, nullptr);
  if (vxTrace_ != nullptr) {
    CMAgentApplicationHold hold(*this);
    if (CurrentVXSeriesTrace() == vxTrace_) SetCurrentVXSeriesTrace(nullptr);
    delete vxTrace_;
    vxTrace_ = nullptr;
  }
}

CMAgentVXApplication* CMAgentVXApplication::getApplication() { return ZGT_CurrentApplPointer.load(); }

void CMAgentVXApplication::displayException(const char* unit, const char* function) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::displayException", ZDW_TRACE_MINOR);
  CMAgentApplication::displayException(unit, function);
  if (vxTrace_ != nullptr) vxTrace_->print();
}

RWCString CMAgentVXApplication::getCurrentSystemName() {
  utsname host{};
  if (uname(&host) != 0) return RWCString("$UNKNOWN$");
  return RWCString(host.nodename);
}

RWCString CMAgentVXApplication::getHostName(const RWCString& frameworkHostName) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::getHostName", ZDW_TRACE_MINOR);
  OrigHostName = frameworkHostName.data();
  const char* node = BSS1_GetEnv("ZGT_NODENAME", "ZGT_DEFAULT");
  RWCString chosen;
  if (std::strcmp(node, "ZGT_HOSTNAME") == 0) {
    chosen = getCurrentSystemName();
  } else if (std::strcmp(node, "ZGT_DEFAULT") != 0) {
    chosen = node;
  } else {
    const char* families = BSS1_GetEnv("ZQR_FAMILIES", "SNA");
    const bool sna = std::strcmp(families, "SNA") == 0 || std::strcmp(families, "sna") == 0;
    chosen = sna ? getCurrentSystemName() : frameworkHostName;
  }
  if (chosen.length() > kHostNameLength) chosen = RWCString(chosen.data(), kHostNameLength);
  return chosen;
}

const char* CMAgentVXApplication::getTableName(_Tables table) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::getTableName", ZDW_TRACE_MINOR);
  switch (table) {
    case GetResourceTable: return "ZGTGRCAC";
    case UpdateResourceTable: return "ZGTURCAC";
    case SystemCommandTable: return "ZGTSRCA";
    case ConnectionTable: return "ZGTCONN";
    case PropertiesTable: return "ZGTPRCA";
    case ActionTable: return "ZGTACT";
    case UpdateEnvTable:
      ZGT_TRACE_LINE("BxA returning '%s'", "ZDWUENV");
      return "ZDWUENV";
    default: return nullptr;
  }
}

CMAgentPropertiesRequest* CMAgentVXApplication::createPropertiesRequest(int kind) {
  return new CMAgentVXPropertiesRequest(kind, this);
}

CMAgentDiscoveryRequest* CMAgentVXApplication::createDiscoveryRequest() { return new CMAgentVXDiscoveryRequest(this); }

CMAgentResourceRequest* CMAgentVXApplication::createResourceActionRequest(
    CMAgentResourceActionRequestSet* set, const RWCString& resourceName, const CMResourceType& resourceType,
    int correlatorId, const RWCString& userId, const CMAttributeSet& attributes, int actionType,
    const char* qualifier) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::createResourceActionRequest", ZDW_TRACE_PUBLIC);
  return new CMAgentVXResourceActionRequest(resourceName, actionType, resourceType, correlatorId, userId, set, this,
                                            attributes, qualifier);
}

CMAgentResourceRequest* CMAgentVXApplication::createUpdateResourceRequest(
    CMAgentUpdateResourceRequestSet* set, const RWCString& resourceName, const CMResourceType& resourceType,
    int correlatorId, const RWCString& userId, const CMAttributeSet& attributes,
    CMAgentResourceRequest::_ResourceRequestType kind, const char* qualifier) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::createUpdateResourceRequest", ZDW_TRACE_PUBLIC);
  return new CMAgentVXUpdateResourceRequest(resourceName, resourceType, correlatorId, userId, kind, set, this,
                                            attributes, qualifier);
}

CMAgentCommandRequest* CMAgentVXApplication::createSystemCommandRequest(const RWCString& systemName,
                                                                        const RWCString& throughSystemName,
                                                                        int commandType,
                                                                        const CMAttributeSet& attributes) {
  return new CMAgentVXCommandRequest(commandType, systemName, throughSystemName, attributes, this);
}

CMAgentResourceRequest* CMAgentVXApplication::createGetResourceRequest(CMAgentGetResourceRequestSet* set,
                                                                       const RWCString& resourceName,
                                                                       const CMResourceType& resourceType,
                                                                       int correlatorId, const RWCString& userId,
                                                                       const char* qualifier) {
  return new CMAgentVXGetResourceRequest(resourceName, resourceType, correlatorId, userId, set, this, qualifier);
}

int CMAgentVXApplication::saveVXSeriesTraceEntry(ZGTVXSeriesTraceEntry* entry) {
  CMAgentApplicationHold hold(*this);
  if (vxTrace_ == nullptr) return 0;
  vxTrace_->insert(entry);
  return 1;
}

CMDirectConnectedQmgr* CMAgentVXApplication::directQmgrOf(CMConnectedCfgSys* system) {
  if (system == nullptr) return nullptr;
  if (system->isA() == CMDirectConnectedQmgrID) return static_cast<CMDirectConnectedQmgr*>(system);
  if (auto* indirect = dynamic_cast<CMIndirectConnectedCfgSys*>(system))
    return dynamic_cast<CMDirectConnectedQmgr*>(indirect->getConnectedSys());
  return nullptr;
}

void CMAgentVXApplication::checkConnectionStatus(const RWCString& systemName) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::checkConnectionStatus", ZDW_TRACE_PUBLIC);
  // Held while it is examined: another thread may forget it meanwhile.
  const CMConnectedCfgSysUse use(useConnection(systemName));
  checkQmgrStatus(use.get());
}

void CMAgentVXApplication::checkQmgrStatus(CMConnectedCfgSys* system) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::checkQmgrStatus", ZDW_TRACE_PUBLIC);
  CMDirectConnectedQmgr* qmgr = directQmgrOf(system);
  if (qmgr == nullptr || !qmgr->isQuiescing()) return;
  // Its thread ends by itself once the queue manager was seen ending; its
  // last drain answers the commands still listed. Only then are the waiting
  // requests answered with 706: a request it still lists could otherwise be
  // collected and deleted while the thread answers it. It is waited for
  // without the application lock, which the thread takes to match replies.
  qmgr->endConnectionThread();
  CMConnectedCfgSys* removed = nullptr;
  {
    CMAgentApplicationHold hold(*this);
    // By identity: another connection of that name may have been made since.
    if (findConnection(qmgr->getName()) == qmgr) removed = noLongerConnected(*qmgr);
  }
  // Released, not deleted: a request that took it to submit a command keeps
  // it whole until it is done with it (its command is answered at once).
  CMConnectedCfgSys::releaseReference(removed);
}

std::vector<CMDirectConnectedQmgr*> CMAgentVXApplication::useDirectConnections() {
  std::vector<CMDirectConnectedQmgr*> found;
  forEachConnection(
      [](CMSerializedObject* object, void* argument) {
        auto* system = static_cast<CMConnectedCfgSys*>(object);
        if (system->isA() != CMDirectConnectedQmgrID) return 0;
        system->addReference();
        static_cast<std::vector<CMDirectConnectedQmgr*>*>(argument)->push_back(
            static_cast<CMDirectConnectedQmgr*>(system));
        return 0;
      },
      &found);
  return found;
}

void CMAgentVXApplication::endConnectionThreads() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::endConnectionThreads", ZDW_TRACE_MINOR);
  const std::vector<CMDirectConnectedQmgr*> connections = useDirectConnections();
  // All are asked first, so that they end together rather than one by one.
  for (CMDirectConnectedQmgr* qmgr : connections) qmgr->requestThreadEnd();
  for (CMDirectConnectedQmgr* qmgr : connections) qmgr->endConnectionThread();
  for (CMDirectConnectedQmgr* qmgr : connections) CMConnectedCfgSys::releaseReference(qmgr);
}

void CMAgentVXApplication::beginStop() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::beginStop", ZDW_TRACE_MINOR);
  {
    std::lock_guard<std::mutex> hold(stopMutex_);
    stopping_ = true;
  }
  stopCondition_.notify_all();
  const std::vector<CMDirectConnectedQmgr*> connections = useDirectConnections();
  for (CMDirectConnectedQmgr* qmgr : connections) qmgr->requestThreadEnd();
  for (CMDirectConnectedQmgr* qmgr : connections) CMConnectedCfgSys::releaseReference(qmgr);
}

int CMAgentVXApplication::defineNewConnection(CMConnectedCfgSys& system) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::defineNewConnection", ZDW_TRACE_PUBLIC);
  // Registered and checked in one hold of the lock under which beginStop, once
  // stopping, looks for the connections to end: either it finds this one, or
  // this one finds the stop.
  CMAgentApplicationHold hold(*this, LockExclusive);
  if (CMAgentApplication::defineNewConnection(system) == 0) return ZGT_TRACE_RESULT(0);
  if (system.isA() == CMDirectConnectedQmgrID && isStopping()) {
    ZGT_TRACE_LINE("Queue manager %s connected while the agent stops: its connection ends", system.getName().data());
    static_cast<CMDirectConnectedQmgr&>(system).requestThreadEnd();
  }
  return ZGT_TRACE_RESULT(1);
}

bool CMAgentVXApplication::isStopping() const {
  std::lock_guard<std::mutex> hold(stopMutex_);
  return stopping_;
}

bool CMAgentVXApplication::pauseUnlessStopping(int seconds) {
  std::unique_lock<std::mutex> hold(stopMutex_);
  stopCondition_.wait_until(hold, agf::deadlineAfterSeconds(seconds), [this] { return stopping_; });
  return !stopping_;
}

CMConnectedCfgSys* CMAgentVXApplication::noLongerConnected(CMConnectedCfgSys& system) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::noLongerConnected", ZDW_TRACE_PUBLIC);
  CMAgentApplicationHold hold(*this);
  struct Walk {
    CMConnectedCfgSys* system;
  } walk{&system};
  forEachRequest(
      [](CMSerializedObject* object, void* argument) {
        auto& set = *static_cast<CMAgentResourceRequestSet*>(object);
        const CMConnectedCfgSys* configured = set.getCfgSys();
        if (configured == nullptr || !(*configured == *static_cast<Walk*>(argument)->system)) return 0;
        for (CMAgentResourceRequest* request : requestsOf(set)) {
          if (request->isDone() != 0) continue;  // a request completes once
          if (auto* vxRequest = dynamic_cast<CMAgentVXResourceRequest*>(request)) {
            vxRequest->processVXReply(nullptr, 706, 0);
          } else {
            request->completeWith(706, 0);
          }
        }
        set.clearConfigSys();
        return 0;
      },
      &walk);
  return CMAgentApplication::noLongerConnected(system);
}

CMAgentVXResourceRequest* CMAgentVXApplication::findWaitingRequest(const unsigned char* correlationId,
                                                                   const CMConnectedCfgSys& from, bool traceSets) {
  struct Search {
    const unsigned char* correlationId;
    const CMConnectedCfgSys* from;
    bool traceSets;
    CMAgentVXResourceRequest* found;
  } search{correlationId, &from, traceSets, nullptr};
  forEachRequest(
      [](CMSerializedObject* object, void* argument) {
        auto& search = *static_cast<Search*>(argument);
        auto& set = *static_cast<CMAgentResourceRequestSet*>(object);
        if (search.traceSets) {
          static RAS1_EPB point = RAS1_POINT(kUnit, "CMAgentVXApplication::processVXReply");
          RAS1_Printf(&point, __LINE__, "Connected cfgsys=%p", static_cast<void*>(set.getCfgSys()));
        }
        if (!setServedBy(set, *search.from)) return 0;
        for (CMAgentResourceRequest* request : requestsOf(set)) {
          auto* vxRequest = dynamic_cast<CMAgentVXResourceRequest*>(request);
          // A reply for a request already complete is dropped.
          if (vxRequest == nullptr || vxRequest->isDone() != 0) continue;
          if (std::memcmp(vxRequest->messageId(), search.correlationId, CMAgentVXResourceRequest::kMessageIdLength) ==
              0) {
            search.found = vxRequest;
            return 1;
          }
        }
        return 0;
      },
      &search);
  return search.found;
}

bool CMAgentVXApplication::processVXReplyNew(VXMessage& reply, const CMConnectedCfgSys& from, int returnCode,
                                             int reasonCode) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::processVXReplyNew", ZDW_TRACE_PUBLIC);
  // Used while the reply is handed on without the lock (reading it may run
  // programs): the connection's loss may answer the request meanwhile and a
  // collect retire its set, but the set and its requests stay until the use
  // is dropped, also when a raise ends the reading.
  struct SetUse {
    CMAgentApplication& application;
    CMAgentResourceRequestSet* set = nullptr;
    ~SetUse() { application.dropPendingRequest(set); }
  } use{*this};
  CMAgentVXResourceRequest* request = nullptr;
  {
    CMAgentApplicationHold hold(*this);
    request = findWaitingRequest(reply.CorrelId(), from, false);
    if (request == nullptr) return ZGT_TRACE_RESULT(false);
    use.set = request->getRequestSet();
    use.set->addUser();
  }
  request->processVXReply(returnCode == 0 ? &reply : nullptr, returnCode, reasonCode);
  return ZGT_TRACE_RESULT(true);
}

void CMAgentVXApplication::processAllVXReplies() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::processAllVXReplies", ZDW_TRACE_PUBLIC);
  forEachConnection(
      [](CMSerializedObject* object, void* argument) {
        static_cast<CMAgentVXApplication*>(argument)->processVXReplies(static_cast<CMConnectedCfgSys*>(object));
        return 0;
      },
      this);
}

void CMAgentVXApplication::processVXReplies(CMConnectedCfgSys* system) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::processVXReplies", ZDW_TRACE_PUBLIC);
  CMDirectConnectedQmgr* qmgr = directQmgrOf(system);
  if (qmgr != nullptr && !qmgr->isQuiescing()) qmgr->processVXSeriesReplies();
}

void CMAgentVXApplication::processVXReply(VXMessage& reply, const CMConnectedCfgSys& from) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentVXApplication::processVXReply", ZDW_TRACE_PUBLIC);
  CMAgentApplicationHold hold(*this);
  if (CMAgentVXResourceRequest* request = findWaitingRequest(reply.CorrelId(), from, true))
    request->processVXReply(&reply, 0, 0);
}

}  // namespace zgt
