// A stand-in for the queue-manager dispatcher: connected and quiescing flags
// set by the test, requests accepted (and held for the link) as the
// dispatcher accepts them, the open-queue list and quiesce requests recorded.
// A test that hands a request back as the receiver does lets go of it after.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "zbn/runtime/dispatcher_interface.h"
#include "zbn/runtime/requests.h"

namespace zbn::testing {

class DispatcherDouble : public ZBN_Qmgr_DispatcherInterface {
 public:
  explicit DispatcherDouble(std::string qmgrName = "QM1", ZBN_Qmgr_Connection* connection = nullptr)
      : qmgrName_(std::move(qmgrName)), connection_(connection) {}

  int addRequest(ZBN_Qmgr_Request* request) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bool accepting = connected && !quiescing;
      if (request->isActive()) return accepting ? 1 : 0;
      if (!accepting) return 0;
      request->setActive(1);
      request->holdForLink();
      pending.push_back(request);
    }
    if (onAccepted) onAccepted(request);
    return 1;
  }
  ZBN_Qmgr_Connection* getConnection() override { return connection_; }
  const char* getQmgrName() override { return qmgrName_.c_str(); }
  void addOpenQueue(ZBN_Qmgr_OpenQueue* queue) override {
    std::lock_guard<std::mutex> lock(mutex_);
    openQueues.push_back(queue);
  }
  void removeOpenQueue(ZBN_Qmgr_OpenQueue* queue) override {
    std::lock_guard<std::mutex> lock(mutex_);
    openQueues.erase(std::remove(openQueues.begin(), openQueues.end(), queue), openQueues.end());
  }
  void termDispatcher(int terminate) override {
    std::lock_guard<std::mutex> lock(mutex_);
    termCalls.push_back(terminate);
  }
  void setConnection(ZBN_Qmgr_Connection* connection) { connection_ = connection; }

  bool connected = true;
  bool quiescing = false;
  // Called with each request accepted, before addRequest returns: a test
  // answers it here, as a link quicker than the thread that issued it.
  std::function<void(ZBN_Qmgr_Request*)> onAccepted;
  std::vector<ZBN_Qmgr_Request*> pending;
  std::vector<ZBN_Qmgr_OpenQueue*> openQueues;
  std::vector<int> termCalls;

 private:
  std::mutex mutex_;
  std::string qmgrName_;
  ZBN_Qmgr_Connection* connection_;
};

}  // namespace zbn::testing
