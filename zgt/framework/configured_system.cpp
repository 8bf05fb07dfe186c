/*
 * Gives configured systems their name, equality and lifetime, and reads the host's node name.
 * Names lose trailing blanks on construction, so every later comparison is a plain string compare.
 * An indirect system ties itself to its direct system twice, by a reference that keeps the object
 * alive and by a connect count, and its destructor gives both back.
 */
#include "zgt/framework/configured_system.h"

#include <sys/utsname.h>

#include <cstring>

#include "zgt/framework/function_trace.h"

namespace zgt {

namespace {
constexpr const char* kUnit = "ZDWCAGCS";
constexpr int kAltHostNameSize = 65;
}  // namespace

CMConnectedCfgSys::CMConnectedCfgSys(const RWCString& name, int versionNumber)
    : name_(systemName(name)), versionNumber_(versionNumber) {}

RWCString CMConnectedCfgSys::systemName(const RWCString& name) { return name.strip(RWCString::trailing, ' '); }

// The atomic decrement yields the new value, so just one of several releasing threads sees 0 and
// deletes. Null is accepted, which lets an empty CMConnectedCfgSysUse go out of scope.
void CMConnectedCfgSys::releaseReference(CMConnectedCfgSys* system) {
  if (system != nullptr && --system->references_ == 0) delete system;
}

// The reference count is not copied: a copy starts with its own single reference.
CMConnectedCfgSys::CMConnectedCfgSys(const CMConnectedCfgSys& other)
    : CMSerializedObject(other), name_(other.name_), versionNumber_(other.versionNumber_) {}

CMConnectedCfgSys& CMConnectedCfgSys::operator=(const CMConnectedCfgSys& other) {
  name_ = other.name_;
  versionNumber_ = other.versionNumber_;
  return *this;
}

bool CMConnectedCfgSys::isEqual(const RWCollectable* other) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMConnectedCfgSys::isEqual", ZDW_TRACE_MINOR);
  // The class ID is checked before the cast, because the argument may be any collectable.
  return other != nullptr && other->isA() == CMConnectedCfgSysID &&
         *this == *static_cast<const CMConnectedCfgSys*>(other);
}

CMDirectConnectedCfgSys::CMDirectConnectedCfgSys(const CMDirectConnectedCfgSys& other)
    : CMConnectedCfgSys(other), connectCount_(other.connectCount_.load()) {}

CMDirectConnectedCfgSys& CMDirectConnectedCfgSys::operator=(const CMDirectConnectedCfgSys& other) {
  CMConnectedCfgSys::operator=(other);
  connectCount_ = other.connectCount_.load();
  return *this;
}

void CMDirectConnectedCfgSys::incrConnectCount() {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedCfgSys::incrConnectCount", ZDW_TRACE_MINOR);
  CMSerializedObjectHold hold(*this, LockExclusive);
  ++connectCount_;
}

void CMDirectConnectedCfgSys::decrConnectCount() {
  ZGT_TRACE_FUNCTION(kUnit, "CMDirectConnectedCfgSys::decrConnectCount", ZDW_TRACE_MINOR);
  CMSerializedObjectHold hold(*this, LockExclusive);
  --connectCount_;
}

CMIndirectConnectedCfgSys::CMIndirectConnectedCfgSys(const RWCString& name, int versionNumber,
                                                     CMDirectConnectedCfgSys* direct)
    : CMConnectedCfgSys(name, versionNumber), direct_(direct) {
  // Without a direct system there is nothing to hold, and the destructor skips the same case.
  if (direct_ == nullptr) return;
  direct_->addReference();
  direct_->incrConnectCount();
}

CMIndirectConnectedCfgSys::CMIndirectConnectedCfgSys(const CMIndirectConnectedCfgSys& other)
    : CMConnectedCfgSys(other), direct_(other.direct_) {
  if (direct_ == nullptr) return;
  direct_->addReference();
  direct_->incrConnectCount();
}

CMIndirectConnectedCfgSys::~CMIndirectConnectedCfgSys() {
  if (direct_ == nullptr) return;
  // The count goes down first, since releasing the reference may delete the direct system.
  direct_->decrConnectCount();
  releaseReference(direct_);
}

int CMIndirectConnectedCfgSys::isConnectedTo(const CMConnectedCfgSys& other) const {
  return direct_ != nullptr && *direct_ == other ? 1 : 0;
}

void getAltHostName(char* buffer) {
  struct utsname names {};
  if (uname(&names) == 0) {
    std::strncpy(buffer, names.nodename, kAltHostNameSize);
  } else {
    std::strcpy(buffer, "$UNKNOWN$");
  }
  // strncpy writes no terminator when the node name fills all 65 bytes.
  buffer[kAltHostNameSize - 1] = '\0';
}

void getAltSystemName(char* buffer, int size) {
  if (buffer == nullptr || size < 1) return;
  char name[kAltHostNameSize];
  getAltHostName(name);
  int i = 0;
  // One byte stays free for the terminator: with size 5, "myhost" becomes "myho".
  while (i < size - 1 && i < kAltHostNameSize && name[i] != '\0') {
    buffer[i] = name[i];
    ++i;
  }
  buffer[i] = '\0';
}

// Length of the uncut name without its terminator, so a buffer for the whole name needs one byte
// more.
int getAltSystemNameLength() {
  char name[kAltHostNameSize];
  getAltHostName(name);
  return static_cast<int>(std::strlen(name));
}

}  // namespace zgt
