#include "zvx/streams/copy_queue.h"

#include <cstring>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/vx_message.h"
#include "zvx/runtime/vx_options.h"

namespace zvx {

namespace {

constexpr long kOpenOutputPassAllContext = VXOO_OUTPUT | VXOO_PASS_ALL_CONTEXT;  // 528

MAGFExceptionHandler& errors() { return *MAGFExceptionHandler::Get(); }

bool failedMiddlewareCall(int type) { return type == ExpQueue || type == ExpVX || type == ExpShutdown; }

// The held message's data, data length and descriptor into the caller's message.
void copyInto(const VXMessage& from, VXMessage& to) {
  if (to.Size() < from.DataLength() && to.ReAllocate(from.DataLength()) == nullptr) return;
  std::memcpy(to.Address(), from.Address(), static_cast<size_t>(from.DataLength()));
  to.SetDataLength(from.DataLength());
  to.CopyDescriptor(from);
}

}  // namespace

VXCopyQueue::VXCopyQueue(VXInterface* connection, const char* inputName, const char* copyName, long openOptions,
                         const char* modelQueue, const char* qmgrName, const char* alternateUserId)
    : VXOpenQueue(connection, inputName, openOptions, modelQueue, qmgrName, alternateUserId) {
  if (copyName == nullptr || copyName[0] == '\0') return;
  // An input queue that failed to open keeps its error registered for the caller;
  // the copy queue is opened all the same, so that its state is known.
  copyQueue = new VXOpenQueue(connection, copyName, kOpenOutputPassAllContext, modelQueue, qmgrName,
                              alternateUserId);
  if (copyQueue == nullptr) errors().TerminateOnNew("VXCopyQueue");
}

VXCopyQueue::~VXCopyQueue() {
  if (copyQueue != nullptr) {
    if (keptMessage != nullptr) {
      putCopy(*keptMessage);
      const int type = errors().GetExpType();
      if (type == ExpQueue || type == ExpVX) errors().HandleAndRemove(0);
    }
    delete keptMessage;
    keptMessage = nullptr;
    delete copyQueue;
    copyQueue = nullptr;
  }
}

int VXCopyQueue::VXOpenError() {
  if (VXOpenQueue::VXOpenError()) return 1;
  return copyQueue != nullptr && copyQueue->VXOpenError() ? 1 : 0;
}

int VXCopyQueue::RetryOpen(long* reasons) {
  int result = 1;
  if (VXOpenQueue::VXOpenError()) result = VXOpenQueue::RetryOpen(reasons);
  if (copyQueue != nullptr && result != 0 && copyQueue->VXOpenError()) result = copyQueue->RetryOpen(reasons);
  return result;
}

bool VXCopyQueue::putCopy(VXMessage& message) {
  // Only a destructive get with saved context has a context to pass: a browsed
  // message's copy gets the default context (and keeps its identifiers).
  const bool contextSaved = (VXOpenOptions() & VXOO_SAVE_ALL_CONTEXT) != 0;
  VXPutMessageOptions options(contextSaved ? VXPMO_PASS_ALL_CONTEXT : VXPMO_NONE, contextSaved ? VXObjectHandle() : 0);
  return copyQueue->Put(message, options, message.MsgId(), message.CorrelId(), nullptr);
}

void VXCopyQueue::hold(VXMessage& message, long compCode, long reason) {
  copyCompCode = static_cast<int32_t>(compCode);
  copyReason = static_cast<int32_t>(reason);
  // A pending copy needs a non-zero code even if the error carries none.
  if (copyCompCode == 0) copyCompCode = VXCC_FAILED;
  if (keptMessage == nullptr) {
    keptMessage = new VXMessage(message);
    if (keptMessage == nullptr) errors().TerminateOnNew("VXMessage");
  }
}

bool VXCopyQueue::Get(VXGetMessageOptions& options, VXMessage& message) {
  if (VXOpenError()) {
    RetryOpen(nullptr);
    if (VXOpenError()) return false;
  }
  if (copyCompCode == 0) {
    if (!VXOpenQueue::Get(options, message)) return false;
  } else {
    copyInto(*keptMessage, message);
  }
  if (copyQueue == nullptr) return true;

  // A stop that came while the message was got (its error registered, or the
  // put skipped) leaves the copy to do: the message is held, not handed out.
  const bool copied = errors().IsOK() && putCopy(message);
  const int type = errors().GetExpType();
  if (copied && type == ExpNone) {
    copyCompCode = 0;
    delete keptMessage;
    keptMessage = nullptr;
    return true;
  }
  if (failedMiddlewareCall(type)) {
    MAGFException* error = errors().GetCurExp();
    hold(message, error->GetCC(), error->GetRC());
    errors().HandleAndKeep(0);
  } else if (!copied) {
    hold(message, VXCC_FAILED, VXRC_Q_MGR_QUIESCING);
  }
  return false;
}

}  // namespace zvx
