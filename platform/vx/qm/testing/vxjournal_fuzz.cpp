// Fuzzing harness of what a queue manager replays at start besides its
// definitions file: the journal of definition changes, replayed over the file,
// and the file of a queue's persistent messages, read into the queue. Then the
// queue manager is made over them and compacts its definitions, as the
// queue-manager process does, and an application browses and gets the
// messages (converted or not) before the queue manager saves them again.
// Input: a choice byte (bit 0: get with conversion; bit 1: to big-endian
// integers; bits 2-3: the target character set; bits 4-5: the buffer's size),
// then two records (fuzz::InputReader): the journal, and the message file of the
// queue "FUZZ.Q", which the definitions file holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/testing/broken.h"
#include "fuzz/testing/input_reader.h"
#include "fuzz/testing/private_root.h"
#include "vx/names.h"
#include "vx/qm/command_text.h"
#include "vx/qm/journal.h"
#include "vx/qm/objects.h"
#include "vx/qm/testing/fuzz_queue_manager.h"

namespace {

constexpr const char* kQueue = "FUZZ.Q";
const VXLONG kCcsids[] = {VXCCSI_Q_MGR, 1208, 500, 37};
const VXLONG kBufferLengths[] = {0, 16, 4096, 1 << 20};

constexpr char kHarness[] = "vxjournal";

// The definitions file every input starts from: a new queue manager's, and the queue.
std::string definitionsFile() {
  vx::qm::QMgrAttributes qmgr;
  std::map<std::string, vx::qm::Queue> queues;
  vx::qm::testing::NewDefinitions(qmgr, queues);
  vx::qm::Queue queue;
  queue.name = kQueue;
  queue.maxDepth = 100000;
  queues[kQueue] = queue;
  return vx::qm::definitionsText(qmgr, queues, vx::qm::Definitions{});
}

// Browses every message, then gets them all, as an application would.
void readMessages(vx::qm::QueueManager& qm, uint8_t choice) {
  int32_t connection = 0;
  if (qm.connect({vx::qm::testing::kFuzzOwner, "vxjournal", 1, "server"}, connection).cc != VXCC_OK)
    fuzz::Broken(kHarness, "cannot connect");
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, kQueue);
  VXHOBJ handle = 0;
  if (qm.open(connection, od, VXOO_BROWSE | VXOO_INPUT_AS_Q_DEF, handle).cc == VXCC_OK) {
    const VXLONG bufferLength = kBufferLengths[(choice >> 4) & 3];
    auto getOne = [&](VXLONG options) {
      VXMD md = VXMD_DEFAULT;
      md.Version = VXMD_VERSION_2;
      md.Encoding = choice & 2 ? VXENC_NORMAL : VXENC_REVERSED;
      md.CodedCharSetId = kCcsids[(choice >> 2) & 3];
      VXGMO gmo = VXGMO_DEFAULT;
      gmo.Options = options | VXGMO_ACCEPT_TRUNCATED_MSG | (choice & 1 ? VXGMO_CONVERT : 0);
      std::vector<uint8_t> data;
      VXLONG length = 0;
      if (qm.get(connection, handle, md, gmo, bufferLength, data, length, nullptr).cc == VXCC_FAILED) return false;
      if (data.size() > static_cast<size_t>(bufferLength)) fuzz::Broken(kHarness, "a get returned more than its buffer holds");
      return true;
    };
    if (getOne(VXGMO_BROWSE_FIRST))
      while (getOne(VXGMO_BROWSE_NEXT)) {
      }
    while (getOne(VXGMO_NO_SYNCPOINT)) {
    }
    qm.close(connection, handle, VXCO_NONE);
  }
  qm.disconnect(connection, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vx::qm::testing::FuzzQMgrFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string definitions = definitionsFile();
  const vx::qm::testing::FuzzFiles& files = vx::qm::testing::FuzzQMgrFiles();
  fuzz::InputReader input(data, size);
  const uint8_t choice = input.byte();
  const std::vector<uint8_t> journal = input.record(), messages = input.record();
  // Files that cannot be written (a full disk) make no input: it is skipped.
  if (!fuzz::WriteFile(files.objectsFile, definitions.data(), definitions.size()) ||
      !fuzz::WriteFile(files.journalFile, journal.data(), journal.size()) ||
      !fuzz::WriteFile(files.messageDir + "/" + vx::toDirectoryForm(kQueue), messages.data(), messages.size())) {
    vx::qm::testing::ClearQMgrFiles();
    return 0;
  }
  vx::qm::QMgrAttributes qmgr;
  std::map<std::string, vx::qm::Queue> queues;
  vx::qm::Definitions loaded;
  std::string error;
  if (!vx::qm::loadDefinitions(files.objectsFile, qmgr, queues, error, &loaded))
    fuzz::Broken(kHarness, "the definitions file does not load: " + error);
  if (vx::qm::replayJournal(files.objectsFile, qmgr, queues, error, &loaded)) {
    auto qm = vx::qm::testing::StartQueueManager(std::move(qmgr), std::move(queues), std::move(loaded));
    qm->compactDefinitions();
    vx::qm::answerStatement(*qm, "DISPLAY QUEUE(FUZZ.Q) ALL", vx::qm::testing::kFuzzOwner);
    readMessages(*qm, choice);
    qm->save();
  }
  vx::qm::testing::ClearQMgrFiles();
  return 0;
}
