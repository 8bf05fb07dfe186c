// CMSerializedObject: a collectable with a shared/exclusive lock of its own;
// the base of the agent's requests and configured systems.
#pragma once

#include "zgt/framework/collectable.h"
#include "zgt/framework/lock.h"

namespace zgt {

class CMSerializedObject : public CMCollectable {
 public:
  CMSerializedObject() = default;
  // A copy has a lock of its own.
  CMSerializedObject(const CMSerializedObject& other) : CMCollectable(other) {}
  CMSerializedObject& operator=(const CMSerializedObject&) { return *this; }
  ~CMSerializedObject() override = default;

  RWClassID isA() const override { return CMSerializedObjectID; }

  // Takes or gives back the object's lock (0 shared, 1 exclusive; wait 0 blocks).
  void lock(_LockRequestType type, _WaitRequestType wait);
  void release(_LockRequestType type);
  // A dump view: how many threads wait for the lock.
  size_t lockWaiters() const { return lock_.waiters(); }

 private:
  CMLock lock_;
};

// Holds an object's lock for a scope.
using CMSerializedObjectHold = CMLockHold<CMSerializedObject>;

}  // namespace zgt
