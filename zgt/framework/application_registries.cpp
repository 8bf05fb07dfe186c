// The agent application's registries: configured systems, pending resource
// request sets and partial requests, each operation under the application lock.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/resource_request.h"

namespace zgt {

namespace {

constexpr const char* kUnit = "ZDWCAGAP";

CMRegistryMoment moment() { return std::chrono::steady_clock::now(); }

// The clock seconds from since to now.
double clockSeconds(CMRegistryMoment since, CMRegistryMoment now) {
  return std::chrono::duration<double>(now - since).count() / agf::timeScale();
}

// True when at least age clock seconds have passed from since to now;
// compared in floating point, so that no age setting overflows.
bool hasAged(CMRegistryMoment since, CMRegistryMoment now, int age) { return clockSeconds(since, now) >= age; }

// The results a done set still holds for a collect: its rows not yet
// returned, one per request at least (its RC and REASON).
size_t heldResults(CMAgentResourceRequestSet& set) {
  size_t held = 0;
  for (CMAgentResourceRequest* request : set.getPendingElements()) {
    CMSerializedObjectHold hold(*request, LockShared);
    if (request->hasBeenReturned() == 0) held += std::max<size_t>(1, request->getResults().size());
  }
  return held;
}

// Makes room in a full list of records kept for their submitters (oldest
// first) for one of the newcomer's: the oldest record of the newcomer's
// submitter goes when it holds any, else the oldest of the submitter holding
// most, so that no caller's records push out another's.
template <class List, class SubmitterOf, class Release>
void evictForSubmitter(List& records, const RWCString& newcomer, SubmitterOf submitterOf, Release release) {
  std::map<std::string, size_t> held;
  for (auto& record : records) ++held[submitterOf(record).data()];
  std::string evicted = newcomer.data();
  if (held.count(evicted) == 0) {
    size_t most = 0;
    for (const auto& [submitter, count] : held) {
      if (count > most) most = count, evicted = submitter;
    }
  }
  const auto found = std::find_if(records.begin(), records.end(),
                                  [&](auto& record) { return evicted == submitterOf(record).data(); });
  if (found == records.end()) return;
  release(*found);
  records.erase(found);
}

// The first entry equal to the key, in list order.
template <class T>
typename std::list<T*>::iterator findEqual(std::list<T*>& objects, const RWCollectable& key) {
  return std::find_if(objects.begin(), objects.end(), [&](T* object) { return object->isEqual(&key); });
}

}  // namespace

void CMAgentApplication::lock(_LockRequestType type, _WaitRequestType wait) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::lock", ZDW_TRACE_MINOR);
  lock_.get(type, wait);
}

void CMAgentApplication::release(_LockRequestType type) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::release", ZDW_TRACE_MINOR);
  lock_.release(type);
}

// Configured systems.

int CMAgentApplication::defineNewConnection(CMConnectedCfgSys& system) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::defineNewConnection", ZDW_TRACE_PUBLIC);
  CMAgentApplicationHold hold(*this, LockExclusive);
  const CMConnectedCfgSys key(system.getName(), 0);
  if (findEqual(connections_, key) != connections_.end()) return ZGT_TRACE_RESULT(0);
  connections_.push_back(&system);
  ++connectionCount_;
  return ZGT_TRACE_RESULT(1);
}

CMConnectedCfgSys* CMAgentApplication::findConnection(const RWCString& name) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::findConnection", ZDW_TRACE_PUBLIC);
  CMAgentApplicationHold hold(*this, LockExclusive);
  const CMConnectedCfgSys key(name, 0);
  auto found = findEqual(connections_, key);
  return found != connections_.end() ? *found : nullptr;
}

const CMConnectedCfgSys* CMAgentApplication::findConnection(const RWCString& name) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::findConnection const", ZDW_TRACE_PUBLIC);
  return const_cast<CMAgentApplication*>(this)->findConnection(name);
}

