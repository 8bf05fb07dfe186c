// The agent's connection to one queue manager: the only class that calls the
// middleware. Failures are registered in the error state; nothing is thrown.
#pragma once

#include <cstdint>

#include "rw/tpdlist.h"
#include "vx/vxc.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class VXOpenQueue;
class VXGetMessageOptions;
class VXPutMessageOptions;
class VXMessage;

// Completion codes of the connection's own, registered with reason 0.
inline constexpr long kVXNotConnected = 9101;
inline constexpr long kVXQueueNotOpen = 9102;

// Operation codes kept in every VXException.
enum VXOperation {
  kOpPut = 1,
  kOpGet = 2,
  kOpOpen = 3,
  kOpClose = 4,
  kOpInquire = 5,
  kOpConnect = 6,
  kOpDisconnect = 7,
  kOpCommit = 8,
  kOpBackout = 9,
  kOpTimeout = 10,
};

class VXInterface : public CMMemoryManager {
 public:
  // Connects (NULL: the default queue manager) and inquires name, CCSID and platform.
  explicit VXInterface(const char* name);
  // Closes the queues still open, the queue-manager object, and disconnects.
  ~VXInterface();
  VXInterface(const VXInterface&) = delete;
  VXInterface& operator=(const VXInterface&) = delete;

  const char* GetVXManagerName() const { return name_; }
  long CodedCharSetId() const { return ccsid_; }
  long Platform() const { return platform_; }
  long ConnectionHandle() const { return hconn_; }

  void VXQueueOpen(VXOpenQueue& queue);
  // Gets into the message; a converting get (every get from a remote queue
  // manager) converts to this machine's encoding and the connection's CCSID.
  // True when the get took (or browsed) a message: also when a stop comes
  // while it was under way, so that whoever counts messages counts that one.
  bool VXGetQueue(VXOpenQueue& queue, VXGetMessageOptions& options, VXMessage& message);
  // The puts: true when the message was put. A stopping agent puts nothing
  // and registers no error (a failure that a stop overtook is dropped), so
  // whoever must know that a message went out asks the result.
  bool VXPutQueue(VXOpenQueue& queue, VXPutMessageOptions& options, VXMessage& message);
  // Puts once on the queue named by its descriptor; a user id is passed through as the
  // alternate user (the caller has checked the right to use it).
  bool VXPut1(VXOpenQueue& queue, VXPutMessageOptions& options, VXMessage& message, const unsigned char* userId);
  void VXCloseQueue(VXOpenQueue& queue, long options);
  void Commit();
  void Backout();
  void ManagerInquire(long count, long* selectors, long intCount, long* intAttrs, long charLength, char* charAttrs);
  void QueueInquire(const char* queueName, long count, long* selectors, long intCount, long* intAttrs,
                    long charLength, char* charAttrs);
  // Closes and clears the temporary object handle; called by the error classes.
  void ExpCleanUp();
  static int VXDownCode(long reason);

  // The queues open on this connection, in opening order (not owned).
  const RWTPtrDlist<VXOpenQueue>& OpenQueues() const { return openQueues_; }

 private:
  void registerFailure(int operation, long completionCode, long reasonCode, VXOpenQueue* queue);
  void registerShutdown(long completionCode, long reasonCode, int operation);
  void registerQueueError(VXOpenQueue& queue, int operation, long completionCode, long reasonCode);
  void inquire(VXHOBJ handle, bool managerObject, long count, long* selectors, long intCount, long* intAttrs,
               long charLength, char* charAttrs, VXLONG* completionCode, VXLONG* reason);
  void PlatformDependentConnect(const char* field, VXLONG* completionCode, VXLONG* reason);
  void PlatformDependentDisconnect(VXLONG* completionCode, VXLONG* reason);
  void PlatformDependentCommit(VXLONG* completionCode, VXLONG* reason);
  void PlatformDependentBackout(VXLONG* completionCode, VXLONG* reason);

  char name_[VX_Q_MGR_NAME_LENGTH + 1];
  VXHCONN hconn_ = 0;
  VXHOBJ qmgrHandle_ = 0;
  RWTPtrDlist<VXOpenQueue> openQueues_;
  int32_t ccsid_ = 0;
  int32_t platform_ = 0;
  VXHOBJ tempHandle_ = 0;
};

// The CCSID of the monitored queue manager's connection (pMainInterface); 0 without one.
long MainConnectionCCSID();

}  // namespace zvx
