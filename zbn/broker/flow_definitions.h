// ZBN_MFlow_Definitions: sub-collector slot 2 of a broker collector. It keeps
// the broker's defined-object tree up to date (the broker, its execution
// groups, their message flows with their state and, when node data
// collection is on, the flows' nodes and attributes) by report commands to
// the broker, applied under the broker's data lock; broker events reload the
// tree or change the flows' state. Two refresh/wait pairs let the table
// collectors bring the tree up to date on demand and wait at most 48 seconds
// from the issue of what they wait for.
#pragma once

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/condition.h"
#include "zbn/runtime/mutex.h"
#include "zbn/runtime/requests.h"
#include "zbn/runtime/retired_requests.h"

namespace zbn {

class CZBXNode;
class ZBN_Defined_Egroup;
class ZBN_Qmgr_DispatcherInterface;

class ZBN_MFlow_Definitions : public ZBN_Broker_Sub_Collector,
                              public ZBN_Qmgr_ReplyHandler,
                              public ZBN_Broker_EventsListener {
 public:
  static constexpr int kSlot = 2;
  // A waiter waits at most until this many seconds after the issue.
  static constexpr int kWaitLimitSeconds = 48;
  // The unit number of this sub-collector's messages.
  static constexpr int kUnit = 9500;
  static constexpr int kRequestNotBuilt = 305;

  // The sub-collector of slot 2 of a broker collector.
  static ZBN_Broker_Sub_Collector* create(ZBN_Broker_Collector* collector);

  explicit ZBN_MFlow_Definitions(ZBN_Broker_Collector* collector);
  ~ZBN_MFlow_Definitions() override;
  ZBN_MFlow_Definitions(const ZBN_MFlow_Definitions&) = delete;
  ZBN_MFlow_Definitions& operator=(const ZBN_MFlow_Definitions&) = delete;

  int initialize() override;
  int processCycle() override;
  int cleanup() override;
  // The refresh waits end, and later ones return at once.
  void stopWaiting() override;
  void processReply(ZBN_Qmgr_Request* request) override;
  int processTimeout(ZBN_Qmgr_Request* request) override;
  void processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage* eventXml, ZBN_VX_Message* message,
                    int retained) override;

  void processRefresh();
  void waitRefresh();
  void processRefreshBrokerCtl();
  void waitRefreshBrokerCtl();

  int getStatus() const { return status_; }
  int isFirstLoadComplete() const { return firstLoadComplete_.load(); }
  int isLoadNeeded() const { return loadNeeded_.load(); }
  int getFailureCount() const { return failureCount_; }
  int collectsNodeData() const { return collectNodeData_; }

 protected:
  // The broker's command dispatcher and whether it is connected; tests
  // replace them with a double.
  virtual ZBN_Qmgr_DispatcherInterface* dispatcher();
  virtual int dispatcherConnected();
  // Now on the platform clock, in whole seconds.
  virtual time_t now();

 private:
  using RequestList = std::vector<ZBN_Qmgr_Request*>;
  // The per-request parser of a reply.
  using Parser = void (ZBN_MFlow_Definitions::*)(ZBN_XML_ReplyMessage* reply);
  // What became of one reply: applied, failed, or lost for want of the data lock.
  enum class Outcome { applied, failed, lost };

  // Commands.
  ZBN_Qmgr_Request* buildCommand(const std::string& body);
  void issueBrokerCtlCommand();
  void issueExecGroupCommand();
  void issueMsgFlowCommand(const char* egroupUuid);
  void issueMFlowStatusCommand(const char* egroupUuid);
  void issueNodeDataCommand(const char* egroupUuid, const char* flowUuid);
  // Issues a per-group or per-flow command into its list.
  void issueInto(RequestList& list, const std::string& body, const char* missingKey, const char* refusedKey);

  // Replies.
  void processArrivedReplies();
  void handleRequest(ZBN_Qmgr_Request* request);
  Outcome applyReply(ZBN_Qmgr_Request* request, ZBN_VX_Message* message);
  Parser parserFor(ZBN_Qmgr_Request* request);
  void bookkeeping(ZBN_Qmgr_Request* request, bool failed);
  // Counts a failed or given-up reply (below maxRetryCount a reload follows);
  // for a command of the load itself, at maxRetryCount the load gives up.
  void countFailure();
  void countLoadFailure();
  // The broker-control refresh is over (failed or given up): unmarked, its
  // waiters woken.
  void endBrokerCtlRefresh();
  void refreshAnswered();
  void completionCheck();
  // Parks a handled request; destroyed at a later pass, once the link no
  // longer holds it.
  void retire(ZBN_Qmgr_Request* request);

