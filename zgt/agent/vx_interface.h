// VXInterface: the configuration agent's connection to one queue manager.
// Every middleware call goes through the embedded pipe connection to the
// proxy process zgtcvxu1, and each is recorded in the middleware-call trace
// while one is installed. Results of the queue operations: 0 success, 102 not
// connected, 103 queue not open, otherwise the middleware's reason.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "rw/dlistcol.h"
#include "vx/vxc.h"
#include "zgt/agent/vx_unix_connection.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

class VXOpenQueue;
class VXMessage;
class VXGetMessageOptions;
class VXPutMessageOptions;
class VXException;

inline constexpr int32_t kVXNotConnected = 102;
inline constexpr int32_t kVXQueueNotOpen = 103;
// The largest buffer a get grows to after a truncated message.
inline constexpr VXLONG kVXGetMaxBuffer = kVXPipeMaxDataLength;

// Connect's result for the codes of the connect call: 0 for success and for
// "already connected" (warning 2002); otherwise the reason, or the completion
// code when the reason is 0.
int32_t VXConnectResult(VXLONG compCode, VXLONG reason);

class VXInterface : public CMMemoryManager {
 public:
  VXInterface() = default;
  VXInterface(const VXInterface&) = delete;
  VXInterface& operator=(const VXInterface&) = delete;
  // Closes the queue-manager object and every open queue, disconnects, and
  // ends the proxy.
  ~VXInterface() override;

  // 0 when connected (also when already connected); otherwise the reason, or
  // the completion code when the reason is 0. Null: the default queue manager.
  // A name longer than 48 characters, empty or blank is refused with 2058
  // before the proxy starts.
  int32_t Connect(const char* name);
  int32_t VXQueueOpen(VXOpenQueue& queue, VXException*& exception);
  // Asks for native encoding; after a truncated message retries in twice the
  // message's length, cut to kVXGetMaxBuffer when the message itself fits
  // there. A warning with 2110 counts as success.
  int32_t VXGetQueue(VXOpenQueue& queue, VXGetMessageOptions& options, VXMessage& message);
  int32_t VXPutQueue(VXOpenQueue& queue, VXPutMessageOptions& options, VXMessage& message);
  // Whatever the result, the queue's handle is 0 afterwards and it has left the list.
  int32_t VXCloseQueue(VXOpenQueue& queue, VXLONG options);
  void Commit(VXException*& exception);
  void Backout(VXException*& exception);
  void Inquire(VXHOBJ handle, VXLONG selectorCount, const VXLONG* selectors, VXLONG intAttrCount, VXLONG* intAttrs,
               VXLONG charAttrLength, char* charAttrs, VXException*& exception);
  // Opens the queue-manager object for inquiry on first use and keeps it open.
  void ManagerInquire(VXLONG selectorCount, const VXLONG* selectors, VXLONG intAttrCount, VXLONG* intAttrs,
                      VXLONG charAttrLength, char* charAttrs, VXException*& exception);
  void QueueInquire(VXOpenQueue& queue, VXLONG selectorCount, const VXLONG* selectors, VXLONG intAttrCount,
                    VXLONG* intAttrs, VXLONG charAttrLength, char* charAttrs, VXException*& exception);

  const char* QueueManagerName() const { return qmgrName_; }
  VXHCONN ConnectionHandle() const { return hconn_; }
  VXHOBJ ManagerHandle() const { return qmgrHandle_; }
  const RWDlistCollectables& OpenQueues() const { return openQueues_; }
  pid_t proxyProcessId() const { return connection_.childProcessId(); }
 private:
  bool connected() const { return hconn_ != 0; }

  char qmgrName_[VX_Q_MGR_NAME_LENGTH + 1] = {};
  VXHCONN hconn_ = 0;
  VXHOBJ qmgrHandle_ = 0;
  RWDlistCollectables openQueues_;
  CMVXUnixConnection connection_;
};

}  // namespace zgt
