// What requests and open queues call of their queue-manager dispatcher. The
// dispatcher thread implements it; tests use a double.
#pragma once

namespace zbn {

class ZBN_Qmgr_Request;
class ZBN_Qmgr_Connection;
class ZBN_Qmgr_OpenQueue;

class ZBN_Qmgr_DispatcherInterface {
 public:
  // 1 when the request was queued or is active already while the dispatcher is
  // connected and not quiescing; 0 otherwise.
  virtual int addRequest(ZBN_Qmgr_Request* request) = 0;
  virtual ZBN_Qmgr_Connection* getConnection() = 0;
  virtual const char* getQmgrName() = 0;
  virtual void addOpenQueue(ZBN_Qmgr_OpenQueue* queue) = 0;
  virtual void removeOpenQueue(ZBN_Qmgr_OpenQueue* queue) = 0;
  // Quiesces; with a non-zero argument the dispatcher stops for good.
  virtual void termDispatcher(int terminate) = 0;

 protected:
  ~ZBN_Qmgr_DispatcherInterface() = default;
};

}  // namespace zbn
