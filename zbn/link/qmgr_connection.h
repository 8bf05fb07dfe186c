// ZBN_Qmgr_Connection: one dispatcher's link to its queue manager, in the
// agent's process (the one in-process slot, an IvxMgr) or through a child
// zbnaqmux of its own driven over two pipe pairs. The way is chosen at the
// first connect and kept.
//
// A child whose pair broke, or that has ended, is replaced by a fresh one at
// the next connect; ended children are reaped.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>

class IvxMgr;

namespace zbn {

class ZBN_Qmgr_UnixParent;

class ZBN_Qmgr_Connection {
 public:
  // stopping: the owner's stop for good, which cuts a child exchange short (the
  // agent's stop alone does not); it outlives the connection.
  explicit ZBN_Qmgr_Connection(const char* qmgrName, const std::atomic<int>* stopping = nullptr);
  ~ZBN_Qmgr_Connection();
  ZBN_Qmgr_Connection(const ZBN_Qmgr_Connection&) = delete;
  ZBN_Qmgr_Connection& operator=(const ZBN_Qmgr_Connection&) = delete;

  int connect();
  int disconnect();
  int shutdownConnection();
  // The second parent, lent to one separate-connection queue at a time.
  ZBN_Qmgr_UnixParent* getAvailableUnixParent();
  void releaseUnixParent(ZBN_Qmgr_UnixParent* parent);
  int setupUnixConnection();

  int32_t getLastRC() const { return lastRC; }
  IvxMgr* getQmgrObject() const { return qmgrObject; }
  int isUnixProcessConnection() const { return unixProcessConnection; }
  ZBN_Qmgr_UnixParent* getPrimaryUnixParent() const { return unixParents[0]; }
  const char* getQmgrName() const { return qmgrName; }
  pid_t getChildPid() const { return childPid; }

 private:
  // Pipes for both parents (under the agent lock), then fork and exec. 1 when started.
  int startChild();
  // True when the child's pairs can no longer be used (broken, never started or ended).
  bool childNeedsReplacing();
  // Closes both pairs and reaps the child, killing it when it does not end by itself.
  void endChild();
  void destroyParents();

  int32_t lastRC = 0;
  IvxMgr* qmgrObject = nullptr;
  const char* qmgrName;
  const std::atomic<int>* stopping;
  int32_t unixProcessConnection = 0;
  pid_t childPid = 0;
  ZBN_Qmgr_UnixParent* unixParents[2] = {nullptr, nullptr};
};

}  // namespace zbn
