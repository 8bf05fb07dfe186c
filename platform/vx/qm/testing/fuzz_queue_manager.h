// What the fuzzing harnesses of the queue manager share: a folder of the
// private root that stands for a queue manager's directory (its definitions
// file, journal and message folder), a fresh in-memory queue manager for each
// input, and the folder emptied after it, so that every input starts as the
// first did and nothing is left behind.
#pragma once

#include <memory>
#include <string>

#include "vx/qm/queue_manager.h"

namespace vx::qm::testing {

// The character sets a command harness gives the messages it puts: eight, so
// that three bits of the input choose one.
inline constexpr VXLONG kFuzzCharacterSets[] = {VXCCSI_Q_MGR, 819, 1208, 500, 37, 850, 1051, 5};

// The user the queue managers belong to: requests in its name hold every right.
inline constexpr const char* kFuzzOwner = "fuzzowner";
// A user that holds no right (no records name it).
inline constexpr const char* kFuzzStranger = "fuzzstranger";

// The queue manager's files under the private root (made on the first call, from
// LLVMFuzzerInitialize).
struct FuzzFiles {
  std::string dir;          // the queue manager's directory
  std::string objectsFile;  // its definitions file
  std::string journalFile;  // the journal of changes beside it
  std::string messageDir;   // its persistent messages, one file per queue
};
const FuzzFiles& FuzzQMgrFiles();

// The definitions of a new queue manager "QMF" owned by kFuzzOwner: its default objects.
void NewDefinitions(QMgrAttributes& qmgr, std::map<std::string, Queue>& queues);
// A queue manager over the definitions, on the files above, as the queue-manager
// process makes it at start.
std::unique_ptr<QueueManager> StartQueueManager(QMgrAttributes qmgr, std::map<std::string, Queue> queues,
                                                Definitions definitions = Definitions{});
// A new queue manager with its default objects.
std::unique_ptr<QueueManager> FreshQueueManager();

// Removes everything an input left in the queue manager's directory.
void ClearQMgrFiles();

}  // namespace vx::qm::testing
