// ZBN_DSE_Definitions: sub-collector slot 3 of a broker collector. It keeps
// the publish/subscribe half of the broker's defined-object tree (neighbours
// with their connections; topics with their subscriptions, access-control
// entries and retained publications) from three report commands, applied
// under the broker's data lock, and learns the configuration manager's queue
// manager from its subscription. Broker events of the publish/subscribe kinds
// read the matching reports again; one refresh/wait pair lets the
// retained-publication table bring those up to date, waiting at most 48
// seconds from the issue of the report.
#pragma once

#include <atomic>
#include <ctime>
#include <string>
#include <vector>

#include "zbn/broker/broker_collector.h"
#include "zbn/runtime/condition.h"
#include "zbn/runtime/mutex.h"
#include "zbn/runtime/requests.h"

namespace zbn {

class ZBN_Defined_Subscription;
class ZBN_Qmgr_DispatcherInterface;

class ZBN_DSE_Definitions : public ZBN_Broker_Sub_Collector,
                            public ZBN_Qmgr_ReplyHandler,
                            public ZBN_Broker_EventsListener {
 public:
  static constexpr int kSlot = 3;
  static constexpr int kWaitLimitSeconds = 48;
  static constexpr int kUnit = 9501;
  static constexpr int kRequestNotBuilt = 305;
  // The topic of the configuration manager's subscription and the queue
  // named as third field of its client identifier.
  static constexpr const char* kConfigMgrTopic = "$SYS/Broker/+/Status";
  static constexpr const char* kConfigMgrReplyQueue = "SYSTEM.BROKER.ADMIN.REPLY";

  static ZBN_Broker_Sub_Collector* create(ZBN_Broker_Collector* collector);

  explicit ZBN_DSE_Definitions(ZBN_Broker_Collector* collector);
  ~ZBN_DSE_Definitions() override;
  ZBN_DSE_Definitions(const ZBN_DSE_Definitions&) = delete;
  ZBN_DSE_Definitions& operator=(const ZBN_DSE_Definitions&) = delete;

  int initialize() override;
  int processCycle() override;
  int cleanup() override;
  // The retained-publication refresh wait ends, and later ones return at once.
  void stopWaiting() override;
  void processReply(ZBN_Qmgr_Request* request) override;
  int processTimeout(ZBN_Qmgr_Request* request) override;
  void processEvent(zbn_zbntbrev_data_t* row, ZBN_XML_ReplyMessage* eventXml, ZBN_VX_Message* message,
                    int retained) override;

  void processRefreshRetainedPub();
  void waitRefreshRetainedPub();

  int getStatus() const { return status_; }
  int isFirstLoadComplete() const { return firstLoadComplete_.load(); }
  int getFailureCount() const { return failureCount_; }
  int isNeighborIssued() const { return neighborIssued_.load(); }
  int isTopicIssued() const { return topicIssued_.load(); }
  int isRetainedPubIssued() const { return retainedPubIssued_.load(); }

  // The queue manager named by a configuration manager's client identifier
  // ("<name>:<queue manager>:SYSTEM.BROKER.ADMIN.REPLY"); empty otherwise.
  static std::string configMgrQmgrOf(const char* clientId);

 protected:
  virtual ZBN_Qmgr_DispatcherInterface* dispatcher();
  virtual int dispatcherConnected();
  virtual time_t now();

 private:
  using Parser = void (ZBN_DSE_Definitions::*)(ZBN_XML_ReplyMessage* reply);
  enum class Outcome { applied, failed, lost };

  ZBN_Qmgr_Request* buildCommand(const char* body);
  // Builds (once) and issues one report; true when the dispatcher took it.
  bool issueReport(ZBN_Qmgr_Request*& request, const char* body, const char* missingKey, int missingEvent,
                   const char* refusedKey);
  void issueNeighborCommand();
  void issueTopicCommand();
  void issueRetainedPubCommand();

  void processArrivedReplies();
  void handleRequest(ZBN_Qmgr_Request* request);
  Outcome applyReply(ZBN_Qmgr_Request* request, ZBN_VX_Message* message);
  void bookkeeping(ZBN_Qmgr_Request* request);
  void completionCheck();

  void parseNeighborData(ZBN_XML_ReplyMessage* reply);
  void parseTopicData(ZBN_XML_ReplyMessage* reply);
  void parseRetainedPubData(ZBN_XML_ReplyMessage* reply);
  void examineConfigMgr(const char* topicName, ZBN_Defined_Subscription* subscription);

  void log(const char* key, int number);
  void logWithUnit(const char* key, int number, int productEvent);

  int status_ = 0;
  ZBN_Qmgr_Request* neighborRequest_ = nullptr;
  ZBN_Qmgr_Request* retainedPubRequest_ = nullptr;
  ZBN_Qmgr_Request* topicRequest_ = nullptr;
  std::atomic<int32_t> neighborIssued_{0};
  std::atomic<int32_t> retainedPubIssued_{0};
  std::atomic<int32_t> topicIssued_{0};
  std::atomic<int32_t> firstLoadComplete_{0};
  int32_t retainedPubRefreshInProgress_ = 0;  // guarded by dseLock_
  int32_t retainedPubWaitRequested_ = 0;      // guarded by dseLock_
  // The collector ends: the refresh condition stays posted (never reset again).
  bool ending_ = false;  // guarded by dseLock_
  // Manual reset: several table collectors may wait for one answer.
  ZBN_Condition refreshRetainedPubDone_{ZBN_Condition::kManualReset};
  time_t retainedPubIssueTime_;  // guarded by dseLock_
  int32_t failureCount_ = 0;
  int32_t maxRetryCount_ = 0;
  int32_t commandTimeout_ = 0;
  int32_t topicsParsed_ = 0;
  int32_t retainedPubsParsed_ = 0;
  int32_t neighborsParsed_ = 0;
  ZBN_Defined_Broker* definedBroker_ = nullptr;
  ZBN_Mutex dseLock_;
  std::vector<ZBN_Qmgr_Request*> arrivedReplies_;  // guarded by dseLock_
};

}  // namespace zbn
