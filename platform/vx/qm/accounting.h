// Accounting of the queue manager: what each application connection does with
// the calls and with each queue it uses, counted per accounting interval and
// written as PCF messages (commands 167 and 168) to the accounting queue when
// the interval ends and when the connection ends.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vx/qm/objects.h"
#include "vx/qm/pcf.h"

namespace vx::qm::accounting {

inline constexpr const char* kAccountingQueue = "SYSTEM.ADMIN.ACCOUNTING.QUEUE";
// Elements of the per-object-type counters: element = object type - 1.
inline constexpr int kObjectTypes = 13;

// Queue-manager and queue attributes that switch accounting.
enum : VXLONG { kAcctInterval = 135, kAcctVXI = 133, kAcctQueues = 134 };
enum : VXLONG { kAcctQMgr = -3, kAcctOff = 0, kAcctOn = 1 };

// What one connection did with one queue in the interval.
struct QueueUse {
  VXLONG queueType = 1;
  VXLONG definitionType = 1;
  std::string createDate, createTime;
  int32_t opens = 0, closes = 0;
  std::string openDate, openTime, closeDate, closeTime;
  int32_t puts[2] = {}, putFails = 0, put1s[2] = {}, put1Fails = 0;
  int64_t putBytes[2] = {};
  int32_t putMin[2] = {}, putMax[2] = {};
  int32_t gets[2] = {}, getFails = 0;
  int64_t getBytes[2] = {};
  int32_t getMin[2] = {}, getMax[2] = {};
  int32_t browses[2] = {}, browseFails = 0;
  int64_t browseBytes[2] = {};
  int32_t browseMin[2] = {}, browseMax[2] = {};
  // Microseconds that the messages got spent on the queue.
  int64_t onQueueSum[2] = {};
  int32_t onQueueMin[2] = {}, onQueueMax[2] = {};
};

// The counters of one interval.
struct Counts {
  int32_t opens[kObjectTypes] = {}, openFails[kObjectTypes] = {};
  int32_t closes[kObjectTypes] = {}, closeFails[kObjectTypes] = {};
  int32_t inquires[kObjectTypes] = {}, inquireFails[kObjectTypes] = {};
  int32_t sets[kObjectTypes] = {}, setFails[kObjectTypes] = {};
  int32_t puts[2] = {}, putFails = 0, put1s[2] = {}, put1Fails = 0;
  int64_t putBytes[2] = {};
  int32_t gets[2] = {}, getFails = 0;
  int64_t getBytes[2] = {};
  int32_t browses[2] = {}, browseFails = 0;
  int64_t browseBytes[2] = {};
  int32_t commits = 0, commitFails = 0, backouts = 0;
  std::map<std::string, QueueUse> queues;
};

// One application connection as its accounting messages describe it.
struct ConnectionUse {
  uint8_t id[24] = {};
  int32_t sequence = 0;  // of the messages written so far
  std::string application, user;
  int32_t pid = 0, tid = 0;
  std::string connectDate, connectTime;
  int64_t intervalStartMs = 0;
  std::string intervalDate, intervalTime;
  Counts counts;
};

// The element of an object type's counters; -1 for an object type outside them.
int element(VXLONG objectType);
// Adds a message of size bytes to a smallest/largest pair whose count was before.
void addSize(int32_t& smallest, int32_t& largest, int32_t before, int32_t size);

// What a message needs of the queue manager and of the end of the interval.
struct Ending {
  std::string qmgrName;
  VXLONG commandLevel;
  std::string endDate, endTime;
  bool disconnected;
  bool normal;  // of a disconnection
};

// The VXI accounting message of the connection's interval (command 167).
pcf::Message vxiMessage(const ConnectionUse& use, const Ending& end);
// The queue accounting message (command 168) with a group for every queue whose ACCTQ allows it.
pcf::Message queueMessage(const ConnectionUse& use, const Ending& end, const std::map<std::string, QueueUse>& queues);

}  // namespace vx::qm::accounting
