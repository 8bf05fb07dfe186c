// A stand-in for the agent singleton: flags and cap set by the test, product
// events and shutdown requests recorded. install() publishes it in pZBNAgent.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zbn/runtime/agent_services.h"
#include "zbn/runtime/parameters.h"

namespace zbn::testing {

class AgentDouble : public ZBNAgentServices {
 public:
  struct ProductEvent {
    int number;
    std::string types;
    std::vector<std::string> inserts;  // s and i inserts as text
  };

  AgentDouble() : parms_(std::make_unique<ZBN_Parms>()) {}
  ~AgentDouble() override { uninstall(); }

  void install() { pZBNAgent = this; }
  void uninstall() {
    if (pZBNAgent == this) pZBNAgent = nullptr;
  }

  int isShutdown() override { return shutdown.load(); }
  void shutdownAgent() override;
  ZBN_Thread_Manager* getThreadManager() override { return manager; }
  ZBN_Parms* getParms() override { return parms_.get(); }
  ZBN_SelfDiscovery* getSelfDiscovery() const override { return nullptr; }
  void addProductEvent(int number, char* types, va_list inserts) override;
  int isAgentNodeSet() override { return nodeSet.load(); }
  int agentQMProcessAvailable() override;
  void resetQMProcessAvailable() override;
  void getAgentLock() override { agentLock_.lock(); }
  void releaseAgentLock() override { agentLock_.unlock(); }

  std::vector<ProductEvent> productEvents();
  // New parameters whose thread cap (maximumAgentCollectionThreads) is cap,
  // read from a parameter document as the agent reads its file.
  void setCap(int cap);
  // New parameters read from a parameter document.
  void setParmsDocument(const std::string& document);

  std::atomic<int> shutdown{0};
  std::atomic<int> shutdownRequests{0};
  std::atomic<int> nodeSet{0};
  int qmProcessAvailable = 1;  // guarded by the agent lock
  ZBN_Thread_Manager* manager = nullptr;

 private:
  std::mutex mutex_;
  std::mutex agentLock_;
  std::unique_ptr<ZBN_Parms> parms_;
  std::vector<ProductEvent> events_;
};

}  // namespace zbn::testing
