// Fuzzing harness of the definitions file as the queue manager reads it at
// start: the file loaded, the queue manager made over what it holds (its
// persistent messages looked for) and the file written whole again, as the
// queue-manager process does; then every kind of object displayed, as text
// and as programmable-format replies. What was loaded must survive the
// rewrite: reading the rewritten file gives the same definitions.
// Input: the definitions file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/testing/broken.h"
#include "fuzz/testing/private_root.h"
#include "vx/names.h"
#include "vx/qm/command_server.h"
#include "vx/qm/command_text.h"
#include "vx/qm/journal.h"
#include "vx/qm/objects.h"
#include "vx/qm/script.h"
#include "vx/qm/testing/fuzz_queue_manager.h"

namespace {

const char* const kDisplays[] = {
    "DISPLAY QMGR ALL",           "DISPLAY QUEUE(*) ALL",    "DISPLAY CHANNEL(*) ALL", "DISPLAY CHSTATUS(*) ALL",
    "DISPLAY NAMELIST(*) ALL",    "DISPLAY PROCESS(*) ALL",  "DISPLAY LISTENER(*) ALL", "DISPLAY SERVICE(*) ALL",
    "DISPLAY AUTHINFO(*) ALL",
};

constexpr char kHarness[] = "vxdefinitions";

// The definitions as the queue-manager process reads them at start.
bool load(const std::string& file, vx::qm::QMgrAttributes& qmgr, std::map<std::string, vx::qm::Queue>& queues,
          vx::qm::Definitions& definitions) {
  std::string error;
  return vx::qm::loadDefinitions(file, qmgr, queues, error, &definitions) &&
         vx::qm::replayJournal(file, qmgr, queues, error, &definitions);
}

void display(vx::qm::QueueManager& qm) {
  vx::qm::CommandServer server(qm);
  VXMD md = VXMD_DEFAULT;
  md.Version = VXMD_VERSION_2;
  md.Encoding = VXENC_NATIVE;
  std::memcpy(md.Format, VXFMT_ADMIN, 8);
  vx::setField(md.UserIdentifier, vx::qm::testing::kFuzzOwner);
  for (const char* text : kDisplays) {
    vx::qm::answerStatement(qm, text, vx::qm::testing::kFuzzOwner);
    vx::qm::Statement statement;
    std::string error;
    if (!vx::qm::parseStatement(text, statement, error)) fuzz::Broken(kHarness, std::string("cannot parse ") + text + ": " + error);
    server.answer(md, vx::pcf::build(statement.command, false));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vx::qm::testing::FuzzQMgrFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const vx::qm::testing::FuzzFiles& files = vx::qm::testing::FuzzQMgrFiles();
  vx::qm::QMgrAttributes qmgr;
  std::map<std::string, vx::qm::Queue> queues;
  vx::qm::Definitions definitions;
  if (fuzz::WriteFile(files.objectsFile, data, size) && load(files.objectsFile, qmgr, queues, definitions)) {
    const std::string loaded = vx::qm::definitionsText(qmgr, queues, definitions);
    auto qm = vx::qm::testing::StartQueueManager(std::move(qmgr), std::move(queues), std::move(definitions));
    // A rewrite that the disk refuses (full) leaves the file as it was: nothing to compare.
    if (qm->compactDefinitions()) {
      vx::qm::QMgrAttributes again;
      std::map<std::string, vx::qm::Queue> queuesAgain;
      vx::qm::Definitions definitionsAgain;
      if (!load(files.objectsFile, again, queuesAgain, definitionsAgain)) fuzz::Broken(kHarness, "the rewritten definitions do not load");
      if (vx::qm::definitionsText(again, queuesAgain, definitionsAgain) != loaded)
        fuzz::Broken(kHarness, "the rewritten definitions differ from those loaded");
    }
    display(*qm);
  }
  vx::qm::testing::ClearQMgrFiles();
  return 0;
}
