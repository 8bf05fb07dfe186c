// VXObjectDescriptor: one middleware object descriptor, built from the
// published default with the object's type and names.
#pragma once

#include "vx/vxc.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

class VXObjectDescriptor : public CMMemoryManager {
 public:
  // Names are blank-padded to their fields and cut to them; the queue-manager
  // name, dynamic name and alternate user id are set only when given.
  VXObjectDescriptor(VXLONG objectType, const char* objectName, const char* qmgrName = nullptr,
                     const char* dynamicName = nullptr, const char* alternateUserId = nullptr);
  VXObjectDescriptor(const VXObjectDescriptor& other) : CMMemoryManager(other), od_(other.od_) {}
  VXObjectDescriptor& operator=(const VXObjectDescriptor&) = delete;
  ~VXObjectDescriptor() override = default;

  // The opened queue's name into buffer (at most size - 1 characters and a
  // NUL; nothing when size < 1): the dynamic name, or the object name when the
  // dynamic name is empty or a pattern with '*' (the queue manager then puts
  // the created name there).
  char* ReturnQueueName(char* buffer, int size) const;

  VXOD* getObjectDescriptor() { return &od_; }
  const VXOD* getObjectDescriptor() const { return &od_; }
  VXOD* operator&() { return &od_; }

 private:
  VXOD od_;
};

}  // namespace zgt