void CMAgentApplication::noLongerConnected(const RWCString& name) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::noLongerConnected", ZDW_TRACE_PUBLIC);
  CMConnectedCfgSys key(name, 0);
  CMConnectedCfgSys::releaseReference(noLongerConnected(key));
}

CMConnectedCfgSys* CMAgentApplication::noLongerConnected(CMConnectedCfgSys& system) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::noLongerConnected2", ZDW_TRACE_PUBLIC);
  CMAgentApplicationHold hold(*this, LockExclusive);
  const CMConnectedCfgSys key(system.getName(), 0);
  auto found = findEqual(connections_, key);
  if (found == connections_.end()) return nullptr;
  CMConnectedCfgSys* removed = *found;
  connections_.erase(found);
  --connectionCount_;
  // Every registered system reached through the removed one goes with it;
  // deleting one lowers the removed system's count. A pass that removes
  // nothing ends the loop: a system that counts against the removed one but
  // is not registered (its connection is still being made) cannot be found.
  // A set that still points at it would hand a forgotten system to its next request.
  for (CMAgentResourceRequestSet* set : pendingSets_) {
    if (set->getCfgSys() == removed) set->clearConfigSys();
  }
  while (removed->getConnectCount() != 0) {
    bool removedOne = false;
    for (auto next = connections_.begin(); next != connections_.end();) {
      CMConnectedCfgSys* entry = *next;
      ++next;
      if (entry->isConnectedTo(*removed) == 0) continue;
      CMConnectedCfgSys* taken = noLongerConnected(*entry);
      CMConnectedCfgSys::releaseReference(taken);
      removedOne = removedOne || taken != nullptr;
      next = connections_.begin();  // the recursive removal may have changed the list
    }
    if (!removedOne) {
      ZGT_TRACE_LINE("%d systems still count against %s, none of them registered", removed->getConnectCount(),
                     removed->getName().data());
      break;
    }
  }
  return removed;
}

void CMAgentApplication::removeAndDestroyAllConnections() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::removeAndDestroyAllConnections", ZDW_TRACE_MINOR);
  std::vector<CMConnectedCfgSys*> removed;
  {
    CMAgentApplicationHold hold(*this, LockExclusive);
    while (!connections_.empty()) removed.push_back(noLongerConnected(*connections_.front()));
  }
  // Released once the lock is given back: deleting a connection ends and
  // waits for its thread, which takes this lock to match its replies.
  for (CMConnectedCfgSys* system : removed) CMConnectedCfgSys::releaseReference(system);
}

CMConnectedCfgSys* CMAgentApplication::useConnection(const RWCString& name) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::useConnection", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  CMConnectedCfgSys* system = findConnection(name);
  if (system != nullptr) system->addReference();
  return system;
}

CMConnectedCfgSys* CMAgentApplication::useConnectionOf(const CMAgentCfgSysRequest& request) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::useConnectionOf", ZDW_TRACE_MINOR);
  // The system is forgotten (cleared from registered sets) under this lock
  // before it is released: found here, it is still whole.
  CMAgentApplicationHold hold(*this, LockExclusive);
  CMConnectedCfgSys* system = request.getCfgSys();
  if (system != nullptr) system->addReference();
  return system;
}

// Pending resource request sets.

void CMAgentApplication::definePendingRequest(CMAgentResourceRequestSet& set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::definePendingRequest", ZDW_TRACE_PUBLIC);
  CMAgentApplicationHold hold(*this, LockExclusive);
  // Made with a system that was forgotten before the set was registered: the
  // pointer is stale (and another system may since live at that address).
  if (const CMConnectedCfgSys* system = set.getCfgSys()) {
    const CMConnectedCfgSys key(set.getCfgSysName(), 0);
    const bool registered = std::find(connections_.begin(), connections_.end(), system) != connections_.end();
    if (!registered || !(*system == key)) set.clearConfigSys();
  }
  set.setLastUse(moment());
  dropUncollectedSets(true);
  // The LUWID is its submitter's unit of work on its route again: a collect
  // of theirs finds it, not its drop. Another caller's drop of the LUWID
  // stays until that caller's collect has been told.
  const CMSystemRoute route(set.getCfgSysName(), set.getThroughSystemName());
  droppedUnits_.remove_if(
      [&](const DroppedUnit& unit) { return unit.is(set.getCorrelatorId(), route, set.getSubmitter()); });
  pendingSets_.push_back(&set);
  ++pendingCount_;
}

