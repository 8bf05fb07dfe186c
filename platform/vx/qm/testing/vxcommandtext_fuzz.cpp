// Fuzzing harness of the command language as the queue manager reads it: a
// statement arriving on the text command queue, answered by the command server
// (converted from the request's character set, run, answered in reply sets),
// or a script as runvxsc reads it from its input, each statement run as the
// queue manager runs the statements of a script run, the changes made durable
// at its end. A fresh queue manager for each input.
// Input: a choice byte (bit 0: a script; bits 1-3: the request's character
// set; bit 4: a message that is not text; bit 5: a user without rights;
// bits 6-7: the reply set size), then the message or the script.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "fuzz/testing/broken.h"
#include "fuzz/testing/input_reader.h"
#include "vx/names.h"
#include "vx/qm/command_server.h"
#include "vx/qm/command_text.h"
#include "vx/qm/script.h"
#include "vx/qm/testing/fuzz_queue_manager.h"
#include "vx/tools/script_input.h"
#include "vx/wire.h"

namespace {

constexpr char kHarness[] = "vxcommandtext";

void answerMessage(vx::qm::QueueManager& qm, uint8_t choice, const std::vector<uint8_t>& data) {
  vx::qm::CommandServer server(qm);
  vx::qm::CommandServerSwitches switches;
  switches.textSetSize = choice >> 6 == 0 ? 0 : 1 + (choice >> 6);
  server.setSwitches(switches);
  VXMD md = VXMD_DEFAULT;
  md.Version = VXMD_VERSION_2;
  md.CodedCharSetId = vx::qm::testing::kFuzzCharacterSets[(choice >> 1) & 7];
  std::memcpy(md.Format, choice & 0x10 ? VXFMT_ADMIN : VXFMT_STRING, 8);
  vx::setField(md.UserIdentifier, choice & 0x20 ? vx::qm::testing::kFuzzStranger : vx::qm::testing::kFuzzOwner);
  const auto replies = server.answerText(md, data, static_cast<VXLONG>(data.size()));
  // Every statement is answered, beginning with the header of its first reply set.
  if (replies.empty()) fuzz::Broken(kHarness, "a statement without an answer");
  if (replies.front().data.size() < 8 || std::memcmp(replies.front().data.data(), "VXSN205I", 8) != 0)
    fuzz::Broken(kHarness, "an answer that does not begin with a set's header");
}

void runScript(vx::qm::QueueManager& qm, uint8_t choice, const std::vector<uint8_t>& data) {
  const std::string user = choice & 0x20 ? vx::qm::testing::kFuzzStranger : vx::qm::testing::kFuzzOwner;
  std::istringstream in(std::string(data.begin(), data.end()));
  int read = 0;
  for (std::string statement; vx::control::nextStatement(in, statement);) {
    ++read;
    if (statement.size() > vx::wire::kMaxAdminText) continue;  // runvxsc refuses it unsent
    const vx::qm::ScriptResult result = vx::qm::runStatement(qm, statement, user, vx::qm::Durability::Deferred);
    if (!result.ok && result.messages.empty()) fuzz::Broken(kHarness, "a failed statement without a message");
  }
  if (read > 0) qm.syncDefinitions();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vx::qm::testing::FuzzQMgrFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  const uint8_t choice = input.byte();
  const std::vector<uint8_t> rest = input.rest();
  {
    auto qm = vx::qm::testing::FreshQueueManager();
    if (choice & 1) runScript(*qm, choice, rest);
    else answerMessage(*qm, choice, rest);
  }
  vx::qm::testing::ClearQMgrFiles();
  return 0;
}
