// ZBN_Collector: the base of the agent's periodic collectors. Its thread
// initialises the collector once, runs cycles until it is terminated, the
// agent shuts down or a cycle fails, and cleans up. A cycle is full when the
// effective interval has elapsed since the start of the last full cycle, and
// partial when another thread woke the collector early with notify.
#pragma once

#include <atomic>
#include <cstdint>

#include "zbn/runtime/thread.h"

class QnagfAutomationCapsule;

namespace zbn {

class ZBN_Subnode;

class ZBN_Collector : public ZBN_Thread {
 public:
  // Agent reason codes appear in messages as the code plus this.
  static constexpr int kReasonBase = 9000;

  ZBN_Collector(int interval, int componentType);
  ~ZBN_Collector() override = default;

  void run() override;

  virtual char* getNodeType() = 0;
  virtual char* getCollectorName() = 0;
  virtual char* getCollectorNameNative() = 0;
  virtual int getCollectorStatus() = 0;
  virtual void takeAction(QnagfAutomationCapsule* capsule, int direct, char* user) = 0;
  virtual int initCollector() = 0;
  virtual int runCycle() = 0;
  virtual int cleanupCollector() = 0;
  // Wakes the threads that wait on the collector (commands, samples): it
  // ends and they would wait for nothing. By default there are none.
  virtual void stopWaiting() {}

  // Ends the collector after its current cycle; waits of other threads on
  // the collector end at once (stopWaiting).
  void termCollector();
  bool isTerminating() const { return terminate_.load() != 0; }
  // 1 and the new effective interval when seconds is at least the configured
  // interval; else 0 and nothing changes.
  int setInterval(int seconds);
  int getCycleInterval() const { return configuredInterval_; }
  int getEffectiveInterval() const { return effectiveInterval_.load(); }
  int isFullCycle() const { return fullCycle_.load(); }
  int getComponentType() const { return componentType_; }
  ZBN_Subnode* getSubnode() const { return subnode_; }
  void setSubnode(ZBN_Subnode* subnode) { subnode_ = subnode; }
  // The number of the current full cycle (-1 before the first).
  int getCycleCount() const { return cycleCount_.load(); }

 private:
  const int32_t configuredInterval_;
  std::atomic<int32_t> effectiveInterval_;
  std::atomic<int32_t> cycleCount_{-1};
  const int32_t componentType_;
  std::atomic<int32_t> fullCycle_{1};
  std::atomic<int32_t> terminate_{0};
  ZBN_Subnode* subnode_ = nullptr;
};

}  // namespace zbn
