// The common base of the model's objects (queue manager, queues, channels,
// channel connections) and the sorted, owning list that holds one kind of them.
#pragma once

#include <cstdint>

#include "rw/tpsrtvec.h"
#include "zvx/model/sample.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class PCFMessage;
class VXManagerResource;
class MonitoredResourceQueue;

class MonitoredResource : public CMMemoryManager {
 public:
  explicit MonitoredResource(VXManagerResource* owner);
  virtual ~MonitoredResource();
  MonitoredResource(const MonitoredResource&) = delete;
  MonitoredResource& operator=(const MonitoredResource&) = delete;

  // Key, plus subtype when this (left) resource's subtype is not 0.
  virtual bool operator==(const MonitoredResource& other) const;
  virtual bool operator<(const MonitoredResource& other) const;
  virtual long ResourceSubtype() const { return 0; }
  virtual long ResourceDeftype() const { return 0; }
  // The resource's key.
  virtual const char* ResourceName() const = 0;
  virtual MonitoredResourceQueue* GetResourceQueue() { return nullptr; }
  virtual void ApplyStatusSample(Sample&) {}
  // Appends the parameters that identify the resource.
  virtual void InsertResourceId(PCFMessage& message) const = 0;
  // The command code that reports the resource's deletion.
  virtual long DeleteResourceCommand() const = 0;
  virtual void TestStatusDelete() {}

  // The sample's message becomes the last sample; stamped with the owner's
  // cycle counter. The given sample is left without a message.
  void ApplySample(Sample& sample);
  Sample* getLastSample() { return &lastSample_; }
  const Sample* getLastSample() const { return &lastSample_; }
  int32_t CycleStamp() const { return cycleStamp_; }
  VXManagerResource* Owner() const { return owner_; }

 protected:
  // For the queue-manager resource, which is its own owner.
  void setOwner(VXManagerResource* owner) { owner_ = owner; }

 private:
  Sample lastSample_;
  int32_t cycleStamp_ = 0;
  VXManagerResource* owner_;
};

// Resources of one kind in the order of MonitoredResource::operator<; owns them.
class MonitoredResourceQueue : public CMMemoryManager, public RWTPtrSortedVector<MonitoredResource> {
 public:
  MonitoredResourceQueue() = default;
  ~MonitoredResourceQueue();

  // The first resource in list order whose key begins with the first len
  // characters of name (len 0, or a key shorter than len: the whole key equals
  // name) and, when subtype is not 0, whose subtype equals it; NULL when none.
  MonitoredResource* Find(const char* name, int len, int subtype) const;
};

}  // namespace zvx
