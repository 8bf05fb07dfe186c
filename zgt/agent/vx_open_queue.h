// VXOpenQueue: one queue opened through a VXInterface (possibly through a
// model queue, possibly for an alternate user). While open it is in its
// interface's open-queue list, which deletes it when the interface ends.
#pragma once

#include <cstdint>

#include "vx/vxc.h"
#include "zgt/framework/collectable.h"

namespace zgt {

class VXInterface;
class VXMessage;
class VXGetMessageOptions;
class VXPutMessageOptions;
class VXObjectDescriptor;
class VXException;

inline constexpr RWClassID VXOpenQueueID = 100;

class VXOpenQueue : public CMCollectable {
 public:
  VXOpenQueue() = default;
  // A copy would close the same handle again: queues are not copied.
  VXOpenQueue(const VXOpenQueue&) = delete;
  VXOpenQueue& operator=(const VXOpenQueue&) = delete;
  // Deletes the descriptor and closes the queue when it is open.
  ~VXOpenQueue() override;

  RWClassID isA() const override { return VXOpenQueueID; }
  static RWClassID classIsA() { return VXOpenQueueID; }
  // Same connection, and the same nonzero handle, or (this one not open) the same name.
  bool operator==(const VXOpenQueue& other) const;
  bool isEqual(const RWCollectable* other) const override;

  // Opens the queue (through the model queue when one is given; the created
  // queue's name becomes this queue's name). Returns the reason of the open.
  int32_t VXOpenQ(VXInterface* connection, const char* queueName, VXLONG openOptions,
                  const char* modelQueueName = nullptr, const char* qmgrName = nullptr,
                  const char* alternateUserId = nullptr);
  // Reopens the queue for another alternate user; 0 when the id is the one in use.
  int32_t UseAlternateUserId(const char* userId);

  // The interface's results; nothing (0) when the queue has no connection.
  int32_t Get(VXGetMessageOptions& options, VXMessage& message);
  int32_t GetAny(VXGetMessageOptions& options, VXMessage& message);
  // Ids of 24 bytes each; a null id is cleared in the descriptor.
  int32_t GetSpecific(VXGetMessageOptions& options, VXMessage& message, const VXBYTE* msgId,
                      const VXBYTE* correlId);
  int32_t Put(VXMessage& message, VXPutMessageOptions& options, const VXBYTE* msgId, const VXBYTE* correlId);
  void inquire(VXLONG selectorCount, const VXLONG* selectors, VXLONG intAttrCount, VXLONG* intAttrs,
               VXLONG charAttrLength, char* charAttrs, VXException*& exception);

  VXOD* GetOpenDescriptor() const;
  VXObjectDescriptor* GetOpenDescriptorInstance() const { return descriptor_; }
  VXLONG GetOpenOptions() const { return openOptions_; }
  VXInterface* Connection() const { return connection_; }
  const char* QueueManagerName() const { return qmgrName_; }
  const char* AlternateUserId() const { return alternateUserId_; }
  VXLONG CompletionCode() const { return completionCode_; }
  VXLONG ReasonCode() const { return reasonCode_; }
  explicit operator long() const { return handle_; }
  explicit operator const char*() const { return queueName_; }

 private:
  friend class VXInterface;

  VXObjectDescriptor* descriptor_ = nullptr;
  VXLONG openOptions_ = 0;
  VXInterface* connection_ = nullptr;
  char queueName_[VX_Q_NAME_LENGTH + 1] = {};
  char qmgrName_[VX_Q_MGR_NAME_LENGTH + 1] = {};
  VXHOBJ handle_ = 0;
  VXLONG completionCode_ = 0;
  VXLONG reasonCode_ = 0;
  char alternateUserId_[16] = {};
};

}  // namespace zgt
