// The configuration sets: one entry per SET GROUP, SET MANAGER, SET QUEUE and
// SET CHANNEL statement, and the content of an event-queue statement.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zvx/runtime/agf_ci_qaccess.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

// EVENTS, ACCOUNTINGINFO and STATISTICSINFO encodings.
inline constexpr int kEventsRemove = 1;
inline constexpr int kEventsBrowse = 2;
inline constexpr int kEventsNo = 3;
inline constexpr int kInfoNo = 0;
inline constexpr int kInfoRemove = 1;
inline constexpr int kInfoBrowse = 2;
// QDEFTYPE bits.
inline constexpr int kQDefPredefined = 4;
inline constexpr int kQDefPermDyn = 2;
inline constexpr int kQDefTempDyn = 1;
inline constexpr int kQDefAll = 7;
// Manager status of the statement that made an entry.
inline constexpr int kStatusNone = 0;
inline constexpr int kStatusAdd = 1;
inline constexpr int kStatusDelete = 2;
inline constexpr int kStatusReset = 3;

// Positions of the four event queues in the read and copy name arrays.
enum EventQueueKind { kQMgrEventQ = 0, kChannelEventQ = 1, kPerfEventQ = 2, kLoggerEventQ = 3 };
inline constexpr int kEventQueues = 4;
using EventQueueNames = char[kEventQueues][49];

// One SET QUEUE entry: a queue mask and how it is monitored.
class AGFCISetQueue : public CMMemoryManager {
 public:
  AGFCISetQueue();
  AGFCISetQueue(const AGFCISetQueue&) = default;
  AGFCISetQueue& operator=(const AGFCISetQueue&) = default;

  // Hangs one shared copy into the owner's list and the container's global list.
  void insert() const;
  // Takes the matching entry out of the owner's list and entry index out of the global list.
  void Remove(int index) const;
  // Takes QDEFTYPE and STATISTICS from `from`, here and in the owner's entry.
  void Modify(const AGFCISetQueue& from);

  char Name[49];
  char Owner[49];
  int32_t QDefType;
  int32_t StatusGiven;
  int32_t OwnerType;
  int32_t Statistics;
};

// One SET CHANNEL entry.
class AGFCISetChannel : public CMMemoryManager {
 public:
  AGFCISetChannel();
  AGFCISetChannel(const AGFCISetChannel&) = default;
  AGFCISetChannel& operator=(const AGFCISetChannel&) = default;

  void insert() const;
  void Remove(int index) const;

  char Name[21];
  char Owner[49];
  int32_t StatusGiven;
  int32_t OwnerType;
};

// An ordered list of queue or channel entries. The entries are shared between
// the container's global list and every group or manager that lists them, so a
// copy of a list refers to the same entries, and an entry lives while any list
// still holds it: taking it out of one list never leaves another dangling.
template <typename Entry>
class AGFCISharedList {
 public:
  int entries() const { return static_cast<int>(items_.size()); }
  Entry* at(int index) const { return items_[index].get(); }
  void append(std::shared_ptr<Entry> entry) { items_.push_back(std::move(entry)); }
  void removeAt(int index) { items_.erase(items_.begin() + index); }
  // Position of the first entry named `name`, or -1.
  int indexOfName(const char* name) const;

 private:
  std::vector<std::shared_ptr<Entry>> items_;
};

class AGFCIQueueQueue : public AGFCISharedList<AGFCISetQueue> {};
class AGFCIChannelQueue : public AGFCISharedList<AGFCISetChannel> {};

// The content of one event-queue statement. Setters refuse (return 0, field
// unchanged) a text longer than 48 characters.
class AGFCISetEventQ : public CMMemoryManager {
 public:
  AGFCISetEventQ();

  int SetOwner(const char* owner);
  const char* GetOwner() const { return owner_; }
  void SetOwnerType(int type) { ownerType_ = type; }
  int GetOwnerType() const { return ownerType_; }
  int SetQMgrEventQ(const char* name) { return setName(kQMgrEventQ, name); }
  int SetChannelEventQ(const char* name) { return setName(kChannelEventQ, name); }
  int SetPerfEventQ(const char* name) { return setName(kPerfEventQ, name); }
  int SetLoggerEventQ(const char* name) { return setName(kLoggerEventQ, name); }
  const char* GetQMgrEventQ() const { return names_[kQMgrEventQ]; }
  const char* GetChannelEventQ() const { return names_[kChannelEventQ]; }
  const char* GetPerfEventQ() const { return names_[kPerfEventQ]; }
  const char* GetLoggerEventQ() const { return names_[kLoggerEventQ]; }

