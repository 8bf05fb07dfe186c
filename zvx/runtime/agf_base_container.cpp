/*
 * Holds the agent's configuration in memory, finds groups and managers by name, and routes each
 * queue-access entry to the access list of the group or manager that owns it. Insert, remove and
 * modify share one lookup by owner type and owner name, then leave the work to the list found. The
 * constructor puts the default group at entry 0, and later code relies on it being there.
 */
#include "zvx/runtime/agf_base_container.h"

#include <cstring>

#include "zvx/runtime/trace.h"

namespace zvx {

// Null until it is set, which FirstManagerIsRemote tests for before it looks inside.
AGFBaseContainer* pAGFBaseContainer = nullptr;
VXInterface* pMainInterface = nullptr;

namespace {
TracePoint kModifyQAccess = RAS1_POINT("zvxcont", "AGFBaseContainer::modifyQAccessInfo");
}  // namespace

// defaultGroup() takes the front of SetGroups without testing for an empty list, so this entry has
// to go in before anything else uses the container.
AGFBaseContainer::AGFBaseContainer() {
  auto* group = new AGFCISetGroup;
  if (group != nullptr) SetGroups.push_back(group);
}

AGFCISetManager* AGFBaseContainer::findManager(const char* name) const {
  for (AGFCISetManager* manager : SetManagers) {
    if (manager->IsNamed(name)) return manager;
  }
  return nullptr;
}

// Names compare exactly, including case, and the first match wins. The default group takes part in
// the search under whatever name it holds.
AGFCISetGroup* AGFBaseContainer::findGroup(const char* name) const {
  for (AGFCISetGroup* group : SetGroups) {
    if (std::strcmp(group->Name, name) == 0) return group;
  }
  return nullptr;
}

void AGFBaseContainer::SetDefaultGroup(const AGFCISetGroup& group) {
  AGFCISetGroup& target = defaultGroup();
  // Source and target may be the same object when the caller passes defaultGroup(); memcpy must
  // not be given overlapping memory.
  if (&target == &group) return;
  // Copied field by field so that QAccessList keeps its entries. A field added to the group has to
  // be added here as well, or the default group will not receive it.
  std::memcpy(target.Name, group.Name, sizeof target.Name);
  target.Default = group.Default;
  target.Settings = group.Settings;
  target.Command = group.Command;
  std::memcpy(target.EventQIn, group.EventQIn, sizeof target.EventQIn);
  std::memcpy(target.EventQOut, group.EventQOut, sizeof target.EventQOut);
  std::memcpy(target.RqModel, group.RqModel, sizeof target.RqModel);
  target.QueueList = group.QueueList;
  target.ChannelList = group.ChannelList;
}

namespace {
// Null means either that no owner has this name or that the owner type is neither manager nor
// group. The list belongs to the owner, so callers must not delete it.
AGFCIQAccessQueue* accessListOf(const AGFBaseContainer& container, const AGFCISetQAccess& access) {
  if (access.iOwnerType == kOwnerManager) {
    AGFCISetManager* manager = container.findManager(access.strOwner);
    return manager != nullptr ? &manager->QAccessList : nullptr;
  }
  if (access.iOwnerType == kOwnerGroup) {
    AGFCISetGroup* group = container.findGroup(access.strOwner);
    return group != nullptr ? &group->QAccessList : nullptr;
  }
  return nullptr;
}
}  // namespace

// A result of 0 can mean a missing owner or a refusal by the list itself, for example for a
// duplicate.
int AGFBaseContainer::insertQAccessInfo(const AGFCISetQAccess& access) {
  AGFCIQAccessQueue* list = accessListOf(*this, access);
  return list != nullptr ? list->insert(access) : 0;
}

int AGFBaseContainer::removeQAccessInfo(const AGFCISetQAccess& access) {
  AGFCIQAccessQueue* list = accessListOf(*this, access);
  return list != nullptr ? list->remove(access) : 0;
}

// Nothing is returned, so the trace line is the only report of an entry that found no owner.
void AGFBaseContainer::modifyQAccessInfo(const AGFCISetQAccess& access) {
  AGFCIQAccessQueue* list = accessListOf(*this, access);
  if (list != nullptr) {
    list->modify(access);
    return;
  }
  const char* why = access.iOwnerType == kOwnerManager ? "There is no Manager Name match the QACCESS's Owner"
                    : access.iOwnerType == kOwnerGroup ? "There is no Group Name match the QACCESS's Owner"
                                                       : "The OwnerType is wrong";
  TracePrintf(kModifyQAccess, kTraceAlways, "%s\n", why);
}

bool FirstManagerIsRemote() {
  // The order of the tests matters: front() may be called only on a list that is not empty.
  // Without a container or a manager the answer is false.
  return pAGFBaseContainer != nullptr && !pAGFBaseContainer->SetManagers.empty() &&
         pAGFBaseContainer->SetManagers.front()->Remote == 1;
}

}  // namespace zvx