bool CMAgentApplication::takeDroppedUnit(int unitOfWorkId, const RWCString& systemName,
                                         const RWCString& throughSystemName, const RWCString& submitter) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::takeDroppedUnit", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  const CMSystemRoute route(systemName, throughSystemName);
  const auto found = std::find_if(droppedUnits_.begin(), droppedUnits_.end(),
                                  [&](const DroppedUnit& unit) { return unit.is(unitOfWorkId, route, submitter); });
  if (found == droppedUnits_.end()) return ZGT_TRACE_RESULT(false);
  droppedUnits_.erase(found);
  return ZGT_TRACE_RESULT(true);
}

CMAgentResourceRequestSet* CMAgentApplication::locatePendingRequest(int correlatorId, const RWCString& systemName,
                                                                    CMAgentRequest::_RequestType type) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::locatePendingRequest", ZDW_TRACE_PUBLIC);
  CMAgentApplicationHold hold(*this, LockExclusive);
  const CMAgentResourceRequestSet key(correlatorId, type, systemName, this);
  auto found = findEqual(pendingSets_, key);
  return found != pendingSets_.end() ? *found : nullptr;
}

CMAgentResourceRequestSet* CMAgentApplication::removePendingRequest(CMAgentResourceRequestSet& set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::removePendingRequest", ZDW_TRACE_PUBLIC);
  CMAgentApplicationHold hold(*this, LockExclusive);
  // Pending sets are equal by correlator id alone: another set of the same id
  // must not go in this one's place.
  auto found = std::find(pendingSets_.begin(), pendingSets_.end(), &set);
  if (found == pendingSets_.end()) found = findEqual(pendingSets_, set);
  if (found == pendingSets_.end()) return nullptr;
  CMAgentResourceRequestSet* removed = *found;
  pendingSets_.erase(found);
  --pendingCount_;
  return removed;
}

CMAgentResourceRequestSet* CMAgentApplication::usePendingRequest(int correlatorId, const RWCString& systemName,
                                                                 CMAgentRequest::_RequestType type) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::usePendingRequest", ZDW_TRACE_MINOR);
  checkConnectionStatus(systemName);
  CMAgentApplicationHold hold(*this, LockExclusive);
  dropUncollectedSets(false);
  dropAgedPartialRequests();
  CMAgentResourceRequestSet* set = locatePendingRequest(correlatorId, systemName, type);
  if (set != nullptr) {
    set->addUser();
    set->setLastUse(moment());
  }
  return set;
}

void CMAgentApplication::definePendingRequestInUse(CMAgentResourceRequestSet& set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::definePendingRequestInUse", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  definePendingRequest(set);
  set.addUser();
}

CMAgentResourceRequestSet* CMAgentApplication::holdOrDefinePendingRequest(CMAgentResourceRequestSet& set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::holdOrDefinePendingRequest", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  // Found and registered in one hold: two submits of one LUWID at once make
  // one set, never two of which a lookup would find only the first.
  CMAgentResourceRequestSet* registered =
      locatePendingRequest(set.getCorrelatorId(), set.getCfgSysName(), set.getRequestType());
  if (registered == nullptr) {
    definePendingRequestInUse(set);
    return &set;
  }
  registered->addUser();
  registered->setLastUse(moment());
  return registered;
}

