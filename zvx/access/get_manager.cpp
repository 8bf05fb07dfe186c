/*
 * Keeps one process-wide pair of queue-manager records, a working one that replies are parsed into
 * and a snapshot that copies are made from. A request tries the resource lock, and only when it is
 * granted parses the last reply and publishes. In both cases the copy then comes from the
 * snapshot, so a busy lock costs freshness, not time.
 */
#include "zvx/access/get_manager.h"

#include <mutex>

#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

namespace {

struct PublishedSummary {
  ZVX_GetManager_Data working;
  std::mutex snapshotLock;
  ZVX_GetManager_Data snapshot;
};

PublishedSummary& published() {
  static PublishedSummary summary;
  return summary;
}

// Parses the queue manager's last reply into the working summary; the caller
// holds the resource lock.
void refreshFromLastReply(AGFVXManagerResource& manager, int force) {
  PCFMessage* reply = manager.getLastSample()->GetPCFRef();
  if (reply == nullptr || reply->NumberParameters() == 0) return;
  ZVX_GetManager_Data& working = published().working;
  // A cmdlevel of 0 marks a summary that no reply has filled yet, so the first reply is parsed
  // even without force.
  if (force != 0 || working.cmdlevel == 0) working.Parse_Mgr_Data(reply);
  // A leading blank means that the version is not set; once it is, later replies leave it alone.
  if (working.version[0] == ' ') working.setVXVersion(reply, manager.VXVersion, sizeof manager.VXVersion);
}

}  // namespace

ZVX_GetManager_Data& ZVX_ManagerSummary() { return published().working; }

void ZVX_PublishManager() {
  PublishedSummary& summary = published();
  // Held just for one assignment, and taken after the resource lock, so the order of the two locks
  // stays the same.
  std::lock_guard<std::mutex> hold(summary.snapshotLock);
  summary.snapshot = summary.working;
}

void ZVX_GetManager(const char*, ZVX_GetManager_Data** data, int force) {
  *data = nullptr;
  AGFVXManagerResource* manager = pAGFVXManagerResource;
  if (manager != nullptr && manager->ResourceLock.get(LockExclusive, NoWait) == LockGranted) {
    refreshFromLastReply(*manager, force);
    ZVX_PublishManager();
    manager->ResourceLock.release(LockExclusive);
  }
  auto* copy = new ZVX_GetManager_Data();
  if (copy == nullptr) {
    MAGFExceptionHandler::Get()->TerminateOnNew("ZVX_GetManager_Data");
    return;
  }
  {
    PublishedSummary& summary = published();
    std::lock_guard<std::mutex> hold(summary.snapshotLock);
    *copy = summary.snapshot;
  }
  copy->next = nullptr;
  *data = copy;
}

}  // namespace zvx
