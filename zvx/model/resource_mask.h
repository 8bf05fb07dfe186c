// Name masks that select the queues and channels the agent inquires and keeps.
// A mask name may end in (or hold) the generic character "*".
#pragma once

#include <cstdint>

#include "rw/tpsrtvec.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

class MonitoredResource;
class MonitoredResourceQueue;
class ResourceMaskQueue;
class SystemCommand;
class VXManagerResource;

class ResourceMask : public CMMemoryManager {
 public:
  ResourceMask() = default;
  virtual ~ResourceMask() = default;
  ResourceMask(const ResourceMask&) = delete;
  ResourceMask& operator=(const ResourceMask&) = delete;

  // Submits this mask's display commands and drains their replies, unless superseded.
  virtual void Collect(MonitoredResourceQueue& resources, VXManagerResource* owner) = 0;
  // By the names' bytes (strcmp).
  virtual bool operator==(const ResourceMask& other) const;
  virtual bool operator<(const ResourceMask& other) const;
  virtual const char* GetMaskName() const = 0;
  // Whether the mask admits the resource.
  virtual int TestApply(const MonitoredResource& resource) const = 0;

  // 1 when the name (which may carry trailing blanks) matches the mask.
  int TestApply(const char* name) const;
  // 1 when a mask of that name covers this one.
  int TestSuperceded(const char* otherName) const;
  int TestSuperceded(ResourceMask& other) const;
  // 1, and this mask marked superseded, when another mask of the list covers it.
  int TestSuperceded(ResourceMaskQueue& masks);

  int32_t NameLength() const { return nameLength_; }
  int32_t IsGeneric() const { return generic_; }
  int32_t IsSuperceded() const { return superceded_; }
  int32_t AdmitsPredefined() const { return predefined_; }
  int32_t AdmitsPermanentDynamic() const { return permanentDynamic_; }
  int32_t AdmitsTemporaryDynamic() const { return temporaryDynamic_; }

 protected:
  // Length and generic flag of the name the subclass stores.
  void describeName(const char* name);
  void setDefinitionTypes(int predefined, int permanentDynamic, int temporaryDynamic);
  // The owner's command server takes the command; one it refuses is deleted here.
  static void SubmitAndDrain(VXManagerResource* owner, SystemCommand* command);

 private:
  int32_t nameLength_ = 0;
  int32_t generic_ = 0;
  int32_t superceded_ = 0;
  int32_t predefined_ = 0;
  int32_t permanentDynamic_ = 0;
  int32_t temporaryDynamic_ = 0;
};

class QueueMask : public ResourceMask {
 public:
  QueueMask(const char* name, int predefined, int permanentDynamic, int temporaryDynamic, int statistics);

  // Inquires the matching queues, then resets their statistics when requested.
  void Collect(MonitoredResourceQueue& resources, VXManagerResource* owner) override;
  const char* GetMaskName() const override { return name_; }
  // Name match, then local queues by definition type; other queue types only
  // when all three definition types are admitted.
  int TestApply(const MonitoredResource& resource) const override;
  using ResourceMask::TestApply;
  int StatisticsRequested() const { return statistics_; }

 private:
  char name_[49] = {};
  int32_t statistics_;
};

class ChannelMask : public ResourceMask {
 public:
  explicit ChannelMask(const char* name);

  // Inquires definitions, then cluster queue managers (function level bit 0),
  // then channel status.
  void Collect(MonitoredResourceQueue& resources, VXManagerResource* owner) override;
  const char* GetMaskName() const override { return name_; }
  int TestApply(const MonitoredResource& resource) const override;
  using ResourceMask::TestApply;

 private:
  char name_[21] = {};
};

// Masks in ascending name order (equal names in insertion order); owns them.
class ResourceMaskQueue : public CMMemoryManager, public RWTPtrSortedVector<ResourceMask> {
 public:
  ResourceMaskQueue() = default;
  ~ResourceMaskQueue();

  // Marks every mask that another mask of the list covers.
  void TestSuperceded();
  // Lets every mask collect, in list order.
  void Collect(MonitoredResourceQueue& resources, VXManagerResource* owner);
};

}  // namespace zvx
