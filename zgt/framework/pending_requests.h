// What the application's registries hold besides configured systems: the
// unit of work of a get, update or action request (a resource request set,
// found again by its correlator id alone, and bound to the queue manager it
// was made for and the user who submitted it) and the partial update request
// whose attribute text arrives over several rows (found by unit-of-work id and
// correlator id, and bound the same way).
#pragma once

#include <chrono>
#include <cstdint>
#include <list>

#include "rw/cstring.h"
#include "zgt/framework/agent_request.h"
#include "zgt/framework/attribute_key.h"
#include "zgt/framework/attribute_set.h"
#include "zgt/framework/configured_system.h"

namespace zgt {

class CMAgentResourceRequest;

// A moment of the registries' ages: real time on a steady clock, to which an
// age setting's clock seconds are compared through the clock's scale. Whole
// clock seconds would age a unit sampled every 0.3 seconds at a bound of 1.
using CMRegistryMoment = std::chrono::steady_clock::time_point;

// A unit of work: the requests of one LUWID, owned in submission order, and
// the count of those that completed. The set is done when every request added
// so far has completed once; a request added to a done set reopens it.
//
// Samples that find a set hold it (a use count kept under the application
// lock, see CMAgentApplication::usePendingRequest); the sample that reports
// the set complete retires it, which takes it out of the registry, and the
// last user deletes it. A retired set takes no more requests.
class CMAgentResourceRequestSet : public CMAgentCfgSysRequest {
 public:
  CMAgentResourceRequestSet(int correlatorId, _RequestType type, const RWCString& systemName,
                            CMAgentApplication* application);
  // Deletes every request of the set.
  ~CMAgentResourceRequestSet() override;

  RWClassID isA() const override { return CMAgentResourceRequestSetID; }
  bool isEqual(const RWCollectable* other) const override;
  // Correlator ids equal; nothing else is compared.
  int operator==(const CMAgentResourceRequestSet& other) const {
    return correlatorId_ == other.correlatorId_ ? 1 : 0;
  }
  int getCorrelatorId() const { return correlatorId_; }
  // The THRUMGSYS of the submit that made the set (trailing blanks left out);
  // set before the set is registered.
  void setThroughSystemName(const RWCString& name);
  const RWCString& getThroughSystemName() const { return throughSystemName_; }
  // 1 when MGSYS and THRUMGSYS name the set's system and route, compared as
  // the middleware compares names (trailing blanks not significant). The
  // LUWID is the set's identity, but a row that names another queue manager
  // (or another route) must never join it: it would run there.
  int isOfSystem(const RWCString& systemName, const RWCString& throughSystemName) const;
  // The user the framework authenticated for the submit that made the set;
  // set before the set is registered. A unit of work is its submitter's: a
  // sample of another user must neither add to it nor collect it.
  void setSubmitter(const RWCString& user) { submitter_ = user; }
  const RWCString& getSubmitter() const { return submitter_; }

  // Adds the request (the set owns it from now on), reopens the set and calls
  // the request's process() outside the set's lock. 0, with the request not
  // taken, when the set is retired.
  virtual int processResourceRequest(CMAgentResourceRequest& request);
  // Counts one completion; the set is done when all its requests are.
  virtual void requestElementIsComplete(CMAgentResourceRequest& request);
  // Every request of the set, returned or not; read under the set's lock.
  std::list<CMAgentResourceRequest*>& getPendingElements() { return elements_; }
  int getCompletedCount() const { return completed_; }

  // Use count and retirement, changed under the application lock (retire
  // also under the set's lock).
  int isRetired() const { return retired_; }
  void retire() { retired_ = 1; }
  void addUser() { ++users_; }
  int dropUser() { return --users_; }
  int getUsers() const { return users_; }
  // When a sample last began or ended its use of the set (or it was
  // registered); under the application lock.
  CMRegistryMoment getLastUse() const { return lastUse_; }
  void setLastUse(CMRegistryMoment moment) { lastUse_ = moment; }
  // When the set last became done (the clock's start: never); under the
  // set's lock.
  CMRegistryMoment getCompletedAt() const { return completedAt_; }

