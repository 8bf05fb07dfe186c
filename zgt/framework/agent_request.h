// The request base: CMAgentRequest (type, completion flag and event, return
// and reason codes, owning application) and CMAgentCfgSysRequest, a request
// addressed to one configured system that it looks up by name when built.
// A collector builds a request through the application, calls process(),
// blocks in waitForRequestToFinish() until some thread completes it
// (setRequestComplete or completeWith), reads the codes and deletes the
// request. A request may have two completers on two threads (its reply and
// the loss of its connection): the first completes it, the later changes
// nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

#include "rw/cstring.h"
#include "zgt/framework/event.h"
#include "zgt/framework/serialized_object.h"

namespace zgt {

class CMAgentApplication;
class CMConnectedCfgSys;

class CMAgentRequest : public CMSerializedObject {
 public:
  enum _RequestType {
    ConnectRequest = 0,
    DiscoveryRequest = 1,
    SystemCommandRequest = 2,
    PropertiesRequest = 3,
    GetResourceRequestSet = 4,
    UpdateResourceRequestSet = 5,  // also the resource-action sets
    ResourceRequest = 6,
    UnknownRequest = -1,           // a request built without a type
  };

  CMAgentRequest();
  CMAgentRequest(_RequestType type, CMAgentApplication* application);
  // Copies type, done flag, codes and application; the copy has a lock and a
  // completion event of its own.
  CMAgentRequest(const CMAgentRequest& other);
  CMAgentRequest& operator=(const CMAgentRequest&) = delete;
  ~CMAgentRequest() override;

  RWClassID isA() const override { return CMAgentRequestID; }

  virtual void process();
  // Blocks until the request is done; at once when it already is.
  virtual void waitForRequestToFinish();
  // Waits until the request is done, the deadline passes or stopping() holds;
  // true when done. Done here means that whoever completed the request has
  // let go of it too, so the caller may delete it at once (isDone() alone
  // turns true while the completer still holds it).
  bool waitForRequestUntil(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& stopping);
  // Completes the request with the codes it holds now, unless it is done.
  void setRequestComplete() { completeOnce(nullptr); }
  // Completes the request with these codes unless it is done already: the
  // check, the codes and the done mark are one step, so a completer that
  // comes second changes nothing. True when this call completed it.
  bool completeWith(int returnCode, int reasonCode);
  virtual CMConnectedCfgSys* getCfgSys() const { return nullptr; }

  // Written under the request's lock and never once it is done: a completer
  // that lost the race does not write over the codes of the one that won.
  void setReturnCode(int code);
  void setReasonCode(int code);
  int getReturnCode() const { return returnCode_.load(); }
  int getReasonCode() const { return reasonCode_.load(); }
  int isDone() const { return done_.load(); }
  _RequestType getRequestType() const { return type_; }
  CMAgentApplication* getApplication() const { return application_; }

 protected:
  struct Codes {
    int returnCode;
    int reasonCode;
  };
  // The one completion step, under the request's lock: false when the request
  // is done already; else the codes (when given) are set and the request is
  // marked done. An override that does more in the same step (a set's count,
  // an audit line) takes its own lock first and then calls this one.
  virtual bool completeOnce(const Codes* codes);
  // Not done again: the done flag cleared and the completion event reset;
  // the caller holds the request's lock.
  void reopen();

 private:
  _RequestType type_;
  CMEvent completion_;
  // Read without the lock by whoever polls for completion: what the request
  // holds is written before it is set.
  std::atomic<int> done_{0};
  std::atomic<int> returnCode_{0};
  std::atomic<int> reasonCode_{0};
  CMAgentApplication* application_;
};

class CMAgentCfgSysRequest : public CMAgentRequest {
 public:
  // With an application, the configured system is what its findConnection
  // gives for the name now; it is not looked up again later.
  CMAgentCfgSysRequest(_RequestType type, const RWCString& systemName, CMAgentApplication* application);
  ~CMAgentCfgSysRequest() override;

  const RWCString& getCfgSysName() const { return systemName_; }
  // Read it under the application lock, or take a use of it
  // (CMAgentApplication::useConnectionOf): the system may be forgotten and
  // released by another thread at any time.
  CMConnectedCfgSys* getCfgSys() const override { return system_; }
  // Forgets the configured system (the name stays); the caller holds the
  // application lock. 1 from then on when there was one: its connection was lost.
  void clearConfigSys() {
    if (system_ != nullptr) connectionLost_ = 1;
    system_ = nullptr;
  }
  int connectionLost() const { return connectionLost_; }

 private:
  RWCString systemName_;
  CMConnectedCfgSys* system_ = nullptr;
  int connectionLost_ = 0;
};

}  // namespace zgt