  // Parsers of the replies.
  void parseBrokerCtlData(ZBN_XML_ReplyMessage* reply);
  void parseExecGroupData(ZBN_XML_ReplyMessage* reply);
  void parseMsgFlowData(ZBN_XML_ReplyMessage* reply);
  void parseMFlowStatusData(ZBN_XML_ReplyMessage* reply);
  void parseMFlowNodeData(ZBN_XML_ReplyMessage* reply);
  void parseRefreshExecGroupData(ZBN_XML_ReplyMessage* reply);
  void parseRefreshData(ZBN_XML_ReplyMessage* reply);
  void handleParseMismatch(ZBN_XML_ReplyMessage* reply);
  // The group named by "ExecutionGroup.@uuid"; null is a mismatch.
  ZBN_Defined_Egroup* replyGroup(ZBN_XML_ReplyMessage* reply);
  void readNode(ZBN_XML_ReplyMessage* reply, CZBXNode* element, const char* nodeType, ZBN_Defined_Object_Set* nodes);

  // Events.
  void applyGroupStatusEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage* eventXml);

  // Waits on done until kWaitLimitSeconds after the issue time, when a
  // wait was requested. The request stays until the refresh is answered, so
  // every caller that asked for it waits, and the answer wakes them all.
  void waitFor(std::atomic<int32_t>& requested, const time_t& issueTime, ZBN_Condition& done);
  void log(const char* key, int number);
  void logWithUnit(const char* key, int number, int productEvent);
  static bool contains(const RequestList& list, ZBN_Qmgr_Request* request);
  static bool removeFrom(RequestList& list, ZBN_Qmgr_Request* request);

  int status_ = 0;
  ZBN_Qmgr_Request* execGroupRequest_ = nullptr;
  ZBN_Qmgr_Request* brokerCtlRequest_ = nullptr;
  ZBN_Qmgr_Request* refreshExecGroupRequest_ = nullptr;
  std::atomic<int32_t> loadNeeded_{1};
  std::atomic<int32_t> firstLoadComplete_{0};
  std::atomic<int32_t> execGroupIssued_{0};
  std::atomic<int32_t> brokerCtlIssued_{0};
  // The last load failed maxRetryCount times: a definitions refresh asks for
  // a load again.
  std::atomic<int32_t> loadGaveUp_{0};
  int32_t flowReplyParsed_ = 0;
  int32_t statusReplyParsed_ = 0;
  // Guarded by defLock_ (atomic, so that a test may read them).
  std::atomic<int32_t> refreshInProgress_{0};
  std::atomic<int32_t> brokerCtlRefreshInProgress_{0};
  std::atomic<int32_t> refreshWaitRequested_{0};
  std::atomic<int32_t> brokerCtlWaitRequested_{0};
  int32_t collectNodeData_ = 0;
  int32_t refreshOutstanding_ = 0;  // guarded by defLock_
  // The collector ends: the refresh conditions stay posted (never reset again).
  bool ending_ = false;  // guarded by defLock_
  int32_t failureCount_ = 0;
  int32_t maxRetryCount_ = 0;
  int32_t commandTimeout_ = 0;
  // Manual reset: several table collectors may wait for one answer.
  ZBN_Condition refreshDone_{ZBN_Condition::kManualReset};
  time_t refreshIssueTime_;  // guarded by defLock_
  ZBN_Condition refreshBrokerCtlDone_{ZBN_Condition::kManualReset};
  time_t brokerCtlIssueTime_;  // guarded by defLock_
  ZBN_Mutex defLock_;
  ZBN_Defined_Broker* definedBroker_ = nullptr;
  RequestList arrivedReplies_;  // guarded by defLock_
  RequestList flowRequests_;
  RequestList statusRequests_;
  RequestList nodeDataRequests_;
  RequestList refreshRequests_;  // guarded by defLock_ where processRefresh reads it
  // Requests a full load dropped from refreshRequests_ while the link still
  // held them or their answer waited in arrivedReplies_: retired when handed
  // back, or destroyed with this object.
  RequestList abandonedRequests_;  // guarded by defLock_
  ZBN_RetiredRequests retiredRequests_;
};

}  // namespace zbn
