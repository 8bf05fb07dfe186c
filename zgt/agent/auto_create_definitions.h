// Auto-create definitions: the queue managers that may be created on this host
// from a prototype, read from the definition file ("ZGT_AUTO_CREATE_FILENAME",
// default "zgtauto.txt"). Each "[LocalQueueManager]" section gives one
// AutoCreateQMgr with its name, prototype, group and port.
#pragma once

#include "rw/cstring.h"
#include "rw/slistcol.h"
#include "zgt/framework/collectable.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

inline constexpr RWClassID AutoCreateQMgrID = 36861;

class AutoCreateQMgr : public CMCollectable {
  RWDECLARE_COLLECTABLE(AutoCreateQMgr)

 public:
  AutoCreateQMgr() = default;
  AutoCreateQMgr(const AutoCreateQMgr& other) = default;
  AutoCreateQMgr& operator=(const AutoCreateQMgr& other) = default;
  ~AutoCreateQMgr() override = default;

  void setQueueManagerName(const RWCString& name) { queueManagerName_ = name; }
  void setBasedOnPrototype(const RWCString& prototype) { basedOnPrototype_ = prototype; }
  void setConfiguredSystemGroup(const RWCString& group) { configuredSystemGroup_ = group; }
  void setPortNumber(const RWCString& port) { portNumber_ = port; }
  RWCString getQueueManagerName() const { return queueManagerName_; }
  RWCString getBasedOnPrototype() const { return basedOnPrototype_; }
  RWCString getConfiguredSystemGroup() const { return configuredSystemGroup_; }
  RWCString getPortNumber() const { return portNumber_; }

 private:
  RWCString queueManagerName_;
  RWCString basedOnPrototype_;
  RWCString configuredSystemGroup_;
  RWCString portNumber_;
};

// The definitions in file order. Reading happens in the constructor; a file
// that cannot be opened leaves the list empty. The list owns its definitions.
class AutoCreateDefinitions : public RWSlistCollectables, public CMMemoryManager {
 public:
  AutoCreateDefinitions();
  AutoCreateDefinitions(const AutoCreateDefinitions&) = delete;
  AutoCreateDefinitions& operator=(const AutoCreateDefinitions&) = delete;
  ~AutoCreateDefinitions() override;

  AutoCreateQMgr* definition(size_t i) const { return static_cast<AutoCreateQMgr*>(at(i)); }

 private:
  void readLine(const RWCString& line, AutoCreateQMgr*& current);
};

}  // namespace zgt
