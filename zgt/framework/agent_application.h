// CMAgentApplication: the process singleton of the configuration agent and
// its environment. It registers the agent with the agent framework and runs
// the framework's main loop (Process), loads the tables (LoadAgents), ends the
// agent on a non-recoverable exception (startQuiesce), holds the product data
// and table names, builds requests through its virtual factories and keeps the
// registries of configured systems, pending request sets and partial requests
// under one lock. The agent's own application class derives from it.
#pragma once

#include <functional>
#include <list>

#include "rw/cstring.h"
#include "zgt/framework/agent_request.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/environment.h"
#include "zgt/framework/lock.h"
#include "zgt/framework/resource_request.h"

namespace zgt {

class CMAgentFrameworkComponentTrace;
class CMAgentFrameworkComponentTraceEntry;
class CMAttributeSet;
class CMAgentCommandRequest;
class CMAgentConnectRequest;
class CMAgentDiscoveryRequest;
class CMAgentPropertiesRequest;
class CMAgentResourceRequestSet;
using CMAgentGetResourceRequestSet = CMAgentResourceRequestSet;
using CMAgentUpdateResourceRequestSet = CMAgentResourceRequestSet;
using CMAgentResourceActionRequestSet = CMAgentResourceRequestSet;
class CMConnectedCfgSys;
class CMPartialAgentRequest;
class CMSerializedObject;

class CMAgentApplication : public CMConfigEnvironment {
 public:
  enum _Tables {
    GetResourceTable = 0,
    UpdateResourceTable = 1,
    SystemCommandTable = 2,
    ConnectionTable = 3,
    PropertiesTable = 4,
    ActionTable = 5,
    UpdateEnvTable = 6,
  };

  // Reads "ZDW_RECOVERY" and "ZDW_AGENT_COMPONENT_TRACE" (only exactly "NO"
  // switches either off), "ZDW_INTERNAL_TRACE" (a level word in any case;
  // any other word leaves the trace off), "ZDW_INTERNAL_TRACE_SIZE" (entries,
  // read while the internal trace is on, as atoi reads them; 0 gives 500,
  // and one past kMostInternalTraceSize gives that ceiling with a trace line)
  // and the bounds' settings (below). A bound's setting that is not a whole
  // number in its range is refused with a trace line that names it, and
  // Process then starts nothing.
  static constexpr int kDefaultInternalTraceSize = 500;
  // Each thread that enters a protected region reserves room for its ring
  // and stack of this many entries (about 330 bytes each): a size past it
  // would end the agent for want of memory.
  static constexpr int kMostInternalTraceSize = 10000;
  CMAgentApplication();
  // Deletes the pending sets, every configured system, the partial requests
  // and the component trace, in that order.
  ~CMAgentApplication() override;

  // Start-up and ending. With a refused bound setting: kRefusedSetting, and
  // the agent never registers.
  static constexpr int kRefusedSetting = 2;
  int Process(int argc, char** argv);
  int getRefusedSettings() const { return refusedSettings_; }
  static int LoadAgents();
  void displayException(const char* unit, const char* function) const override;
  // Asks the framework to shut down (AGF_Shutdown(1)); returns 1.
  int startQuiesce(CMReturnCode& reason) override;

  // Getters; the agent's class gives the product data and the table names.
  virtual RWCString getHostName(const RWCString& frameworkHostName) const;
  virtual const char* getTableName(_Tables table) const;
  virtual const char* getVersion() const { return ""; }
  virtual const char* getProductCode() const { return ""; }
  virtual const char* getProductAffinity() const { return ""; }
  virtual int getMaxRowsToReturn() const { return maxRowsToReturn_; }
  RWClassID isA() const { return CMAgentApplicationID; }

