// ZBNAgent: the broker agent singleton. It owns the parameters, the agent's
// locks, the thread manager, self-discovery, the subnode list (one subnode,
// broker collector and dispatcher per monitored broker) and the product-event
// ring. Its own thread repeats the broker discovery once per discovery
// interval and creates, replaces and removes collectors as brokers come and
// go; shutdownAgent stops it all and ends the framework's main loop.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "zbn/runtime/agent_services.h"
#include "zbn/broker/event_ring.h"
#include "zbn/runtime/rw_lock.h"
#include "zbn/runtime/mutex.h"
#include "zbn/runtime/parameters.h"
#include "zbn/runtime/thread.h"
#include "zbn_zbntprev_data.h"

class qnagf;
class QnagfAutomationCapsule;

namespace zbn {

class ZBN_Collector;
class ZBN_SelfDiscovery;
class ZBN_Subnode;
class ZBN_Thread_Manager;

class ZBNAgent : public ZBN_Thread, public ZBNAgentServices {
 public:
  static constexpr int kNodeNameLength = 32;
  static constexpr int kPaddedNodeNameLength = 128;

  ZBNAgent();
  ~ZBNAgent() override;

  // pZBNAgent as the agent; null while there is none.
  static ZBNAgent* get();

  // Start-up and end.
  void setAgentNodeName();
  void shutdownAgent() override;
  void setAgentInitialized() { initialized_ = 1; }
  int isInitialized() const { return initialized_.load(); }
  // Waits for a stop that another thread is carrying out, then for every
  // thread the agent started: its own discovery thread, then the managed ones.
  void waitForAgentThreads();

  // The services of the runtime.
  int isShutdown() override { return shutdown_.load(); }
  ZBN_Thread_Manager* getThreadManager() override { return threadManager_; }
  ZBN_Parms* getParms() override { return &parms_; }
  void addProductEvent(int number, char* types, va_list inserts) override;
  int isAgentNodeSet() override { return agentNodeSet_.load(); }
  int agentQMProcessAvailable() override;
  void resetQMProcessAvailable() override;
  void getAgentLock() override { agentLock_.get(); }
  void releaseAgentLock() override { agentLock_.release(); }

  ZBN_SelfDiscovery* getSelfDiscovery() const override { return selfDiscovery_.load(); }
  char* getAgentOriginnode() { return agentNodeNamePadded_; }
  const char* getAgentNodeName() const { return agentNodeName_; }

  // Subnodes.
  void addSubnode(char* name, ZBN_Collector* collector);
  void registerSubnode(ZBN_Subnode* subnode);
  void removeSubnode(ZBN_Collector* collector);
  void deregisterSubnode(ZBN_Subnode* subnode);
  // The caller holds the subnode lock.
  ZBN_Subnode* findSubnode(const char* nodeName);
  ZBN_Subnode* getSubnodeList() const { return subnodeList_; }
  int getSubnodeLock() { return subnodeLock_.get(ZBN_LOCK_SHARED, ZBN_LOCK_WAIT); }
  void releaseSubnodeLock() { subnodeLock_.release(ZBN_LOCK_SHARED); }

  // Product events.
  void setupProductEvents();
  int getNextProductEvent(zbn_zbntprev_data_t* row, int* first, int* current);

  // Take-action commands (product code "BN").
  static long ZBN_CommandCallback(QnagfAutomationCapsule* capsule);
  int ParseCommand(char* command, int& number, char* component, char* options);
  int GetNodeSubNode(qnagf* request, int row, char* node);

  // Discovery and the collector pass.
  void initAllCollectors();
  int initSelfDiscovery();
  void run() override;
  void initBrokerCollectors();
  ZBN_Collector* getCollector(char* name, int componentType);

 private:
  friend class ZBNAgentTestAccess;
  // Stops a broker collector found changed or gone: deregisters its subnode,
  // waits for its threads and frees it with its dispatcher.
  void stopBrokerCollector(ZBN_Collector* collector);
  void createBrokerCollector(char* nameUTF8, char* nameNative, char* qmgrName, int componentType);
  // The discovered brokers' UTF-8 names, copied under the data lock.
  std::vector<std::string> discoveredBrokerNames();
  long handleCommand(QnagfAutomationCapsule* capsule);
  void freeCollector(ZBN_Collector* collector);

  std::atomic<uint32_t> shutdown_{0};
  // The stop's walk over the collectors: begun (under agentLock_) by the one
  // shutdownAgent that does it, and done, so that the end of the process does
  // not free the agent under a stop that another thread (SIGTERM) runs.
  bool stopWalkBegun_ = false;  // guarded by agentLock_
  ZBN_Condition stopWalkDone_{ZBN_Condition::kManualReset};
  std::atomic<uint32_t> agentNodeSet_{0};
  std::atomic<uint32_t> initialized_{0};
  ZBN_Subnode* subnodeList_ = nullptr;
  ZBN_Thread_Manager* threadManager_ = nullptr;
  std::atomic<ZBN_SelfDiscovery*> selfDiscovery_{nullptr};
  ZBN_Parms parms_;
  ZBN_Mutex agentLock_;
  ZBN_Lock prevRetainLock_;
  ZBN_Lock subnodeLock_;
  char agentNodeName_[kNodeNameLength + 1] = {};
  char agentNodeNamePadded_[kPaddedNodeNameLength + 1] = {};
  EventRing<zbn_zbntprev_data_t> productEventRing_{prevRetainLock_};
  uint32_t qmProcessAvailable_ = 1;  // guarded by agentLock_
};

// Fills a product-event row: origin node, time stamp, message number, the
// first non-zero integer insert and the first two text inserts.
void ZBN_BuildProductEvent(zbn_zbntprev_data_t* row, const char* originnode, int number, const char* types,
                           va_list inserts);

// The agent commands of the take-action syntax and what ParseCommand gives.
enum : int {
  kParsedAgentCommand = 0,
  kBrokerCommand = 5,
  kCommandSucceeded = 9000,
  kNoOriginNode = 9075,
  kNoCommandText = 9077,
  kNoComponent = 9078,
  kNoSubnode = 9079,
  kStrayText = 9080,
  kTooManyParts = 9082,
  kNoSelfDiscovery = 9083,
  kNotAuthorized = 9148,
};

// ParseCommand over a list of discovered broker names (UTF-8, as stored);
// component and options hold at least 1024 bytes.
int ZBN_ParseTakeAction(const char* command, const std::vector<std::string>& brokers, int& number, char* component,
                        char* options);

}  // namespace zbn
