// Fuzzing harness of the programmable-format commands as the command server
// takes them off its command queue: each request converted from its character
// set, parsed, run and answered in the requester's encoding and character set.
// A fresh queue manager for each input; the requests of one input run on it in
// turn, so that one can define what the next displays or changes.
// Input: up to eight requests, each a choice byte (bit 0: big-endian integers;
// bits 1-3: the request's character set; bit 4: a message that is not in the
// command format; bit 5: a user without rights) and a record (fuzz::InputReader)
// that is the message's data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/testing/broken.h"
#include "fuzz/testing/input_reader.h"
#include "vx/names.h"
#include "vx/qm/command_server.h"
#include "vx/qm/pcf.h"
#include "vx/qm/testing/fuzz_queue_manager.h"

namespace {

constexpr char kHarness[] = "vxpcfcommands";

void answerRequest(vx::qm::CommandServer& server, uint8_t choice, const std::vector<uint8_t>& data) {
  VXMD md = VXMD_DEFAULT;
  md.Version = VXMD_VERSION_2;
  md.Encoding = choice & 1 ? VXENC_NORMAL : VXENC_REVERSED;
  md.CodedCharSetId = vx::qm::testing::kFuzzCharacterSets[(choice >> 1) & 7];
  std::memcpy(md.Format, choice & 0x10 ? VXFMT_STRING : VXFMT_ADMIN, 8);
  vx::setField(md.UserIdentifier, choice & 0x20 ? vx::qm::testing::kFuzzStranger : vx::qm::testing::kFuzzOwner);
  const auto replies = server.answer(md, data);
  // Every request is answered, and every reply is a whole message in the encoding it says.
  if (replies.empty()) fuzz::Broken(kHarness, "a request without an answer");
  for (const auto& reply : replies) {
    vx::pcf::Message parsed;
    const bool big = (reply.md.Encoding & VXENC_INTEGER_MASK) == VXENC_INTEGER_NORMAL;
    if (vx::pcf::parse(reply.data.data(), reply.data.size(), big, parsed) != 0) fuzz::Broken(kHarness, "a reply that does not parse");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vx::qm::testing::FuzzQMgrFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InputReader input(data, size);
  {
    auto qm = vx::qm::testing::FreshQueueManager();
    vx::qm::CommandServer server(*qm);
    for (int i = 0; i < 8 && !input.done(); ++i) {
      const uint8_t choice = input.byte();
      answerRequest(server, choice, input.record());
    }
  }
  vx::qm::testing::ClearQMgrFiles();
  return 0;
}