void CMAgentApplication::dropPendingRequest(CMAgentResourceRequestSet* set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::dropPendingRequest", ZDW_TRACE_MINOR);
  if (set == nullptr) return;
  bool last = false;
  {
    CMAgentApplicationHold hold(*this, LockExclusive);
    // A unit of work ages from the end of its last sample, however long
    // that sample took.
    set->setLastUse(moment());
    last = set->dropUser() == 0 && set->isRetired() != 0;
  }
  if (last) delete set;
}

void CMAgentApplication::holdPendingRequest(CMAgentResourceRequestSet* set) {
  if (set == nullptr) return;
  CMAgentApplicationHold hold(*this, LockExclusive);
  set->addUser();
}

int CMAgentApplication::retirePendingRequest(CMAgentResourceRequestSet& set, size_t walked) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::retirePendingRequest", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  CMSerializedObjectHold setHold(set, LockExclusive);
  if (set.isRetired() != 0) return ZGT_TRACE_RESULT(-1);
  // A request added after the walk may be done already, its rows not returned.
  if (set.isDone() == 0 || set.getPendingElements().size() != walked) return ZGT_TRACE_RESULT(0);
  // By identity: a set registered later under the same LUWID stays.
  auto found = std::find(pendingSets_.begin(), pendingSets_.end(), &set);
  if (found != pendingSets_.end()) {
    pendingSets_.erase(found);
    --pendingCount_;
  }
  set.retire();
  return ZGT_TRACE_RESULT(1);
}

void CMAgentApplication::withdrawPendingRequest(CMAgentResourceRequestSet& set) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::withdrawPendingRequest", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  CMSerializedObjectHold setHold(set, LockExclusive);
  auto found = std::find(pendingSets_.begin(), pendingSets_.end(), &set);
  if (found != pendingSets_.end()) {
    pendingSets_.erase(found);
    --pendingCount_;
  }
  set.retire();
}

void CMAgentApplication::dropUncollectedSets(bool countResults) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::dropUncollectedSets", ZDW_TRACE_MINOR);
  if (maxUnitOfWorkAge_ <= 0 && (!countResults || maxHeldResults_ <= 0)) return;
  const CMRegistryMoment now = moment();
  struct Idle {
    CMAgentResourceRequestSet* set;
    CMRegistryMoment since;
    size_t held;
  };
  // Complete sets that no sample holds now: the only ones that can go. A set
  // still running may have a command listed for a connection thread.
  std::vector<Idle> idle;
  for (CMAgentResourceRequestSet* set : pendingSets_) {
    if (set->getUsers() != 0) continue;
    CMSerializedObjectHold setHold(*set, LockShared);
    if (set->isDone() == 0 || set->getPendingElements().empty()) continue;
    // Idle since its last sample or since it became done, whichever is later.
    const CMRegistryMoment since = std::max(set->getLastUse(), set->getCompletedAt());
    idle.push_back({set, since, countResults ? heldResults(*set) : 0});
  }
  std::stable_sort(idle.begin(), idle.end(), [](const Idle& a, const Idle& b) { return a.since < b.since; });
  size_t held = 0;
  for (const Idle& entry : idle) held += entry.held;
  for (const Idle& entry : idle) {
    const bool expired = maxUnitOfWorkAge_ > 0 && hasAged(entry.since, now, maxUnitOfWorkAge_);
    const bool overCap = countResults && maxHeldResults_ > 0 && held > static_cast<size_t>(maxHeldResults_);
    if (!expired && !overCap) continue;
    size_t results = entry.held;
    if (!countResults) {
      CMSerializedObjectHold setHold(*entry.set, LockShared);
      results = heldResults(*entry.set);
    }
    ZGT_TRACE_LINE("ZDW unit of work %d on %s dropped: complete, %zu results not collected for %.1f seconds (%s)",
                   entry.set->getCorrelatorId(), entry.set->getCfgSysName().data(), results,
                   clockSeconds(entry.since, now), expired ? "ZDW_UOW_MAX_AGE" : "ZDW_UOW_MAX_RESULTS");
    held -= entry.held;
    pendingSets_.remove(entry.set);
    --pendingCount_;
    // Its next collect says so: an empty sample would read as nothing to come.
    if (droppedUnits_.size() >= kDroppedUnitsKept)
      evictForSubmitter(
          droppedUnits_, entry.set->getSubmitter(), [](const DroppedUnit& unit) { return unit.submitter; },
          [](DroppedUnit&) {});
    droppedUnits_.push_back({entry.set->getCorrelatorId(),
                             CMSystemRoute(entry.set->getCfgSysName(), entry.set->getThroughSystemName()),
                             entry.set->getSubmitter()});
    delete entry.set;  // no sample holds it, and the lock keeps new ones out
  }
}

