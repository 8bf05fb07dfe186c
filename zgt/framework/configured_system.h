// Configured systems: the managed systems the agent holds a connection to,
// found by name in the application's registry. A direct system is reached by
// the agent itself and counts the indirect systems built on it; an indirect
// system is reached through a direct one. Also the agent's alternate host name.
#pragma once

#include "rw/cstring.h"
#include "zgt/framework/serialized_object.h"

namespace zgt {

class CMConnectedCfgSys : public CMSerializedObject {
 public:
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
  // Names equal byte for byte (case-sensitive).
  int operator==(const CMConnectedCfgSys& other) const { return name_ == other.name_ ? 1 : 0; }

 private:
  RWCString name_;
  int versionNumber_;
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
  // Counts one connection on a non-null direct system until destroyed.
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
