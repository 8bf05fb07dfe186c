// CMIndirectConnectedQmgr: a queue manager of another host, configured through
// a queue manager of this one. It has no middleware connection and no thread:
// the direct connection's thread opens the remote command queue with the
// remote queue manager as object queue-manager name, puts this connection's
// commands on it and reads their replies from its own reply queue.
#pragma once

#include <atomic>
#include <cstdint>

#include "zgt/agent/vx_connected_qmgr.h"
#include "zgt/framework/configured_system.h"

namespace zgt {

class VXOpenQueue;

inline constexpr RWClassID CMIndirectConnectedQmgrID = 36862;

class CMIndirectConnectedQmgr : public CMIndirectConnectedCfgSys, public CMConnectedQmgr {
 public:
  static constexpr int kVersionPolls = 101;

  // Opens the remote command queue through the direct connection ("SYSTEM.
  // ADMIN.COMMAND.QUEUE", or "SYSTEM.COMMAND.INPUT" without PCF): 0, 709 with
  // the open's reason (2009 when the direct connection's thread did not serve
  // it within kVXProxyAnswerSeconds, or the agent stops; 2058 for an empty
  // or blank name, which as the queue's queue-manager name would open the
  // direct connection's own command queue), or 710 without a direct
  // connection.
  CMIndirectConnectedQmgr(const RWCString& name, int versionNumber, CMDirectConnectedQmgr* direct, int pcf,
                          const CMAttributeSet& connectAttributes);
  // Has the direct connection's thread close and delete the remote command queue.
  ~CMIndirectConnectedQmgr() override;
  CMIndirectConnectedQmgr(const CMIndirectConnectedQmgr&) = delete;
  CMIndirectConnectedQmgr& operator=(const CMIndirectConnectedQmgr&) = delete;

  RWClassID isA() const override { return CMIndirectConnectedQmgrID; }
  bool isEqual(const RWCollectable* other) const override;
  // The capability level set by determineVersionLevel.
  int getVersionNumber() const override { return capability_; }
  void incrConnectCount() override {}
  void decrConnectCount() override {}
  int getConnectCount() const override { return 0; }

  // Queues a put of the message on the remote command queue onto the direct
  // connection's work list, with this connection as target.
  void submitRequest(VXMessage* message, CMAgentVXResourceRequest* request) override;
  // Reads the remote queue manager's platform and command level with a get
  // request (up to 101 one-second polls, ended at once by the agent's stop)
  // and sets the capability level: the connection's return code (0, 703, or
  // the request's). Message 27 (connected) is logged only when it is 0.
  int determineVersionLevel();

  // The capability of a remote platform and level: platform 13 above level
  // 510 counts as platform 993.
  static int remoteVersionLevel(long platform, long level);
  VXOpenQueue* getRemoteCommandQueue() const { return remoteCommandQueue_; }

 private:
  // Has the direct connection's thread open the queue and waits: the open's
  // result, or a reason at once when that thread no longer serves its list,
  // or 2009 past the deadline or on a stop while the item is still listed,
  // or 2009 past a second deadline (or on a stop) once the thread has taken
  // it; the queue object then goes to that thread to close and delete.
  int open(const RWCString& queueName);

  CMDirectConnectedQmgr* direct_;
  VXOpenQueue* remoteCommandQueue_ = nullptr;
  std::atomic<int32_t> capability_{0};
};

}  // namespace zgt
