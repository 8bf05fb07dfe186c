/*
 * Gives fuzzing harnesses a queue manager on a fixed set of paths that each input reuses. The
 * paths are worked out and the folders made once; each start builds a new object over them, and
 * clearing empties them again. The queue manager should be destroyed before the clearing, as its
 * files lie in these folders.
 */
#include "vx/qm/testing/fuzz_queue_manager.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "fuzz/testing/private_root.h"

namespace vx::qm::testing {

const FuzzFiles& FuzzQMgrFiles() {
  // The static initialiser runs once per process. It aborts if the folders cannot be made.
  static const FuzzFiles files = [] {
    FuzzFiles f;
    f.dir = fuzz::PrivateRoot() + "/var/vxm/qmgrs/QMF";
    f.objectsFile = f.dir + "/objects.ini";
    f.journalFile = DefinitionsJournal::pathFor(f.objectsFile);
    f.messageDir = f.dir + "/queues";
    std::error_code error;
    std::filesystem::create_directories(f.messageDir, error);
    if (error) {
      std::fprintf(stderr, "fuzz: cannot make %s: %s\n", f.messageDir.c_str(), error.message().c_str());
      std::abort();
    }
    return f;
  }();
  return files;
}

void NewDefinitions(QMgrAttributes& qmgr, std::map<std::string, Queue>& queues) {
  qmgr = QMgrAttributes{};
  qmgr.name = "QMF";
  qmgr.owner = kFuzzOwner;
  qmgr.creationDate = "2026-12-17";
  qmgr.creationTime = "20.00.00";
  // Entries from an earlier use are dropped first. The attributes are set before the default
  // objects are added, because that call may extend them.
  queues.clear();
  addDefaultObjects(qmgr, queues);
}

std::unique_ptr<QueueManager> StartQueueManager(QMgrAttributes qmgr, std::map<std::string, Queue> queues,
                                                Definitions definitions) {
  const FuzzFiles& files = FuzzQMgrFiles();
  return std::make_unique<QueueManager>(std::move(qmgr), std::move(queues), files.objectsFile, files.messageDir,
                                        std::move(definitions));
}

std::unique_ptr<QueueManager> FreshQueueManager() {
  QMgrAttributes qmgr;
  std::map<std::string, Queue> queues;
  NewDefinitions(qmgr, queues);
  return StartQueueManager(std::move(qmgr), std::move(queues));
}

void ClearQMgrFiles() {
  const FuzzFiles& files = FuzzQMgrFiles();
  std::error_code error;
  // The message folder itself is spared and only its contents are removed below, since it is not
  // made again for the next input.
  for (const auto& entry : std::filesystem::directory_iterator(files.dir, error))
    if (entry.path() != files.messageDir) std::filesystem::remove_all(entry.path(), error);
  for (const auto& entry : std::filesystem::directory_iterator(files.messageDir, error))
    std::filesystem::remove_all(entry.path(), error);
}

}  // namespace vx::qm::testing
