// An input queue with an optional copy queue: every message got from the input
// queue is put on the copy queue with all its context and the same MsgId and
// CorrelId. A message whose copy failed is held and handed out again, instead
// of a new one, until its copy succeeds.
#pragma once

#include <cstdint>

#include "zvx/runtime/vx_open_queue.h"

namespace zvx {

class VXCopyQueue : public VXOpenQueue {
 public:
  // copyName null or empty: no copy queue. Open failures stay registered.
  VXCopyQueue(VXInterface* connection, const char* inputName, const char* copyName, long openOptions,
              const char* modelQueue, const char* qmgrName, const char* alternateUserId);
  ~VXCopyQueue() override;

  // Retries the failed opens (input first); 0 when a failing reason is not in the list.
  int RetryOpen(long* reasons) override;
  // The next message, or the held one while its copy is pending; the outcome
  // is in the error state. True only when the message is handed out: got,
  // and copied when there is a copy queue, also when a stop came since. One
  // whose copy failed or was kept from being made by a stop is held.
  bool Get(VXGetMessageOptions& options, VXMessage& message) override;
  // 1 when the input queue or the copy queue is not open.
  int VXOpenError() override;
  // 1 while a failed copy is pending.
  int VXCopyError() const { return copyCompCode != 0 ? 1 : 0; }

  VXOpenQueue* CopyQueue() const { return copyQueue; }

 private:
  // Puts the message on the copy queue with the input queue's context; true
  // when it was put.
  bool putCopy(VXMessage& message);
  // Keeps the message (unless one is kept already) as the pending copy.
  void hold(VXMessage& message, long compCode, long reason);

  VXOpenQueue* copyQueue = nullptr;
  int32_t copyCompCode = 0;
  int32_t copyReason = 0;
  VXMessage* keptMessage = nullptr;
};

}  // namespace zvx