int CMAgentApplication::isResourceRequestPending(const CMConnectedCfgSys* system) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::isResourceRequestPending", ZDW_TRACE_MINOR);
  if (system == nullptr) return ZGT_TRACE_RESULT(pendingCount_.load() > 0 ? 1 : 0);
  CMAgentApplicationHold hold(*this, LockShared);
  for (CMAgentResourceRequestSet* set : pendingSets_) {
    if (set->getCfgSys() == system) return ZGT_TRACE_RESULT(1);
  }
  return ZGT_TRACE_RESULT(0);
}

// Walks.

template <class T>
int CMAgentApplication::forEachObject(CMAgentApplication& application, std::list<T*>& objects,
                                      int (*fn)(CMSerializedObject*, void*), void* argument) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::forEachObject", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(application, LockExclusive);
  int result = 0;
  for (auto next = objects.begin(); next != objects.end();) {
    T* entry = *next;
    ++next;  // fn may remove the entry it is given
    result = fn(entry, argument);
    if (result == 1) break;
  }
  return ZGT_TRACE_RESULT(result);
}

int CMAgentApplication::forEachConnection(int (*fn)(CMSerializedObject*, void*), void* argument) {
  return forEachObject(*this, connections_, fn, argument);
}

int CMAgentApplication::forEachRequest(int (*fn)(CMSerializedObject*, void*), void* argument) {
  return forEachObject(*this, pendingSets_, fn, argument);
}

// Partial requests.

CMAgentApplication::_PartialSave CMAgentApplication::savePartialAgentRequest(CMPartialAgentRequest& partial) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::savePartialAgentRequest", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  dropAgedPartialRequests();
  if (findEqual(partialRequests_, partial) != partialRequests_.end()) return PartialHeld;
  if (partialRequests_.size() >= static_cast<size_t>(maxPartialRequests_)) return PartialCountBound;
  const size_t text = partial.getText().length();
  if (text > static_cast<size_t>(maxPartialText_) - partialText_) return PartialTextBound;
  partial.setLastRow(moment());
  partialRequests_.push_back(&partial);
  partialText_ += text;
  return PartialSaved;
}

CMPartialAgentRequest* CMAgentApplication::getPartialAgentRequest(int unitOfWorkId, int correlatorId) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::getPartialAgentRequest", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  dropAgedPartialRequests();
  const CMPartialAgentRequest key(unitOfWorkId, correlatorId);
  auto found = findEqual(partialRequests_, key);
  return found != partialRequests_.end() ? takeOutPartialRequest(found) : nullptr;
}

CMPartialAgentRequest* CMAgentApplication::takeOutPartialRequest(std::list<CMPartialAgentRequest*>::iterator found) {
  CMPartialAgentRequest* taken = *found;
  partialRequests_.erase(found);
  partialText_ -= taken->getText().length();
  return taken;
}