  // Request factories; the caller owns what they return.
  virtual CMAgentPropertiesRequest* createPropertiesRequest(int kind);
  virtual CMAgentConnectRequest* createConnectionRequest(const RWCString& systemName);
  virtual CMAgentDiscoveryRequest* createDiscoveryRequest();
  virtual CMAgentCommandRequest* createSystemCommandRequest(const RWCString& systemName,
                                                            const RWCString& throughSystemName, int commandType,
                                                            const CMAttributeSet& attributes);
  virtual CMAgentGetResourceRequestSet* createGetResourceRequestSet(const RWCString& systemName, int correlatorId);
  virtual CMAgentResourceRequest* createGetResourceRequest(CMAgentGetResourceRequestSet* set,
                                                           const RWCString& resourceName,
                                                           const CMResourceType& resourceType, int correlatorId,
                                                           const RWCString& userId, const char* qualifier);
  virtual CMAgentUpdateResourceRequestSet* createUpdateResourceRequestSet(const RWCString& systemName,
                                                                          int correlatorId);
  virtual CMAgentResourceRequest* createUpdateResourceRequest(
      CMAgentUpdateResourceRequestSet* set, const RWCString& resourceName, const CMResourceType& resourceType,
      int correlatorId, const RWCString& userId, const CMAttributeSet& attributes,
      CMAgentResourceRequest::_ResourceRequestType kind, const char* qualifier);
  virtual CMAgentResourceActionRequestSet* createResourceActionRequestSet(const RWCString& systemName,
                                                                          int correlatorId);
  // The action type is not passed on by the default request.
  virtual CMAgentResourceRequest* createResourceActionRequest(CMAgentResourceActionRequestSet* set,
                                                              const RWCString& resourceName,
                                                              const CMResourceType& resourceType, int correlatorId,
                                                              const RWCString& userId,
                                                              const CMAttributeSet& attributes, int actionType,
                                                              const char* qualifier);

  // Registries, each operation under the application lock.
  void lock(_LockRequestType type, _WaitRequestType wait);
  void release(_LockRequestType type);

  // Registers the set. A configured system the set was made with that is no
  // longer registered under the set's name is forgotten first (its
  // connection was lost meanwhile).
  virtual void definePendingRequest(CMAgentResourceRequestSet& set);
  // The request type plays no part in the search.
  virtual CMAgentResourceRequestSet* locatePendingRequest(int correlatorId, const RWCString& systemName,
                                                          CMAgentRequest::_RequestType type);
  // The set itself when registered, else the first set equal to it.
  virtual CMAgentResourceRequestSet* removePendingRequest(CMAgentResourceRequestSet& set);
  // A sample's use of a pending set: usePendingRequest finds the set as
  // locatePendingRequest does and holds it; definePendingRequestInUse
  // registers a new set and holds it; dropPendingRequest ends a hold and
  // deletes a retired set whose last hold it was. retirePendingRequest takes a
  // done set out of the registry for good when it still holds the requests a
  // collect walked (walked): 1; 0 when the set is not done or a request was
  // added meanwhile; -1 when another sample retired it.
  CMAgentResourceRequestSet* usePendingRequest(int correlatorId, const RWCString& systemName,
                                               CMAgentRequest::_RequestType type);
  // Called by usePendingRequest before it takes the lock, with the system the
  // sample names: the agent forgets that system's connection when it has
  // ended, which waits for the connection's thread and so never runs under
  // the lock. Does nothing here.
  virtual void checkConnectionStatus(const RWCString& /*systemName*/) {}
  void definePendingRequestInUse(CMAgentResourceRequestSet& set);
  // The same, unless a set of its LUWID is registered already (two submits
  // of one LUWID at once): that set is held instead and returned, and the
  // caller deletes its own, which was never registered.
  CMAgentResourceRequestSet* holdOrDefinePendingRequest(CMAgentResourceRequestSet& set);
  void dropPendingRequest(CMAgentResourceRequestSet* set);
  // One more hold of a set the caller holds already (null: none), ended
  // with dropPendingRequest: a command listed for a connection's thread keeps
  // its request's set until the command is put or failed.
  void holdPendingRequest(CMAgentResourceRequestSet* set);
  int retirePendingRequest(CMAgentResourceRequestSet& set, size_t walked);
  // Takes a set held with definePendingRequestInUse out of the registry and
  // retires it, done or not; the holder's dropPendingRequest then deletes it
  // unless a sample still holds it.
  void withdrawPendingRequest(CMAgentResourceRequestSet& set);

