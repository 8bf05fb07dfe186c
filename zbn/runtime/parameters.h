// ZBN_Parms: every setting of the broker agent, with its built-in defaults,
// filled once at start-up from the XML parameter file named by argv[1]:
// agent-wide values as attributes of the root element, per-broker overrides in
// MonitorBroker elements and per-queue-manager reply queues in
// ConnectQueueManager elements. Read-only afterwards.
#pragma once

#include <cstdint>

class RWSlistCollectables;

namespace zbn {

// The largest retain count the parameter file takes (retainProductEvents,
// the retain counts of broker and flow events and of recent samples, agent-
// wide and per broker): each sizes a ring that is allocated whole. A larger
// value is refused like one below 1, with the attribute's message.
inline constexpr int32_t kMaxRetainCount = 10000;

class ZBN_XML_ReplyMessage;
class CZBXNode;

// One MonitorBroker element, or the merged parameters of one broker. An
// integer of 0 and a null string or list mean "not set".
struct BrokerParmData {
  BrokerParmData* next = nullptr;
  char* name = nullptr;  // UTF-8; owned in a list record, borrowed in a merged one
  char nativeName[256] = {0};
  char* alias = nullptr;
  uint32_t statisticInterval = 0;
  uint32_t flowEventInterval = 0;
  uint32_t retainBrokerEvents = 0;
  uint32_t retainFlowEvents = 0;
  uint32_t historicalAccountingType = 0;
  uint32_t retainRecentSnapshotSamples = 0;
  uint32_t retainRecentArchiveSamples = 0;
  uint32_t retainRecentPubSubSamples = 0;
  char* vxsiProfilePath = nullptr;
  RWSlistCollectables* takeActionAuthUsers = nullptr;
  char* componentDirectory = nullptr;
  uint32_t collectNodeData = 0;
};

// One ConnectQueueManager element, or the merged reply queues of one queue manager.
struct QmgrParmData {
  QmgrParmData* next = nullptr;
  char qmgrName[49] = {0};
  char replyQueueName[49] = {0};
  char replyQueueModel[49] = {0};
};

class ZBN_Parms {
 public:
  ZBN_Parms();
  ~ZBN_Parms();
  ZBN_Parms(const ZBN_Parms&) = delete;
  ZBN_Parms& operator=(const ZBN_Parms&) = delete;

  // Reads the parameter file named by argv[1]; 1 success, 0 failure (the
  // agent then ends with status 51). Always ends with dumpObject.
  int parse(int argc, char** argv);
  // Applies a parsed parameter document; 0 when any value was unusable.
  int setAllParms(ZBN_XML_ReplyMessage* document);

  // New records the caller frees with operator delete; null for a null or empty name.
  BrokerParmData* determineBrokerParms(char* name);
  QmgrParmData* determineQmgrParms(char* queueManager);
  int isMonitoredBroker(char* name);
  // Case-insensitive masks from a comma-separated text; null for a null text.
  RWSlistCollectables* setupTakeActionAuthUsers(const char* list);
  int isAuthorized(const char* user, char* brokerName);
  // "All" 1, "Snapshot" 2, "Archive" 3, "None" 4, else 0; case-insensitive.
  int getHistoricalAccountingType(const char* text);
  void dumpObject();

  char* getAgentID() { return agentId_; }
  int getRetainProductEvents() const { return retainProductEvents_; }
  int getDiscoveryInterval() const { return discoveryInterval_; }
  int getHoldTimeForQuery() const { return holdTimeForQuery_; }
  int getCommandTimeoutInterval() const { return commandTimeoutInterval_; }
  int getMaxCommandRetryCount() const { return maximumCommandRetryCount_; }
  int getMaxAgentCollectionThreads() const { return maximumAgentCollectionThreads_; }
  int getDefaultCollectNodeData() const { return defaultCollectNodeData_; }
  char* getDefaultVxsiPath() { return defaultVxsiProfilePath_; }
  BrokerParmData* getBrokerParms() { return brokerParms_; }

 private:
  // The handlers of the root's fields; each returns 0 on a failure.
  int setRootField(ZBN_XML_ReplyMessage* document, const char* field);
  int setPositive(ZBN_XML_ReplyMessage* document, const char* field, const char* key, const char* name,
                  int32_t* target);
  int setQueueName(ZBN_XML_ReplyMessage* document, const char* field, const char* emptyKey, const char* longKey,
                   char* target);
  int setMonitorBrokers(ZBN_XML_ReplyMessage* document, const char* field);
  int setMonitorBroker(ZBN_XML_ReplyMessage* document, CZBXNode* element);
  int setConnectQueueManagers(ZBN_XML_ReplyMessage* document, const char* field);
  int setConnectQueueManager(ZBN_XML_ReplyMessage* document, CZBXNode* element);

  char agentId_[5] = {0};
  int32_t defaultRetainBrokerEvents_ = 10;
  int32_t defaultRetainFlowEvents_ = 10;
  int32_t retainProductEvents_ = 10;
  int32_t defaultStatisticInterval_ = 60;
  int32_t defaultFlowEventInterval_ = 15;
  int32_t version_ = 601;
  int32_t discoveryInterval_ = 300;
  int32_t defaultHistoricalAccountingType_ = 3;
  int32_t defaultRetainRecentSnapshotSamples_ = 15;
  int32_t defaultRetainRecentArchiveSamples_ = 5;
  int32_t defaultRetainRecentPubSubSamples_ = 15;
  int32_t holdTimeForQuery_ = 180;
  int32_t commandTimeoutInterval_ = 60;
  int32_t maximumCommandRetryCount_ = 4;
  int32_t maximumAgentCollectionThreads_ = 42;
  char* defaultVxsiProfilePath_ = nullptr;
  char defaultReplyQueueName_[49] = "ZBN.AGENT.REPLY.QUEUE";
  char defaultReplyQueueModel_[49] = "SYSTEM.BROKER.MODEL.QUEUE";
  RWSlistCollectables* defaultTakeActionAuthUsers_ = nullptr;
  int32_t defaultCollectNodeData_ = 0;
  BrokerParmData* brokerParms_ = nullptr;
  QmgrParmData* qmgrParms_ = nullptr;
};

}  // namespace zbn
