// The pushed-event dispatcher: every event read becomes one QMEVENTP row,
// pushed at once, held until situations are open, or dropped, and one record
// of the event log (QMEVENTH). Held rows are released 120 seconds after the
// agent came online or after the last situation on QMEVENTP closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>

#include "zvx/runtime/lock.h"
#include "zvx/runtime/memory_manager.h"
#include "zvx_qmeventh_data.h"
#include "zvx_qmeventp_data.h"

namespace zvx {

class HistoryFiles;
class PCFMessage;

// The push of QMEVENTP rows to every open request of the table: the table's
// EventArrived, installed by main when it registers the tables; 0 or the last
// non-zero dispatch status.
using QMEventPush = int (*)(zvx_qmeventp_data_t* rows, int count);
// Installs the push (null: rows go nowhere and a push answers 0).
void setQMEventPush(QMEventPush push);

// One held row.
class ZVX_SignalEvent : public CMMemoryManager {
 public:
  explicit ZVX_SignalEvent(const zvx_qmeventp_data_t& source) : row(source) {}
  zvx_qmeventp_data_t row;
};
static_assert(sizeof(zvx_qmeventp_data_t) == 432);

// The held rows, oldest first; owns them.
class ZVX_SignalEventList : public CMMemoryManager {
 public:
  ZVX_SignalEventList() = default;
  ~ZVX_SignalEventList();
  ZVX_SignalEventList(const ZVX_SignalEventList&) = delete;
  ZVX_SignalEventList& operator=(const ZVX_SignalEventList&) = delete;

  void append(ZVX_SignalEvent* event) { events_.push_back(event); }
  // The oldest row, which the caller then owns; null when none is held.
  ZVX_SignalEvent* takeFirst();
  size_t entries() const { return events_.size(); }

 private:
  std::list<ZVX_SignalEvent*> events_;
};

// The time from which held rows are released.
struct SignalEventWaitTime : public CMMemoryManager {
  explicit SignalEventWaitTime(int64_t at) : seconds(at) {}
  int64_t seconds;
};

class ZVX_PureEvents : public CMMemoryManager {
 public:
  // Holding; the event log is written to the QMEVENTH history file.
  ZVX_PureEvents();
  ~ZVX_PureEvents();
  ZVX_PureEvents(const ZVX_PureEvents&) = delete;
  ZVX_PureEvents& operator=(const ZVX_PureEvents&) = delete;

  // One event of the monitored queue manager (name, host and platform of its
  // summary); the message stays the caller's.
  void ProcessEvent(PCFMessage* message, const char* qmgrName, const char* hostName, long platform);
  // Fills the event columns of both rows from the message.
  void ParsePCF(PCFMessage* message, zvx_qmeventp_data_t* row, zvx_qmeventh_data_t* record);

  // A situation request on QMEVENTP opened or closed.
  void AddInstance();
  void RemoveInstance();
  // A deadline now + 120 seconds; lockHeld 0 takes the lock itself.
  void SetInitWaitTime(int lockHeld);
  void UnSetInitWaitTime();
  // 1 when a deadline is set and has come.
  int CheckInitWaitTime();
  // Pushes (situations open) or drops the held rows once the deadline has come.
  void PostInitSignalProcessor();

  // For tests and the trace: the delivery state and the held rows.
  int32_t Signalling();
  int32_t DirectDelivery();
  int32_t Instances();
  size_t HeldRows();
  bool EventLogOpen() const { return eventLog != nullptr; }

 private:
  // Pushes one row; a refused push logs message 73 with the caller's name.
  void push(zvx_qmeventp_data_t* row, const char* caller);
  void hold(const zvx_qmeventp_data_t& row);
  void setDeadlineLocked();

  ZVX_SignalEventList* waitingEvents = nullptr;
  int32_t directDelivery = 0;
  int32_t signalling = 1;
  int32_t instances = 0;
  SignalEventWaitTime* waitDeadline = nullptr;
  int32_t waitSeconds = 120;
  // Wraps as an unsigned 32-bit count; an id keeps the first 8 characters.
  uint32_t eventCounter = 0;
  HistoryFiles* eventLog = nullptr;
  CMLock lock;
};

// Made by main after the configuration container, deleted after the monitored object.
extern ZVX_PureEvents* pZVX_PureEvents;

// The longest waiting list: older rows roll off.
inline constexpr size_t kMaxHeldEvents = 1000;
// Row length of the event log's records (QMEVENTH).
inline constexpr int32_t kEventLogRowLength = 2488;

}  // namespace zvx

// 1 while the agent is connected to its server: set and cleared by the
// node-status (RNODESTS) request, read by the dispatcher.
extern std::atomic<int> VXAGF_Initialized;
