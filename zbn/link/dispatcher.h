// ZBN_Qmgr_Dispatcher: the thread that holds the agent's connection to one
// broker's queue manager. Each pass connects (retrying every 60 seconds),
// opens the broker's administration and control queues, starts the receiver
// and puts every request handed to it; when it is told to quiesce, or the
// queue manager goes away, it ends the receiver, closes and disconnects, and
// starts over. It ends when told to stop for good or when the agent shuts down.
#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "vx/vxc.h"
#include "zbn/runtime/mutex.h"
#include "zbn/runtime/dispatcher_interface.h"
#include "zbn/runtime/thread.h"

namespace zbn {

class ZBN_Qmgr_Receiver;

class ZBN_Qmgr_Dispatcher : public ZBN_Thread, public ZBN_Qmgr_DispatcherInterface {
 public:
  // Names longer than 48 characters are cut; a null or empty one gives status 309.
  ZBN_Qmgr_Dispatcher(const char* qmgrName, const char* replyQName, const char* modelQName);
  ~ZBN_Qmgr_Dispatcher() override;

  void run() override;

  int addRequest(ZBN_Qmgr_Request* request) override;
  int isConnected();
  void termDispatcher(int terminate) override;
  // 1: the administration and control queues stay open between requests;
  // 0: they are closed after each batch.
  void retainBrokerResources(int retain);
  void addOpenQueue(ZBN_Qmgr_OpenQueue* queue) override;
  void removeOpenQueue(ZBN_Qmgr_OpenQueue* queue) override;
  const char* getQmgrName() override { return qmgrName_; }
  ZBN_Qmgr_Connection* getConnection() override { return connection_; }
  int getDispatcherStatus() const { return status_; }
  ZBN_Qmgr_Receiver* getReceiver() const { return receiver_; }

 private:
  void connectLoop();
  // Makes one of the broker's queues; null (and quiescing) when no object could be made.
  ZBN_Qmgr_OpenQueue* makeBrokerQueue(const char* name, const char* tag, const char* notOpenKey);
  void startReceiver();
  void mainLoop();
  void quiesce();
  // Puts the receiver's wake-up on its reply queue, on this dispatcher's connection.
  void wakeReceiver(const char* replyQName);
  // Sends the accepted requests, oldest first (after a stop for good only
  // the subscription requests).
  void sendPending(const char* replyQName, VXPMO* options);
  // Hands every accepted request not sent back to the receiver to be given up.
  void giveUpPending();
  void sendRequest(ZBN_Qmgr_Request* request, const char* replyQName, VXPMO* options);
  int putCommand(ZBN_Qmgr_Request* request, VXPMO* options);
  int putSubscription(ZBN_Qmgr_Request* request, VXPMO* options);
  void closeBrokerQueues();

  char qmgrName_[VX_Q_MGR_NAME_LENGTH + 1] = {};
  char replyQName_[VX_Q_NAME_LENGTH + 1] = {};
  char modelQName_[VX_Q_NAME_LENGTH + 1] = {};
  int status_ = 0;
  std::atomic<int> connected_{0};
  std::atomic<int> quiesce_{0};
  std::atomic<int> terminate_{0};
  std::atomic<int> retain_{1};
  ZBN_Qmgr_Connection* connection_ = nullptr;
  ZBN_Qmgr_OpenQueue* adminQueue_ = nullptr;
  ZBN_Qmgr_OpenQueue* controlQueue_ = nullptr;
  ZBN_Mutex dispatcherLock_;
  ZBN_Qmgr_Receiver* receiver_ = nullptr;
  std::deque<ZBN_Qmgr_Request*> pending_;
  std::vector<ZBN_Qmgr_OpenQueue*> openQueues_;
};

}  // namespace zbn