  // Bounds on units of work nobody collects: a complete set that no sample
  // has used for maxUnitOfWorkAge clock seconds since it became done (its wait
  // for replies does not count; the age is the time since the end of its last
  // sample or since it became done, whichever is later, not counted in whole
  // seconds), and, when the complete sets
  // idle between samples hold more than maxHeldResults results (rows not yet
  // returned), those idle longest, are dropped with a trace line. 0 switches
  // a bound off ("ZDW_UOW_MAX_AGE", "ZDW_UOW_MAX_RESULTS").
  static constexpr int kDefaultUnitOfWorkAge = 600;
  static constexpr int kDefaultHeldResults = 100000;
  int getMaxUnitOfWorkAge() const { return maxUnitOfWorkAge_; }
  int getMaxHeldResults() const { return maxHeldResults_; }
  // A dropped unit of work is remembered (its LUWID, MGSYS, THRUMGSYS and
  // submitter; at most kDroppedUnitsKept of them, a full list giving up the
  // oldest of the newcomer's submitter, or of the one holding most, so that
  // no caller's drops push out another's) until a collect of its own
  // learns that it is gone, or a new set of its LUWID is registered for the
  // same MGSYS, THRUMGSYS and submitter (another caller's set of the LUWID
  // leaves it): true, and forgotten, for the first collect of its own; false
  // for any other.
  static constexpr size_t kDroppedUnitsKept = 1000;
  bool takeDroppedUnit(int unitOfWorkId, const RWCString& systemName, const RWCString& throughSystemName,
                       const RWCString& submitter);
  // Bounds on partial update requests, whose last row may never come: one
  // whose next row has not come for maxPartialAge clock seconds (time since
  // its last row, not counted in whole seconds) is dropped
  // with a trace line; a row that would hold more than maxPartialRequests
  // requests, or more than maxPartialText bytes of their text together, is
  // refused ("ZDW_PARTIAL_MAX_AGE", "ZDW_PARTIAL_MAX_REQUESTS",
  // "ZDW_PARTIAL_MAX_TEXT"; none can be switched off).
  static constexpr int kDefaultPartialAge = 600;
  static constexpr int kDefaultPartialRequests = 1000;
  static constexpr int kDefaultPartialText = 16 * 1024 * 1024;
  int getMaxPartialAge() const { return maxPartialAge_; }
  int getMaxPartialRequests() const { return maxPartialRequests_; }
  int getMaxPartialText() const { return maxPartialText_; }
  // With a system: 1 when a pending set holds that very object; with null: 1
  // when any set is pending (read without the lock).
  int isResourceRequestPending(const CMConnectedCfgSys* system);

  // 1 and the registry owns the system; 0 when one of that name is registered.
  virtual int defineNewConnection(CMConnectedCfgSys& system);
  virtual CMConnectedCfgSys* findConnection(const RWCString& name);
  virtual const CMConnectedCfgSys* findConnection(const RWCString& name) const;
  // Forgets the system of that name and deletes it.
  virtual void noLongerConnected(const RWCString& name);
  // Forgets the system of the argument's name and every system reached
  // through it (those are deleted); the removed entry goes to the caller.
  virtual CMConnectedCfgSys* noLongerConnected(CMConnectedCfgSys& system);
  virtual void removeAndDestroyAllConnections();
  // A use of a registered system: with a reference added under the
  // application lock, so that it stays whole (not deleted) until the caller
  // releases it, though it may be forgotten meanwhile. Null without one.
  CMConnectedCfgSys* useConnection(const RWCString& name);
  // The same for the configured system of a request (or request set).
  CMConnectedCfgSys* useConnectionOf(const CMAgentCfgSysRequest& request);
  int getNumConnections() const { return static_cast<int>(connectionCount_.load()); }

  // Calls fn for each entry in order, stopping after a call that returns 1;
  // the value of the last call, or 0. fn may remove the entry it was given.
  virtual int forEachConnection(int (*fn)(CMSerializedObject*, void*), void* argument);
  virtual int forEachRequest(int (*fn)(CMSerializedObject*, void*), void* argument);

  // Saves the record (the registry owns it from then on): PartialSaved; or,
  // when it would pass a bound, the bound's code, or PartialHeld when one of
  // its ids is held already (two first rows at once), and the caller keeps it.
  enum _PartialSave { PartialSaved = 0, PartialCountBound = 1, PartialTextBound = 2, PartialHeld = 3 };
  virtual _PartialSave savePartialAgentRequest(CMPartialAgentRequest& partial);
  // Takes the record with both ids out; the caller owns it.
  virtual CMPartialAgentRequest* getPartialAgentRequest(int unitOfWorkId, int correlatorId);
  // A resource whose rows can no longer make its update whole: a row of it
  // was refused before its last, or its partial request was dropped for
  // its age. Its further rows up to its last are refused, which a row taken
  // for a first one would otherwise begin again from the middle of the text.
  // The record (its text dropped) is the registry's from now on and stays,
  // however long its rows take, until that last row, or until the list holds
  // kBrokenPartialsKept and a newer one of its submitter, or of one who holds
  // none while its submitter holds most, pushes it out (another caller's
  // breaks never push out a caller's own). It stands for its own resource
  // only (isSameResource): a broken record and a partial request of the same
  // resource go, those of another caller with the same ids stay.
  static constexpr size_t kBrokenPartialsKept = 1000;
  void breakPartialRequest(CMPartialAgentRequest* broken);
  // A submit row was refused, whatever refused it: the record names the
  // row's resource (its ids, route, name, type, update type and the user
  // the framework authenticated), and the registry owns it from now on.
  // With more rows to follow the resource is broken (above), and so is the
  // caller's own partial request of the ids (isOfCaller) that names another
  // resource: it would run without this row's text. A refused last row ends
  // its resource, its partial request and broken record gone. Either way
  // another caller's records of the same ids stay as they were.
  void refuseResourceRow(CMPartialAgentRequest* resource, bool moreRows);
  // What a submit row of the ids (last: its last row) finds, after the aged
  // partial requests were dropped, in one hold of the lock (a partial request
  // that aged between two looks would leave its row taken for a first one):
  // BrokenOwnRow when a broken resource of the ids is the row's (isOfRow,
  // called under the lock, holds for it; its last row ends the record); else,
  // with a partial request of the ids, PartialTaken and partial set (taken
  // out, the caller owns it) when isOfRow holds for it, else
  // PartialOfOtherRow (left as it was); NoPartial without either (a first or
  // only row). Another caller's broken resource of the ids plays no part.
  // partial is null but for PartialTaken.
  enum _PartialRow { NoPartial, PartialTaken, PartialOfOtherRow, BrokenOwnRow };
  _PartialRow takePartialRow(int unitOfWorkId, int correlatorId,
                             const std::function<bool(const CMPartialAgentRequest&)>& isOfRow, bool last,
                             CMPartialAgentRequest*& partial);

