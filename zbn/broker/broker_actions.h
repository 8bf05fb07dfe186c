// ZBN_Broker_Actions: the sub-collector of slot 0. It carries out the broker
// take-action commands: starting and stopping execution groups and message
// flows and deleting retained publications become XML commands on the
// broker's administration queue, whose replies are reported on the
// framework's capsule; the statistics commands run in the agent through the
// collector. A synchronous caller waits (TakeActionObj) for its reply.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "rw/collect.h"
#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/condition.h"
#include "zbn/runtime/mutex.h"
#include "zbn/runtime/requests.h"
#include "zbn/runtime/retired_requests.h"

class QnagfAutomationCapsule;

namespace zbn {

class ZBN_Qmgr_VXSICommand;
class ZBN_Qmgr_DispatcherInterface;

// A caller waiting for the result of its command: posted once the result
// has been reported on its capsule.
class TakeActionObj : public RWCollectable {
  RWDECLARE_COLLECTABLE(TakeActionObj)

 public:
  TakeActionObj() = default;
  TakeActionObj(ZBN_Qmgr_VXSICommand* command, QnagfAutomationCapsule* capsule)
      : command_(command), capsule_(capsule) {}
  // Copies both references; the copy has a condition of its own.
  TakeActionObj(const TakeActionObj& other) : RWCollectable(other), command_(other.command_), capsule_(other.capsule_) {}
  TakeActionObj& operator=(const TakeActionObj&) = delete;
  ~TakeActionObj() override = default;

  ZBN_Qmgr_VXSICommand* getCommand() const { return command_; }
  QnagfAutomationCapsule* getCapsule() const { return capsule_; }
  ZBN_Condition& getCondition() { return condition_; }

 private:
  ZBN_Qmgr_VXSICommand* command_ = nullptr;
  QnagfAutomationCapsule* capsule_ = nullptr;
  ZBN_Condition condition_;
};

class ZBN_Broker_Actions : public ZBN_Broker_Sub_Collector, public ZBN_Qmgr_ReplyHandler {
 public:
  static constexpr int kSlot = 0;
  // Commands are taken into buffers of this size; a longer one is refused.
  static constexpr int kCommandBufferSize = 1024;
  static constexpr int kReplyTimeout = 45;
  static constexpr int kWaitSeconds = 48;
  // The answer to a command the link gave up (2059: its queue manager or the
  // agent's stop ended it before an answer came), and to one taken once the
  // stop has begun, which is neither run nor sent.
  static constexpr int kGivenUpReason = 9601;

  // The verbs' codes.
  enum Verb : int {
    kNoVerb = 0,
    kFlowStart = 5,
    kFlowStop = 6,
    kRetainedPubDelete = 7,
    kAllRetainedPubDelete = 8,
    kCreateUserStatistics = 20,
    kSampleUserStatistics = 21,
    kDestroyUserStatistics = 22,
    kResetStatistics = 23,
  };

  explicit ZBN_Broker_Actions(ZBN_Broker_Collector* collector);
  ~ZBN_Broker_Actions() override;
  ZBN_Broker_Actions(const ZBN_Broker_Actions&) = delete;
  ZBN_Broker_Actions& operator=(const ZBN_Broker_Actions&) = delete;

  // The sub-collector of slot 0 of a broker collector.
  static ZBN_Broker_Sub_Collector* create(ZBN_Broker_Collector* collector);

  int initialize() override { return status_; }
  int processCycle() override;
  // Wakes every caller still waiting for a reply: none comes once the
  // collector ends, and a stop does not wait out the callers' wait.
  int cleanup() override;
  void stopWaiting() override;
  void processReply(ZBN_Qmgr_Request* request) override;
  int processTimeout(ZBN_Qmgr_Request* request) override;

  // Parses and carries out one command; a synchronous caller waits for the
  // broker's reply and has it reported on its capsule.
  void processCommand(QnagfAutomationCapsule* capsule, int synchronous, char* userId);
  // The command syntax: 0, 9078, 9080 or 9082, with the verb and the two
  // parameters (buffers of kCommandBufferSize bytes).
  static int parseCommand(const char* command, int* verb, char* parameter1, char* parameter2);
  // The body of a broker command (the text after the broker element), or ""
  // with *result set when it cannot be made.
  std::string buildBody(int verb, const char* parameter1, const char* parameter2, int* result);

  int getStatus() const { return status_; }

 protected:
  virtual ZBN_Qmgr_DispatcherInterface* getDispatcher();
  // The UUIDs of the execution group and of its message flow labelled so in
  // the defined-object tree: 0 found, 9088 no group, 9087 no flow, 9089 the
  // group has no UUID. flowLabel empty: the group only.
  virtual int lookupFlowUUIDs(const char* groupLabel, const char* flowLabel, std::string* groupUuid,
                              std::string* flowUuid);
  // The statistics commands through the collector's forwarders.
  virtual int runStatisticsCommand(int verb, char* userId, int count);

 private:
  // Reports the replies of one request, with the capsule of its waiter.
  void reportReplies(ZBN_Qmgr_Request* request, TakeActionObj* waiter);
  // Takes the waiter out of waiters_ (under actLock_); false when it was
  // not in it any more.
  bool removeWaiter(TakeActionObj* waiter);
  // Builds, issues and (synchronously) waits for one broker command; once
  // the collector ends (stopWaiting) it issues none and answers kGivenUpReason.
  int sendCommand(const std::string& text, QnagfAutomationCapsule* capsule, int synchronous, bool* reported);

  int32_t status_ = 0;
  ZBN_Mutex actLock_;
  std::deque<ZBN_Qmgr_Request*> pendingReplies_;  // guarded by actLock_
  // Reported requests, destroyed once the link lets go of them (collector thread).
  ZBN_RetiredRequests reported_;
  std::vector<TakeActionObj*> waiters_;           // guarded by actLock_
  bool ending_ = false;                           // guarded by actLock_
};

}  // namespace zbn
