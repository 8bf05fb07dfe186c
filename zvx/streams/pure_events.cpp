/*
 * Turns queue manager events into rows for an installed push function and records for a history
 * log. ProcessEvent builds both from one PCF message, gives them the same id, and then pushes,
 * holds or drops the row as signalling and directDelivery say. The first instance starts a waiting
 * time in which rows are held. Once its deadline has passed, PostInitSignalProcessor pushes or
 * discards the held rows and settles both flags. The flags, the instance count, the deadline and
 * the held rows are guarded by one lock.
 */
#include "zvx/streams/pure_events.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "clock/clock.h"
#include "zvx/access/origin_node.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/log.h"
#include "zvx/streams/history_files.h"

std::atomic<int> VXAGF_Initialized{0};

namespace zvx {

ZVX_PureEvents* pZVX_PureEvents = nullptr;

namespace {

constexpr int kMsgAllocation = 3;
constexpr int kMsgPushRefused = 73;
constexpr int kMsgWaitingListFull = 82;

std::atomic<QMEventPush> installedPush{nullptr};

int64_t now() { return static_cast<int64_t>(agf::nowSeconds()); }

// Copies text cut to width and blank padded to width (no terminator).
void copyPadded(char* field, const char* text, size_t width) {
  std::memset(field, ' ', width);
  // At most width characters are read, so text need not be terminated within the field. "AB" with
  // width 4 gives "AB" and two blanks; null gives blanks only.
  if (text != nullptr) std::memcpy(field, text, strnlen(text, width));
}

class LockGuard {
 public:
  explicit LockGuard(CMLock& lock) : lock_(lock) { lock_.get(LockExclusive, WaitForLock); }
  ~LockGuard() { lock_.release(LockExclusive); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

 private:
  CMLock& lock_;
};

}  // namespace

// The release store pairs with the acquire load in push, so what the installing thread wrote
// beforehand is visible to a thread that calls the function.
void setQMEventPush(QMEventPush push) { installedPush.store(push, std::memory_order_release); }

ZVX_SignalEventList::~ZVX_SignalEventList() {
  for (ZVX_SignalEvent* event : events_) delete event;
}

// The caller owns the returned event and must delete it; null means the list is empty.
ZVX_SignalEvent* ZVX_SignalEventList::takeFirst() {
  if (events_.empty()) return nullptr;
  ZVX_SignalEvent* first = events_.front();
  events_.pop_front();
  return first;
}

ZVX_PureEvents::ZVX_PureEvents() {
  waitingEvents = new ZVX_SignalEventList();
  if (waitingEvents == nullptr) Logger->LogMessage(kMsgAllocation, "ZVX_SignalEventList");
  eventLog = new HistoryFiles("QMEVENTH", kEventLogRowLength);
  if (eventLog == nullptr) Logger->LogMessage(kMsgAllocation, "EventLog HistoryFiles");
}

ZVX_PureEvents::~ZVX_PureEvents() {
  delete eventLog;
  delete waitingEvents;
  delete waitDeadline;
}

void ZVX_PureEvents::push(zvx_qmeventp_data_t* row, const char* caller) {
  QMEventPush pushRows = installedPush.load(std::memory_order_acquire);
  // With no function installed the row is dropped and the status is 0, so nothing is logged. A
  // refused row is logged but not kept for another try.
  const int status = pushRows != nullptr ? pushRows(row, 1) : 0;
  if (status != 0) Logger->LogMessage(kMsgPushRefused, caller, status);
}

void ZVX_PureEvents::hold(const zvx_qmeventp_data_t& row) {
  if (waitingEvents == nullptr) return;
  auto* event = new ZVX_SignalEvent(row);
  if (event == nullptr) {
    Logger->LogMessage(kMsgAllocation, "ZVX_SignalEvent");
    return;
  }
  waitingEvents->append(event);
  // The row that brings the list to kMaxHeldEvents logs the message. Each further row makes it one
  // longer and the oldest is deleted, so the message is not repeated until the list has been
  // drained and fills again.
  if (waitingEvents->entries() == kMaxHeldEvents) Logger->LogMessage(kMsgWaitingListFull);
  if (waitingEvents->entries() > kMaxHeldEvents) delete waitingEvents->takeFirst();
}

void ZVX_PureEvents::ProcessEvent(PCFMessage* message, const char* qmgrName, const char* hostName, long platform) {
  zvx_qmeventp_data_t row;
  zvx_qmeventh_data_t record;
  std::memset(&row, 0, sizeof row);
  std::memset(&record, 0, sizeof record);
  copyPadded(row.qmname, qmgrName, sizeof row.qmname);
  copyPadded(row.host_name, hostName, sizeof row.host_name);
  std::memcpy(record.qmname, row.qmname, sizeof record.qmname);
  std::memcpy(record.host_name, row.host_name, sizeof record.host_name);
  ZVX_GetOriginnode(row.qmname, row.host_name, platform, row.originnode);
  std::memcpy(record.originnode, row.originnode, sizeof record.originnode);
  ParsePCF(message, &row, &record);

  {
    // Numbering and delivery share one locked section, so rows are pushed or held in the order of
    // their ids.
    LockGuard guard(lock);
    // Room for any counter value; the id keeps its first 8 characters.
    char id[16];
    // Pads with zeros to seven digits: counter 42 gives H0000042.
    std::snprintf(id, sizeof id, "H%07u", eventCounter);
    std::memcpy(row.event_id, id, sizeof row.event_id);
    std::memcpy(record.event_id, id, sizeof record.event_id);
    ++eventCounter;
    if (signalling == 1) {
      if (directDelivery == 1) {
        push(&row, "ProcessEvent");
      } else {
        hold(row);
      }
    }
  }

  if (eventLog == nullptr) return;
  // Without a base container the log counts as on. A log size of 0 deletes the log, and later
  // events then return at the null check above.
  const bool logOn = pAGFBaseContainer == nullptr || pAGFBaseContainer->EventLogSize != 0;
  if (logOn) {
    eventLog->PutRow(&record);
  } else {
    delete eventLog;
    eventLog = nullptr;
  }
}

void ZVX_PureEvents::AddInstance() {
  LockGuard guard(lock);
  ++instances;
  if (signalling == 0) {
    // From here on rows are held, as directDelivery is still 0, until the deadline set below has
    // passed.
    signalling = 1;
    if (waitDeadline == nullptr) SetInitWaitTime(1);
  }
}

void ZVX_PureEvents::RemoveInstance() {
  LockGuard guard(lock);
  --instances;
  const int online = VXAGF_Initialized.load();
  if (instances <= 0 || online == 0) {
    // Later rows are held again. A new instance that arrives before the deadline still gets them;
    // if none does, PostInitSignalProcessor discards them.
    directDelivery = 0;
    if (online == 1) SetInitWaitTime(1);
  }
}

// The caller must hold the lock. An existing deadline is moved: at second 1000 with waitSeconds 30
// it becomes 1030.
void ZVX_PureEvents::setDeadlineLocked() {
  const int64_t at = now() + waitSeconds;
  if (waitDeadline != nullptr) {
    waitDeadline->seconds = at;
    return;
  }
  waitDeadline = new SignalEventWaitTime(at);
  if (waitDeadline == nullptr) Logger->LogMessage(kMsgAllocation, "pclSignalEventWaitTime");
}

void ZVX_PureEvents::SetInitWaitTime(int lockHeld) {
  if (lockHeld != 0) {
    setDeadlineLocked();
    return;
  }
  LockGuard guard(lock);
  setDeadlineLocked();
}

void ZVX_PureEvents::UnSetInitWaitTime() {
  LockGuard guard(lock);
  delete waitDeadline;
  waitDeadline = nullptr;
}

int ZVX_PureEvents::CheckInitWaitTime() {
  LockGuard guard(lock);
  // The deadline counts as passed in its own second, so 1030 is due at 1030. Without a deadline
  // the answer is 0.
  return waitDeadline != nullptr && waitDeadline->seconds <= now() ? 1 : 0;
}

void ZVX_PureEvents::PostInitSignalProcessor() {
  LockGuard guard(lock);
  if (CheckInitWaitTime() != 1) return;
  if (waitingEvents != nullptr) {
    while (ZVX_SignalEvent* event = waitingEvents->takeFirst()) {
      // Rows leave oldest first. The event is deleted right after the push, so the push function
      // must be done with the row when it returns.
      if (instances != 0) push(&event->row, "PostInitSignalProcessor");
      delete event;
    }
  }
  // Both flags become 1 with an instance and 0 without. They change only after the held rows have
  // gone and under the same lock, so a new event cannot overtake them.
  directDelivery = signalling = instances != 0 ? 1 : 0;
  delete waitDeadline;
  waitDeadline = nullptr;
}

int32_t ZVX_PureEvents::Signalling() {
  LockGuard guard(lock);
  return signalling;
}

int32_t ZVX_PureEvents::DirectDelivery() {
  LockGuard guard(lock);
  return directDelivery;
}

int32_t ZVX_PureEvents::Instances() {
  LockGuard guard(lock);
  return instances;
}

size_t ZVX_PureEvents::HeldRows() {
  LockGuard guard(lock);
  return waitingEvents != nullptr ? waitingEvents->entries() : 0;
}

}  // namespace zvx