 private:
  std::list<CMAgentResourceRequest*> elements_;
  int correlatorId_;
  RWCString throughSystemName_;
  RWCString submitter_;
  int completed_ = 0;
  int retired_ = 0;
  int users_ = 0;
  CMRegistryMoment lastUse_{};
  CMRegistryMoment completedAt_{};
};

// The three kinds of set (get: request type 4; update and action: 5) add
// nothing to the set, and a set is found by its LUWID alone whatever table
// made it: one class serves all three, so that a set found by another table
// goes to that table's factory as it is.
using CMAgentGetResourceRequestSet = CMAgentResourceRequestSet;
using CMAgentUpdateResourceRequestSet = CMAgentResourceRequestSet;
using CMAgentResourceActionRequestSet = CMAgentResourceRequestSet;

class CMPartialAgentRequest : public CMCollectable {
 public:
  CMPartialAgentRequest(int unitOfWorkId, int correlatorId);
  CMPartialAgentRequest(int unitOfWorkId, int correlatorId, const RWCString& resourceName,
                        const CMResourceType& resourceType);
  CMPartialAgentRequest(const CMPartialAgentRequest& other) = default;
  CMPartialAgentRequest& operator=(const CMPartialAgentRequest& other) = default;
  ~CMPartialAgentRequest() override = default;

  RWClassID isA() const override { return CMPartialAgentRequestID; }
  bool isEqual(const RWCollectable* other) const override;
  // Both ids equal.
  int operator==(const CMPartialAgentRequest& other) const {
    return unitOfWorkId_ == other.unitOfWorkId_ && correlatorId_ == other.correlatorId_ ? 1 : 0;
  }

  // The MGSYS, THRUMGSYS and update type of its first row, and the user the
  // framework authenticated for it (its resource name and type are the
  // record's own).
  void setFirstRow(const CMSystemRoute& route, int updateType, const RWCString& submitter) {
    route_ = route;
    updateType_ = updateType;
    submitter_ = submitter;
  }
  // 1 when a row of its ids names what its first row named: system and
  // route, resource name (trailing blanks not significant), resource type
  // and update type. A row that names anything else must not add to it: the
  // update would act on what that row did not name.
  int isOfRow(const CMSystemRoute& route, const RWCString& resourceName, const CMResourceType& resourceType,
              int updateType) const;
  // The user of its first row: a row of another user must not add to it.
  const RWCString& getSubmitter() const { return submitter_; }
  // 1 when the other is a record of the same caller's resource: both ids,
  // the submitter and what the first row named (isOfRow). Another caller
  // may use the same ids at the same time; their records never stand in for
  // each other.
  int isSameResource(const CMPartialAgentRequest& other) const;
  // 1 when the other is a record of the same caller's update of the ids,
  // whatever resource it names: both ids, the submitter, MGSYS and THRUMGSYS.
  // Nothing tells apart two updates that share all of these.
  int isOfCaller(const CMPartialAgentRequest& other) const;
  void append(const RWCString& piece) { text_ += piece; }
  void clearText() { text_ = RWCString(); }
  // When its last row came (it was saved); under the application lock.
  CMRegistryMoment getLastRow() const { return lastRow_; }
  void setLastRow(CMRegistryMoment moment) { lastRow_ = moment; }
  // The whole text parsed in the extended form replaces what the set held.
  void createAttributeSet(CMAttributeSet& set) const;
  int getUnitOfWorkId() const { return unitOfWorkId_; }
  int getCorrelatorId() const { return correlatorId_; }
  const RWCString& getResourceName() const { return resourceName_; }
  CMResourceType getResourceType() const { return resourceType_; }
  const RWCString& getText() const { return text_; }

 private:
  int unitOfWorkId_;
  int correlatorId_;
  RWCString resourceName_;
  CMResourceType resourceType_;
  RWCString text_;
  CMSystemRoute route_;
  RWCString submitter_;
  int updateType_ = 0;
  CMRegistryMoment lastRow_{};
};

}  // namespace zgt
