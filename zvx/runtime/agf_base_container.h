// The parsed monitoring configuration of the queue-manager agent: groups,
// managers, queue and channel entries, and the agent-wide settings of the
// command file. Filled while the command file is read, then only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zvx/runtime/agf_ci_sets.h"

namespace zvx {

class VXInterface;

// An ordered list of entries that it owns (deletes them when destroyed).
template <typename Entry>
class AGFCIOwningList {
 public:
  AGFCIOwningList() = default;
  ~AGFCIOwningList() {
    for (Entry* entry : items_) delete entry;
  }
  AGFCIOwningList(const AGFCIOwningList&) = delete;
  AGFCIOwningList& operator=(const AGFCIOwningList&) = delete;

  void push_back(Entry* entry) { items_.push_back(entry); }
  Entry* front() const { return items_.front(); }
  bool empty() const { return items_.empty(); }
  int size() const { return static_cast<int>(items_.size()); }
  Entry* operator[](int index) const { return items_[index]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<Entry*> items_;
};

class AGFCIGroupQueue : public AGFCIOwningList<AGFCISetGroup> {};
class AGFCIManagerQueue : public AGFCIOwningList<AGFCISetManager> {};

class AGFBaseContainer : public CMMemoryManager {
 public:
  // Four empty lists, the initial settings and the default group as entry 0.
  AGFBaseContainer();
  AGFBaseContainer(const AGFBaseContainer&) = delete;
  AGFBaseContainer& operator=(const AGFBaseContainer&) = delete;

  // Copies group over entry 0 of the group list (its access list stays).
  void SetDefaultGroup(const AGFCISetGroup& group);

  // Route a SET QACCESS entry to its owner's access list; 0 when no owner.
  int insertQAccessInfo(const AGFCISetQAccess& access);
  int removeQAccessInfo(const AGFCISetQAccess& access);
  void modifyQAccessInfo(const AGFCISetQAccess& access);

  // The first manager named `name` by name or nickname, the first group of that name.
  AGFCISetManager* findManager(const char* name) const;
  AGFCISetGroup* findGroup(const char* name) const;
  AGFCISetGroup& defaultGroup() const { return *SetGroups.front(); }

  AGFCIGroupQueue SetGroups;
  // In statement order; entry 0 describes the monitored queue manager.
  AGFCIManagerQueue SetManagers;
  // Every accepted SET QUEUE and SET CHANNEL entry, in statement order.
  AGFCIQueueQueue Queues;
  AGFCIChannelQueue Channels;

  // SET AGENT NAME, at most 32 characters.
  char AgentName[33] = {};
  // PERFORM STARTMON: sample interval in seconds (-1 not given), history
  // samples kept, server-connection channels sampled, message-summary row limit.
  int32_t SampInt = -1;
  int32_t History = 0;
  int32_t SvrConn = 1;
  int32_t RowLim = 0;
  // SET EVENTLOG: size in megabytes (0 no event log), directory, archive file
  // and archive options; none when not given.
  int32_t EventLogSize = 10;
  std::optional<std::string> EventLogDir;
  std::optional<std::string> ArchiveFile;
  std::optional<std::string> ArchiveOpts;
};

// Created by main before the command file is read; never freed.
extern AGFBaseContainer* pAGFBaseContainer;
// The connection of the monitored queue manager, set by the collection thread.
extern VXInterface* pMainInterface;

// Whether the first SET MANAGER entry is marked REMOTE.
bool FirstManagerIsRemote();

}  // namespace zvx
