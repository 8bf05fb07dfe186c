// Configured systems: the managed systems the agent holds a connection to,
// found by name in the application's registry. A direct system is reached by
// the agent itself and counts the indirect systems built on it; an indirect
// system is reached through a direct one. Also the agent's alternate host name.
#pragma once

#include <atomic>

#include "rw/cstring.h"
#include "zgt/framework/serialized_object.h"

namespace zgt {

class CMConnectedCfgSys : public CMSerializedObject {
 public:
  // Trailing blanks of the name do not count, as for the middleware: "QM1 "
  // names the system "QM1".
  CMConnectedCfgSys(const RWCString& name, int versionNumber);
  CMConnectedCfgSys(const CMConnectedCfgSys& other);
  CMConnectedCfgSys& operator=(const CMConnectedCfgSys& other);
  ~CMConnectedCfgSys() override = default;

  // Every kind answers 32507, so a plain system of the same name is equal.
  RWClassID isA() const override { return CMConnectedCfgSysID; }
  bool isEqual(const RWCollectable* other) const override;

  virtual int getVersionNumber() const { return versionNumber_; }
  virtual int isConnectedTo(const CMConnectedCfgSys&) const { return 0; }
  virtual void incrConnectCount() {}
  virtual void decrConnectCount() {}
  virtual int getConnectCount() const { return 0; }

  const RWCString& getName() const { return name_; }
  // Names equal byte for byte (case-sensitive), trailing blanks left out.
  int operator==(const CMConnectedCfgSys& other) const { return name_ == other.name_ ? 1 : 0; }
  // The name as the middleware compares it: without trailing blanks.
  static RWCString systemName(const RWCString& name);

  // References. Whoever makes a system holds one (the registry from
  // defineNewConnection on); a thread that reaches the system outside the
  // application lock holds one for as long as it works with it (see
  // CMAgentApplication::useConnection), and an indirect system holds one on
  // its direct system. A system taken out of the registry is released, not
  // deleted: the last reference released deletes it, so a connection is never
  // freed under a request that still submits to it.
  void addReference() { ++references_; }
  static void releaseReference(CMConnectedCfgSys* system);

 private:
  RWCString name_;
  int versionNumber_;
  std::atomic<int> references_{1};
};

// A managed system and the route to it as a request names them (MGSYS and
// THRUMGSYS), compared as the middleware compares names: trailing blanks do
// not count.
struct CMSystemRoute {
  CMSystemRoute() = default;
  CMSystemRoute(const RWCString& systemName, const RWCString& throughSystemName)
      : system(CMConnectedCfgSys::systemName(systemName)), through(CMConnectedCfgSys::systemName(throughSystemName)) {}
  bool operator==(const CMSystemRoute& other) const { return system == other.system && through == other.through; }

  RWCString system;
  RWCString through;
};

// One reference held for a scope (or none); released when the object goes.
class CMConnectedCfgSysUse {
 public:
  // Takes over a reference already added (null: none).
  explicit CMConnectedCfgSysUse(CMConnectedCfgSys* system = nullptr) : system_(system) {}
  CMConnectedCfgSysUse(CMConnectedCfgSysUse&& other) noexcept : system_(other.system_) { other.system_ = nullptr; }
  CMConnectedCfgSysUse& operator=(CMConnectedCfgSysUse&&) = delete;
  CMConnectedCfgSysUse(const CMConnectedCfgSysUse&) = delete;
  ~CMConnectedCfgSysUse() { CMConnectedCfgSys::releaseReference(system_); }
  CMConnectedCfgSys* get() const { return system_; }

 private:
  CMConnectedCfgSys* system_;
};

class CMDirectConnectedCfgSys : public CMConnectedCfgSys {
 public:
  CMDirectConnectedCfgSys(const RWCString& name, int versionNumber) : CMConnectedCfgSys(name, versionNumber) {}
  CMDirectConnectedCfgSys(const CMDirectConnectedCfgSys& other);
  CMDirectConnectedCfgSys& operator=(const CMDirectConnectedCfgSys& other);
  ~CMDirectConnectedCfgSys() override = default;

  // Under the system's own lock.
  void incrConnectCount() override;
  void decrConnectCount() override;
  int getConnectCount() const override { return connectCount_; }

 private:
  std::atomic<int> connectCount_{0};
};

class CMIndirectConnectedCfgSys : public CMConnectedCfgSys {
 public:
  // Counts one connection on a non-null direct system, and holds a reference
  // on it, until destroyed.
  CMIndirectConnectedCfgSys(const RWCString& name, int versionNumber, CMDirectConnectedCfgSys* direct);
  CMIndirectConnectedCfgSys(const CMIndirectConnectedCfgSys& other);
  CMIndirectConnectedCfgSys& operator=(const CMIndirectConnectedCfgSys&) = delete;
  ~CMIndirectConnectedCfgSys() override;

  // The direct system is non-null and has the other system's name.
  int isConnectedTo(const CMConnectedCfgSys& other) const override;
  CMDirectConnectedCfgSys* getConnectedSys() const { return direct_; }

 private:
  CMDirectConnectedCfgSys* direct_;
};

// The host's node name (uname), or "$UNKNOWN$"; at most 64 characters and
// terminated. The buffer holds 65 bytes.
void getAltHostName(char* buffer);
// The alternate host name cut to size - 1 characters (and to 65), terminated;
// size is at least 1.
void getAltSystemName(char* buffer, int size);
int getAltSystemNameLength();

}  // namespace zgt
