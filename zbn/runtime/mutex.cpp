/*
 * Wraps a framework lock and traces the calls around it. The initialisation result decides
 * everything later: if it is not 0, get returns without holding a lock, and release and the
 * destructor leave the lock untouched.
 */
#include "zbn/runtime/mutex.h"

#include "agf/ras1.h"

namespace zbn {

namespace {
RAS1_EPB kTrace = RAS1_POINT("zbnamutx", "ZBN_Mutex");

void flowLine(const char* text) {
  if (RAS1_Sync(&kTrace) & RAS1_FLOW) RAS1_Printf(&kTrace, __LINE__, "%s", text);
}
}  // namespace

ZBN_Mutex::ZBN_Mutex() {
  flowLine("BSS1_InitializeLock() Call\n");
  status_ = BSS1_InitializeLock(&lock_);
  flowLine("BSS1_InitializeLock() Return\n");
}

ZBN_Mutex::~ZBN_Mutex() {
  if (status_ == 0) BSS1_DestroyLock(&lock_);
}

void ZBN_Mutex::get() {
  if (status_ != 0) return;
  flowLine("BSS1_GetLock() Call\n");
  BSS1_GetLock(&lock_);
  flowLine("BSS1_GetLock() Return\n");
}

void ZBN_Mutex::release() {
  if (status_ != 0) return;
  flowLine("BSS1_ReleaseLock() Call\n");
  BSS1_ReleaseLock(&lock_);
  flowLine("BSS1_ReleaseLock() Return\n");
}

}  // namespace zbn
