// CMAgentVXApplication: the configuration agent's application. It reads the
// agent's settings ("ZGT_VX_MAXROWS", "ZGT_AGENT_VXSERIES_TRACE",
// "ZGT_RQMODEL"), chooses the host name it registers under, gives the product
// data and table names, owns the middleware-call trace and the update audit
// log, builds the agent's requests, and joins the framework's pending request
// sets with the queue-manager connections: it matches replies to waiting
// requests by correlation id and fails the requests of a queue manager that
// was lost or quiesced with 706.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "zgt/agent/vx_audit_log.h"
#include "zgt/agent/vx_reply_handler.h"
#include "zgt/framework/agent_application.h"

namespace zgt {

class CMAgentVXResourceRequest;
class CMDirectConnectedQmgr;
class VXMessage;
class ZGTVXSeriesTrace;
class ZGTVXSeriesTraceEntry;

class CMAgentVXApplication : public CMAgentApplication, public CMVXReplyHandler {
 public:
  static constexpr int kTraceEntries = 50;
  static constexpr size_t kModelNameLength = 48;
  static constexpr size_t kHostNameLength = 24;

  CMAgentVXApplication();
  ~CMAgentVXApplication() override;
  CMAgentVXApplication(const CMAgentVXApplication&) = delete;
  CMAgentVXApplication& operator=(const CMAgentVXApplication&) = delete;

  // The base's display, then the middleware-call trace when there is one.
  void displayException(const char* unit, const char* function) const override;
  RWCString getHostName(const RWCString& frameworkHostName) const override;
  // The host's node name (uname), or "$UNKNOWN$".
  static RWCString getCurrentSystemName();
  const char* getTableName(_Tables table) const override;
  const char* getVersion() const override { return "06.01.01"; }
  const char* getProductCode() const override { return "GT"; }
  const char* getProductAffinity() const override { return "AFF_VX_AGENT"; }

  CMAgentPropertiesRequest* createPropertiesRequest(int kind) override;
  CMAgentDiscoveryRequest* createDiscoveryRequest() override;
  CMAgentResourceRequest* createResourceActionRequest(CMAgentResourceActionRequestSet* set,
                                                      const RWCString& resourceName,
                                                      const CMResourceType& resourceType, int correlatorId,
                                                      const RWCString& userId, const CMAttributeSet& attributes,
                                                      int actionType, const char* qualifier) override;
  CMAgentResourceRequest* createUpdateResourceRequest(CMAgentUpdateResourceRequestSet* set,
                                                      const RWCString& resourceName,
                                                      const CMResourceType& resourceType, int correlatorId,
                                                      const RWCString& userId, const CMAttributeSet& attributes,
                                                      CMAgentResourceRequest::_ResourceRequestType kind,
                                                      const char* qualifier) override;
  CMAgentCommandRequest* createSystemCommandRequest(const RWCString& systemName, const RWCString& throughSystemName,
                                                    int commandType, const CMAttributeSet& attributes) override;
  CMAgentResourceRequest* createGetResourceRequest(CMAgentGetResourceRequestSet* set, const RWCString& resourceName,
                                                   const CMResourceType& resourceType, int correlatorId,
                                                   const RWCString& userId, const char* qualifier) override;

  // The middleware-call trace: 1 and the ring owns the entry, or 0 without one.
  int saveVXSeriesTraceEntry(ZGTVXSeriesTraceEntry* entry);
  int isVXSeriesTraceActive() const { return vxTrace_ != nullptr ? 1 : 0; }
  // The configured model queue of reply queues, or null.
  const char* getReplyQModel() const override { return replyQModel_.isNull() ? nullptr : replyQModel_.data(); }
  CMVXAuditLog& getAgentAuditLog() { return auditLog_; }
  int isVXWinRunning() const { return 0; }
  static CMAgentVXApplication* getApplication();

  // Pending requests and connections.
  int isResourceRequestPending(const CMConnectedCfgSys* system) override {
    return CMAgentApplication::isResourceRequestPending(system);
  }
  // A sample's look-up first forgets the named system's queue manager when it
  // has quiesced (checkQmgrStatus).
  void checkConnectionStatus(const RWCString& systemName) override;
  // Forgets and deletes the system's queue manager when it has quiesced: its
  // thread is ended first, then its waiting requests are answered with 706.
  // The caller holds a use of the system and not the application lock (the
  // thread may wait for it).
  void checkQmgrStatus(CMConnectedCfgSys* system);
  // Asks the thread of every direct connection to end, then waits for each,
  // outside the application lock; the connections stay registered.
  void endConnectionThreads();

  // The agent's stop, begun by the framework's shutdown callback: from then
  // on the connection threads are asked to end and a request's wait (a
  // connect-through's open and version inquiry) ends at once.
  void beginStop();
  // Registers the system as the base does; a direct connection registered once
  // the stop has begun (a connect that finished meanwhile) is asked to end at
  // once, as beginStop asked those registered before it.
  int defineNewConnection(CMConnectedCfgSys& system) override;
  bool isStopping() const;
  // Pauses for the clock seconds, or less when the stop begins: false when
  // the agent is stopping.
  bool pauseUnlessStopping(int seconds);
  using CMAgentApplication::noLongerConnected;
  // Completes the system's waiting requests with 706, detaches their sets and
  // forgets the system (and those reached through it) as the base does.
  CMConnectedCfgSys* noLongerConnected(CMConnectedCfgSys& system) override;
  // The waiting request is the one whose command message id equals the
  // reply's correlation id, among the sets of `from` and of systems reached
  // through it.
  bool processVXReplyNew(VXMessage& reply, const CMConnectedCfgSys& from, int returnCode, int reasonCode) override;

  // The polling form of reply dispatch; nothing in the agent calls it.
  void processAllVXReplies();
  void processVXReplies(CMConnectedCfgSys* system);
  void processVXReply(VXMessage& reply, const CMConnectedCfgSys& from) override;

 private:
  // The direct queue manager that carries the system, or null.
  static CMDirectConnectedQmgr* directQmgrOf(CMConnectedCfgSys* system);
  // The first waiting request of a set of `from` (or reached through it) whose
  // message id equals the correlation id; the caller holds the application lock.
  CMAgentVXResourceRequest* findWaitingRequest(const unsigned char* correlationId, const CMConnectedCfgSys& from,
                                               bool traceSets);

  // The connections, each with a reference added, as they are now.
  std::vector<CMDirectConnectedQmgr*> useDirectConnections();

  mutable std::mutex stopMutex_;
  std::condition_variable stopCondition_;
  bool stopping_ = false;
  CMVXAuditLog auditLog_;
  ZGTVXSeriesTrace* vxTrace_ = nullptr;
  RWCString replyQModel_;
};

// The process's message log and application, set by the agent's start-up.
extern CMAgentVXApplication* pApplication;

}  // namespace zgt
