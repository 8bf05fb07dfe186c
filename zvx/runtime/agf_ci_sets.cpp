/*
 * Builds the configuration entries and keeps each inserted queue or channel entry in two places:
 * the list of its owning manager or group and the container's global list. An insert looks up the
 * owner and hangs one shared copy into both; removal and queue changes walk the owners by name,
 * and an owner or entry that is not found is logged. Settings flow from a group into a manager
 * when the manager is constructed, with a second copy kept for Reset. A group therefore has to be
 * complete before managers are made from it, because later changes to the group do not reach them.
 */
#include "zvx/runtime/agf_ci_sets.h"

#include <cstring>

#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/config_text.h"
#include "zvx/runtime/log.h"

namespace zvx {

namespace {

constexpr const char* kStandardEventQueues[kEventQueues] = {
    "SYSTEM.ADMIN.QMGR.EVENT", "SYSTEM.ADMIN.CHANNEL.EVENT", "SYSTEM.ADMIN.PERFM.EVENT", "SYSTEM.ADMIN.LOGGER.EVENT"};

void logMessage(int number, const char* first, const char* second = "") {
  if (Logger != nullptr) Logger->LogMessage(number, first, second);
}

// The owning manager (kind 1) or group (kind 2) lists of a queue or channel
// entry, in container order: every manager named by name or nickname, every
// group of that name.
template <typename Visit>
bool forEachOwner(int ownerType, const char* owner, Visit visit) {
  if (pAGFBaseContainer == nullptr) return false;
  if (ownerType == kOwnerManager) {
    for (AGFCISetManager* manager : pAGFBaseContainer->SetManagers) {
      // The walk stops at the first owner whose visit returns true. A visit that does not find its
      // entry returns false, so a later manager that also answers to this name still gets its
      // turn.
      if (manager->IsNamed(owner) && visit(manager->QueueList, manager->ChannelList)) return true;
    }
  } else if (ownerType == kOwnerGroup) {
    for (AGFCISetGroup* group : pAGFBaseContainer->SetGroups) {
      if (std::strcmp(group->Name, owner) == 0 && visit(group->QueueList, group->ChannelList)) return true;
    }
  }
  return false;
}

// Hangs one shared copy of entry into the first owner's list and the global
// list; an owner that is not defined is reported instead.
template <typename Entry, typename ListOf>
void insertShared(const Entry& entry, int managerMessage, int groupMessage, const char* entryClass,
                  AGFCISharedList<Entry>& globalList, ListOf listOf) {
  AGFCISharedList<Entry>* ownerList = nullptr;
  if (entry.OwnerType == kOwnerManager) {
    AGFCISetManager* manager = pAGFBaseContainer != nullptr ? pAGFBaseContainer->findManager(entry.Owner) : nullptr;
    if (manager == nullptr) {
      logMessage(managerMessage, entry.Owner);
      return;
    }
    ownerList = &listOf(manager->QueueList, manager->ChannelList);
  } else if (entry.OwnerType == kOwnerGroup) {
    AGFCISetGroup* group = pAGFBaseContainer != nullptr ? pAGFBaseContainer->findGroup(entry.Owner) : nullptr;
    if (group == nullptr) {
      logMessage(groupMessage, entry.Owner);
      return;
    }
    ownerList = &listOf(group->QueueList, group->ChannelList);
  } else {
    return;
  }
  std::shared_ptr<Entry> copy(new Entry(entry));
  if (copy == nullptr) {
    logMessage(3, entryClass);
    return;
  }
  // Both lists hold the same object, so a later change made through the owner's list shows in the
  // global list too, and either list can drop the entry without harming the other.
  ownerList->append(copy);
  globalList.append(copy);
}

template <typename Entry, typename ListOf>
void removeShared(const Entry& entry, int index, int missingMessage, AGFCISharedList<Entry>& globalList,
                  ListOf listOf) {
  const bool removed = forEachOwner(entry.OwnerType, entry.Owner, [&](AGFCIQueueQueue& queues, AGFCIChannelQueue& channels) {
    AGFCISharedList<Entry>& list = listOf(queues, channels);
    const int at = list.indexOfName(entry.Name);
    if (at < 0) return false;
    list.removeAt(at);
    // The caller supplies the position in the global list, and no name is compared here, so it
    // must belong to this same entry. An index out of range, such as -1, leaves the global list as
    // it is.
    if (index >= 0 && index < globalList.entries()) globalList.removeAt(index);
    return true;
  });
  if (!removed) logMessage(missingMessage, entry.Name, entry.Owner);
}

AGFCISharedList<AGFCISetQueue>& queuesOf(AGFCIQueueQueue& queues, AGFCIChannelQueue&) { return queues; }
AGFCISharedList<AGFCISetChannel>& channelsOf(AGFCIQueueQueue&, AGFCIChannelQueue& channels) { return channels; }

}  // namespace

template <typename Entry>
int AGFCISharedList<Entry>::indexOfName(const char* name) const {
  // Names are compared as whole texts, with case. A mask such as "APP.*" is found by that same
  // text, not by a queue name it would cover.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (std::strcmp(items_[i]->Name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}
// The member template is defined in this source file, so other sources can link to it only for the
// types instantiated here.
template class AGFCISharedList<AGFCISetQueue>;
template class AGFCISharedList<AGFCISetChannel>;

AGFCISetQueue::AGFCISetQueue()
    : Name{}, Owner{}, QDefType(kQDefPredefined), StatusGiven(0), OwnerType(kOwnerNone), Statistics(0) {}

void AGFCISetQueue::insert() const {
  if (pAGFBaseContainer == nullptr) return;
  insertShared(*this, 52, 53, "AGFCISetQueue", pAGFBaseContainer->Queues, queuesOf);
}

void AGFCISetQueue::Remove(int index) const {
  if (pAGFBaseContainer == nullptr) return;
  removeShared(*this, index, 56, pAGFBaseContainer->Queues, queuesOf);
}

// Changes this entry first, then the one listed under the owner given in from, found by the name
// in from. That entry is shared, so the global list sees the new values as well. With any other
// owner kind the change stays in this object and nothing is logged.
void AGFCISetQueue::Modify(const AGFCISetQueue& from) {
  QDefType = from.QDefType;
  Statistics = from.Statistics;
  if (from.OwnerType != kOwnerManager && from.OwnerType != kOwnerGroup) return;
  const bool changed = forEachOwner(from.OwnerType, from.Owner, [&](AGFCIQueueQueue& queues, AGFCIChannelQueue&) {
    const int at = queues.indexOfName(from.Name);
    if (at < 0) return false;
    queues.at(at)->QDefType = from.QDefType;
    queues.at(at)->Statistics = from.Statistics;
    return true;
  });
  if (!changed) logMessage(from.OwnerType == kOwnerManager ? 52 : 53, from.Owner);
}

AGFCISetChannel::AGFCISetChannel() : Name{}, Owner{}, StatusGiven(0), OwnerType(kOwnerNone) {}

void AGFCISetChannel::insert() const {
  if (pAGFBaseContainer == nullptr) return;
  insertShared(*this, 54, 55, "AGFCISetChannel", pAGFBaseContainer->Channels, channelsOf);
}

void AGFCISetChannel::Remove(int index) const {
  if (pAGFBaseContainer == nullptr) return;
  removeShared(*this, index, 57, pAGFBaseContainer->Channels, channelsOf);
}

AGFCISetEventQ::AGFCISetEventQ() : owner_{}, names_{}, ownerType_(kOwnerNone) {}

int AGFCISetEventQ::SetOwner(const char* owner) { return SetTextField(owner_, owner) ? 1 : 0; }

int AGFCISetEventQ::setName(int kind, const char* name) { return SetTextField(names_[kind], name) ? 1 : 0; }

AGFCISetEventQIn::AGFCISetEventQIn() {
  for (int kind = 0; kind < kEventQueues; ++kind) setName(kind, kStandardEventQueues[kind]);
}

void CopyEventQueues(EventQueueNames& readQueues, EventQueueNames& copyQueues, const AGFCISetEventQ& set,
                     int kind) {
  // All four names are copied, including those a statement did not give: an unchanged read set
  // brings the standard names, and an unchanged copy set brings empty ones, which clear what the
  // target held.
  EventQueueNames& target = kind == 1 ? readQueues : copyQueues;
  CutTextField(target[kQMgrEventQ], set.GetQMgrEventQ());
  CutTextField(target[kChannelEventQ], set.GetChannelEventQ());
  CutTextField(target[kPerfEventQ], set.GetPerfEventQ());
  CutTextField(target[kLoggerEventQ], set.GetLoggerEventQ());
}

AGFCISetGroup::AGFCISetGroup()
    : Name("DEFAULT"), Default(0), Settings{}, Command(1), EventQIn{}, EventQOut{},
      RqModel("SYSTEM.DEFAULT.MODEL.QUEUE") {
  Settings.AggrHist = 15;
  Settings.Events = kEventsNo;
  Settings.MaxEvent = 1000;
  Settings.MsgAccess = kMsgAccessDesc;
  Settings.RetainHist = 120;
  Settings.ErrLogMax = 100;
  Settings.ErrLogCycle = 10;
  Settings.AccountingInfo = kInfoNo;
  Settings.StatisticsInfo = kInfoNo;
  Settings.RecentAccountingSamples = 5;
  Settings.RecentStatisticsSamples = 5;
  for (int kind = 0; kind < kEventQueues; ++kind) CutTextField(EventQIn[kind], kStandardEventQueues[kind]);
}

namespace {
const AGFCISetGroup& defaultGroupOrBuiltIn() {
  // Constructed once on the first call and kept until the program ends, so the returned reference
  // stays valid. It serves when there is no container or the container has no group yet.
  static const AGFCISetGroup builtIn;
  if (pAGFBaseContainer != nullptr && !pAGFBaseContainer->SetGroups.empty()) return pAGFBaseContainer->defaultGroup();
  return builtIn;
}
}  // namespace

AGFCISetManager::AGFCISetManager() : AGFCISetManager(defaultGroupOrBuiltIn()) {}

// Settings and Kept both start from the group's values, which gives Reset something to return to.
// The group's queue, channel and access lists are not taken over; the manager's own lists start
// empty.
AGFCISetManager::AGFCISetManager(const AGFCISetGroup& group)
    : Name{}, GroupName{}, Remote(0), Active(1), Settings(group.Settings), Nickname{}, Status(kStatusNone),
      Kept(group.Settings), Command(group.Command), EventQIn{}, EventQOut{}, RqModel{} {
  CutTextField(GroupName, group.Name);
  std::memcpy(EventQIn, group.EventQIn, sizeof EventQIn);
  std::memcpy(EventQOut, group.EventQOut, sizeof EventQOut);
  CutTextField(RqModel, group.RqModel);
}

// Kept must stay out of this copy. If the group gave MsgAccess 3 and from brings 7, Settings then
// holds 7 while Kept still has the 3 that Reset needs.
void AGFCISetManager::Modify(const AGFCISetManager& from) {
  std::memcpy(Name, from.Name, sizeof Name);
  std::memcpy(GroupName, from.GroupName, sizeof GroupName);
  Remote = from.Remote;
  Active = from.Active;
  Settings = from.Settings;
  std::memcpy(Nickname, from.Nickname, sizeof Nickname);
  Status = from.Status;
  Command = from.Command;
  std::memcpy(EventQIn, from.EventQIn, sizeof EventQIn);
  std::memcpy(EventQOut, from.EventQOut, sizeof EventQOut);
  std::memcpy(RqModel, from.RqModel, sizeof RqModel);
}

// Only Settings goes back; Command, the event queues, RqModel and the names keep what Modify last
// gave them.
void AGFCISetManager::Reset() { Settings = Kept; }

bool AGFCISetManager::IsNamed(const char* name) const {
  return std::strcmp(Name, name) == 0 || std::strcmp(Nickname, name) == 0;
}

}  // namespace zvx