CMAgentApplication::_PartialRow CMAgentApplication::takePartialRow(
    int unitOfWorkId, int correlatorId, const std::function<bool(const CMPartialAgentRequest&)>& isOfRow, bool last,
    CMPartialAgentRequest*& partial) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::takePartialRow", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  partial = nullptr;
  dropAgedPartialRequests();
  const CMPartialAgentRequest key(unitOfWorkId, correlatorId);
  // Found by the whole resource, never by its ids alone: another caller's
  // broken resource of the ids must not refuse this one's rows.
  auto broken = std::find_if(brokenPartials_.begin(), brokenPartials_.end(),
                             [&](CMPartialAgentRequest* held) { return *held == key && isOfRow(*held); });
  if (broken != brokenPartials_.end()) {
    // Kept, however long its rows take, until its last row: that row alone
    // would update with part of the text.
    if (last) {
      delete *broken;
      brokenPartials_.erase(broken);
    }
    return BrokenOwnRow;
  }
  auto found = findEqual(partialRequests_, key);
  if (found == partialRequests_.end()) return NoPartial;
  if (!isOfRow(**found)) return PartialOfOtherRow;
  partial = takeOutPartialRequest(found);
  return PartialTaken;
}

void CMAgentApplication::dropAgedPartialRequests() {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::dropAgedPartialRequests", ZDW_TRACE_MINOR);
  const CMRegistryMoment now = moment();
  for (auto next = partialRequests_.begin(); next != partialRequests_.end();) {
    CMPartialAgentRequest* partial = *next;
    if (!hasAged(partial->getLastRow(), now, maxPartialAge_)) {
      ++next;
      continue;
    }
    ZGT_TRACE_LINE("ZDW partial update request %d/%d of %s dropped: no further row for %.1f seconds, %zu bytes of "
                   "text (ZDW_PARTIAL_MAX_AGE)",
                   partial->getUnitOfWorkId(), partial->getCorrelatorId(), partial->getResourceName().data(),
                   clockSeconds(partial->getLastRow(), now), partial->getText().length());
    partialText_ -= partial->getText().length();
    next = partialRequests_.erase(next);
    // Its rows still to come would begin it again from the middle.
    breakPartialRequest(partial);
  }
}

void CMAgentApplication::breakPartialRequest(CMPartialAgentRequest* broken) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::breakPartialRequest", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  broken->clearText();
  forgetResource(*broken);
  if (brokenPartials_.size() >= kBrokenPartialsKept)
    evictForSubmitter(
        brokenPartials_, broken->getSubmitter(),
        [](const CMPartialAgentRequest* held) { return held->getSubmitter(); },
        [](CMPartialAgentRequest*& held) { delete held; });
  brokenPartials_.push_back(broken);
}

void CMAgentApplication::refuseResourceRow(CMPartialAgentRequest* resource, bool moreRows) {
  ZGT_TRACE_FUNCTION(kUnit, "CMAgentApplication::refuseResourceRow", ZDW_TRACE_MINOR);
  CMAgentApplicationHold hold(*this, LockExclusive);
  if (moreRows) {
    // The caller's own open update of the ids, though its first row named
    // another resource, would run without this row's text: broken too.
    const auto open = std::find_if(partialRequests_.begin(), partialRequests_.end(),
                                   [&](CMPartialAgentRequest* held) { return held->isOfCaller(*resource); });
    if (open != partialRequests_.end() && (*open)->isSameResource(*resource) == 0)
      breakPartialRequest(takeOutPartialRequest(open));
    return breakPartialRequest(resource);
  }
  forgetResource(*resource);
  delete resource;
}

void CMAgentApplication::forgetResource(const CMPartialAgentRequest& resource) {
  const auto partial = std::find_if(partialRequests_.begin(), partialRequests_.end(),
                                    [&](CMPartialAgentRequest* held) { return held->isSameResource(resource); });
  if (partial != partialRequests_.end()) delete takeOutPartialRequest(partial);
  brokenPartials_.remove_if([&](CMPartialAgentRequest* held) {
    if (held->isSameResource(resource) == 0) return false;
    delete held;
    return true;
  });
}

}  // namespace zgt
