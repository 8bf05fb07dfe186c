// Test support for the two-phase request tables: a fake queue-manager
// connection, a CMRecoverableThread that works off resource requests one
// after the other as the script in each request's resource name says, and an
// application whose resource-request factories hand their requests to it.
//
// Scripts (the resource name):
//   none            completes with return code 0 and no result
//   many:N:S        N results, each with an attribute-set text of S characters
//   desc:TEXT       one result holding the description TEXT (key 6109)
//   fail:RC:REASON  one result, then return code RC and reason code REASON
//   provisional:RC:FINAL:REASON
//                   return code RC while the request runs (as a reply set's
//                   header gives it), then, after the gate, FINAL and REASON
//   echo            what the request was given, as attributes: kind (key 1),
//                   qualifier (2), user id (3), resource name (4), resource
//                   type (5), input attributes' text (6); an update returns
//                   them as its result attributes, others as one result
//   attrs:S         update: result attributes of S characters (0: none)
// Prefixes: "gate/" holds the request until release(); "wait=SECONDS/"
// sleeps that long on the clock first.
#pragma once

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "agf/bss1.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/recoverable_thread.h"
#include "zgt/framework/resource_request.h"

namespace zgt::testing {

class FakeConnection {
 public:
  FakeConnection();
  // Works off nothing more; waits until the thread has ended.
  ~FakeConnection();
  FakeConnection(const FakeConnection&) = delete;
  FakeConnection& operator=(const FakeConnection&) = delete;

  void submit(CMAgentResourceRequest& request);
  // Lets the gated requests go on.
  void release();
  // Requests worked off so far.
  int completed();
  // Blocks until no request is queued or being worked off, apart from one
  // that waits for the gate.
  void waitUntilIdle();

 private:
  static int run(void* self, CMThread* thread);
  void perform(CMAgentResourceRequest& request);
  // Waits for the gate; false when the connection stops meanwhile.
  bool waitForGate();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<CMAgentResourceRequest*> queue_;
  bool stopping_ = false;
  bool gateOpen_ = false;
  bool busy_ = false;
  bool atGate_ = false;
  int completed_ = 0;
  CMRecoverableThread thread_;
};

// An attribute set of key 99 whose text is exactly size characters (at least
// the text of a one-character value).
CMAttributeSet* attributesOfSize(int size);

class ScriptedResourceRequest : public CMAgentResourceRequest {
 public:
  ScriptedResourceRequest(FakeConnection& connection, const RWCString& name, const CMResourceType& type,
                          int correlatorId, const RWCString& userId, _ResourceRequestType kind,
                          CMAgentResourceRequestSet* set, CMAgentApplication* application,
                          const CMAttributeSet& attributes, const char* qualifier)
      : CMAgentResourceRequest(name, type, correlatorId, userId, kind, set, application, attributes, qualifier),
        connection_(connection) {}
  void process() override { connection_.submit(*this); }

 private:
  FakeConnection& connection_;
};

// Base is CMAgentApplication or a test application derived from it. The row
// budget is "ZGT_VX_MAXROWS" (default 50, at least 2), as the agent reads it.
template <class Base>
class ResourceScriptApplication : public Base {
 public:
  template <class... Arguments>
  explicit ResourceScriptApplication(Arguments&&... arguments) : Base(std::forward<Arguments>(arguments)...) {
    const int rows = std::atoi(BSS1_GetEnv("ZGT_VX_MAXROWS", "50"));
    this->setMaxRowsToReturn(rows < 2 ? 2 : rows);
  }

  FakeConnection& connection() { return connection_; }

  CMAgentResourceRequest* createGetResourceRequest(CMAgentGetResourceRequestSet* set, const RWCString& name,
                                                   const CMResourceType& type, int correlatorId,
                                                   const RWCString& userId, const char* qualifier) override {
    return new ScriptedResourceRequest(connection_, name, type, correlatorId, userId,
                                       CMAgentResourceRequest::GetResource, set, this, CMAttributeSet(), qualifier);
  }
  CMAgentResourceRequest* createUpdateResourceRequest(CMAgentUpdateResourceRequestSet* set, const RWCString& name,
                                                      const CMResourceType& type, int correlatorId,
                                                      const RWCString& userId, const CMAttributeSet& attributes,
                                                      CMAgentResourceRequest::_ResourceRequestType kind,
                                                      const char* qualifier) override {
    return new ScriptedResourceRequest(connection_, name, type, correlatorId, userId, kind, set, this, attributes,
                                       qualifier);
  }
  CMAgentResourceRequest* createResourceActionRequest(CMAgentResourceActionRequestSet* set, const RWCString& name,
                                                      const CMResourceType& type, int correlatorId,
                                                      const RWCString& userId, const CMAttributeSet& attributes,
                                                      int /*actionType*/, const char* qualifier) override {
    return new ScriptedResourceRequest(connection_, name, type, correlatorId, userId,
                                       CMAgentResourceRequest::ResourceAction, set, this, attributes, qualifier);
  }

 private:
  FakeConnection connection_;
};

}  // namespace zgt::testing