  // The framework component trace.
  int isComponentTraceActive() const { return componentTrace_ != nullptr ? 1 : 0; }
  // 1 and the trace owns the entry; 0 (the caller keeps it) without a trace.
  int saveComponentTraceEntry(CMAgentFrameworkComponentTraceEntry* entry);

  // The application Process registered; the table loader reads it.
  static CMAgentApplication* pThisApplication;

 protected:
  // The framework's main loop and shutdown call; tests put their own here.
  struct FrameworkCalls {
    int (*mainLoop)(int, char**);
    void (*shutdown)(int);
  };
  static FrameworkCalls frameworkCalls;
  void setMaxRowsToReturn(int rows) { maxRowsToReturn_ = rows; }

 private:
  // A setting of the agent's own bounds on units of work and partial
  // requests: unset leaves value as it is; a whole number (read strictly)
  // from minimum up is taken. Anything else is refused: a trace
  // line names the variable, Process starts nothing, and false. Taken as the
  // default in silence, a typing error would run the agent with a bound
  // nobody chose.
  bool readBoundSetting(const char* name, int minimum, int& value);
  // The refusal of a setting: its trace line, and Process starts nothing.
  void refuseSetting(const char* name, const char* text, const char* wanted);

  template <class T>
  static int forEachObject(CMAgentApplication& application, std::list<T*>& objects,
                           int (*fn)(CMSerializedObject*, void*), void* argument);

  CMLock lock_;
  std::list<CMAgentResourceRequestSet*> pendingSets_;
  std::atomic<size_t> pendingCount_{0};
  // Drops what the bounds on uncollected units of work allow; under the lock.
  void dropUncollectedSets(bool countResults);
  // A dropped unit of work; its route is read once, when it is dropped.
  struct DroppedUnit {
    int unitOfWork;
    CMSystemRoute route;
    RWCString submitter;
    bool is(int unit, const CMSystemRoute& of, const RWCString& by) const {
      return unitOfWork == unit && route == of && submitter == by;
    }
  };
  std::list<DroppedUnit> droppedUnits_;  // oldest first; under the lock

  // Drops the partial requests whose next row is overdue; under the lock.
  void dropAgedPartialRequests();
  // Takes the registered record out (the caller owns it); under the lock.
  CMPartialAgentRequest* takeOutPartialRequest(std::list<CMPartialAgentRequest*>::iterator found);
  // Deletes the partial request and the broken record of the resource
  // (isSameResource); under the lock.
  void forgetResource(const CMPartialAgentRequest& resource);

  int maxRowsToReturn_ = 0;
  int refusedSettings_ = 0;
  int maxUnitOfWorkAge_ = kDefaultUnitOfWorkAge;
  int maxHeldResults_ = kDefaultHeldResults;
  int maxPartialAge_ = kDefaultPartialAge;
  int maxPartialRequests_ = kDefaultPartialRequests;
  int maxPartialText_ = kDefaultPartialText;
  std::list<CMConnectedCfgSys*> connections_;
  std::atomic<size_t> connectionCount_{0};
  std::list<CMPartialAgentRequest*> partialRequests_;
  size_t partialText_ = 0;  // bytes of text the partial requests hold
  std::list<CMPartialAgentRequest*> brokenPartials_;  // oldest first
  CMAgentFrameworkComponentTrace* componentTrace_ = nullptr;
};

// Holds the application lock for a scope.
using CMAgentApplicationHold = CMLockHold<CMAgentApplication>;

}  // namespace zgt
