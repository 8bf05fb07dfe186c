// The option and object-descriptor records passed with the middleware calls.
// Each object is its record: its address is what the middleware receives.
#pragma once

#include "vx/vxc.h"
#include "zvx/runtime/memory_manager.h"

namespace zvx {

extern const VXGMO& GMODefault;
extern const VXPMO& MPODefault;
extern const VXOD& VXODDefault;

class VXGetMessageOptions : public CMMemoryManager {
 public:
  VXGetMessageOptions(long options, long waitInterval);
  void SetOptions(long options) { gmo_.Options = static_cast<VXLONG>(options); }
  void AddOptions(long options) { gmo_.Options |= static_cast<VXLONG>(options); }
  void SetWaitInterval(long milliseconds) { gmo_.WaitInterval = static_cast<VXLONG>(milliseconds); }
  long GetWaitInterval() const { return gmo_.WaitInterval; }
  long GetOptions() const { return gmo_.Options; }
  VXGMO* operator&() { return &gmo_; }
  const VXGMO* operator&() const { return &gmo_; }

 private:
  VXGMO gmo_;
};

class VXPutMessageOptions : public CMMemoryManager {
 public:
  VXPutMessageOptions(long options, long context);
  void SetOptions(long options) { pmo_.Options = static_cast<VXLONG>(options); }
  long GetOptions() const { return pmo_.Options; }
  void SetContext(long objectHandle) { pmo_.Context = static_cast<VXLONG>(objectHandle); }
  VXPMO* operator&() { return &pmo_; }
  const VXPMO* operator&() const { return &pmo_; }

 private:
  VXPMO pmo_;
};

class VXObjectDescriptor : public CMMemoryManager {
 public:
  // objectName is required; the other names may be NULL (defaults kept).
  VXObjectDescriptor(long objectType, const char* objectName, const char* queueManagerName = nullptr,
                     const char* dynamicQueueName = nullptr, const char* alternateUserId = nullptr);
  // The object name up to its first blank or NUL, at most size - 1 characters, terminated.
  void ReturnQueueName(char* buffer, int size) const;
  // The first 12 characters, NUL-padded; NULL changes nothing.
  void SetAlternateUserId(const char* id);
  VXOD* getVXOD() { return &od_; }
  const VXOD* getVXOD() const { return &od_; }
  VXOD* operator&() { return &od_; }
  const VXOD* operator&() const { return &od_; }

 private:
  VXOD od_;
};

static_assert(sizeof(VXGetMessageOptions) == 100 && sizeof(VXPutMessageOptions) == 152 &&
              sizeof(VXObjectDescriptor) == 336);

}  // namespace zvx