 protected:
  int setName(int kind, const char* name);

 private:
  char owner_[49];
  EventQueueNames names_;
  int32_t ownerType_;
};

// The read queues: start as the standard event queues.
class AGFCISetEventQIn : public AGFCISetEventQ {
 public:
  AGFCISetEventQIn();
};

// The copy queues: start empty (nothing copied).
class AGFCISetEventQOut : public AGFCISetEventQ {
 public:
  AGFCISetEventQOut() = default;
};

// The settings a manager keeps a copy of for STATUS(RESET).
struct AGFCIResettableSettings {
  int32_t AggrHist;
  int32_t Events;
  char Hlq[9];
  int32_t MaxEvent;
  int32_t MsgAccess;
  int32_t RetainHist;
  int32_t ErrLogMax;
  int32_t ErrLogCycle;
  int32_t AccountingInfo;
  int32_t StatisticsInfo;
  int32_t RecentAccountingSamples;
  int32_t RecentStatisticsSamples;
  char ActionAuthUsers[256];
  char ActionAccount[18];
};

// Copies the four names of an event-queue statement: kind 1 the read queues,
// any other kind the copy queues.
void CopyEventQueues(EventQueueNames& readQueues, EventQueueNames& copyQueues, const AGFCISetEventQ& set, int kind);

// One SET GROUP entry, and the defaults every manager entry starts from.
class AGFCISetGroup : public CMMemoryManager {
 public:
  AGFCISetGroup();
  // Copies share the queue and channel entries and copy the access entries.
  AGFCISetGroup(const AGFCISetGroup&) = default;
  AGFCISetGroup& operator=(const AGFCISetGroup&) = default;

  void SetEvtQs(const AGFCISetEventQ& set, int kind) { CopyEventQueues(EventQIn, EventQOut, set, kind); }

  char Name[49];
  int32_t Default;
  AGFCIResettableSettings Settings;
  int32_t Command;
  EventQueueNames EventQIn;
  EventQueueNames EventQOut;
  char RqModel[49];
  AGFCIQueueQueue QueueList;
  AGFCIQAccessQueue QAccessList;
  AGFCIChannelQueue ChannelList;
};

// One SET MANAGER entry.
class AGFCISetManager : public CMMemoryManager {
 public:
  // From the default group (entry 0 of the container's group list).
  AGFCISetManager();
  explicit AGFCISetManager(const AGFCISetGroup& group);
  AGFCISetManager(const AGFCISetManager&) = default;
  AGFCISetManager& operator=(const AGFCISetManager&) = default;

  // Takes every setting a statement can give; kept values and lists stay.
  void Modify(const AGFCISetManager& from);
  // Brings the resettable settings back to the values taken from the group.
  void Reset();
  void SetEvtQs(const AGFCISetEventQ& set, int kind) { CopyEventQueues(EventQIn, EventQOut, set, kind); }
  // Whether `name` is this manager's name or nickname.
  bool IsNamed(const char* name) const;

  char Name[49];
  char GroupName[49];
  // 1 when the queue manager is reached through the client bindings.
  int32_t Remote;
  int32_t Active;
  AGFCIResettableSettings Settings;
  char Nickname[49];
  int32_t Status;
  AGFCIResettableSettings Kept;
  int32_t Command;
  EventQueueNames EventQIn;
  EventQueueNames EventQOut;
  char RqModel[49];
  AGFCIQueueQueue QueueList;
  AGFCIChannelQueue ChannelList;
  AGFCIQAccessQueue QAccessList;
  // 1 when the statement that made the entry named no queue manager that can be
  // monitored (its NAME was refused, or the statement was refused whole): as
  // the first entry it makes the agent monitor none.
  int32_t NameRefused = 0;
};

}  // namespace zvx
