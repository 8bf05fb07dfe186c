// Fuzzing harness of the command server's replies as every sampling cycle
// applies them: each reply taken over by the display command that asked for
// it (queues, queue statistics, channels, channel status, cluster queue
// managers, the queue manager) into a fresh model of the monitored queue
// manager; then the queue and channel definitions the tables read from the
// model and the queue-manager summary.
// Input: up to sixteen replies, each a byte for the command (its value modulo
// 6), a byte of flags (bit 0: big-endian encoding) and the reply as a record
// (fuzz::InputReader).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/testing/input_reader.h"
#include "zvx/access/definitions.h"
#include "zvx/access/free_data.h"
#include "zvx/access/get_manager.h"
#include "zvx/access/testing/access_test_model.h"
#include "zvx/model/display_commands.h"
#include "zvx/model/resource_mask.h"
#include "zvx/runtime/testing/fuzz_environment.h"
#include "zvx/runtime/vx_message.h"

namespace {

std::unique_ptr<zvx::SystemCommand> commandFor(int which, zvx::AGFVXManagerResource& owner,
                                               zvx::QueueMask& queues, zvx::ChannelMask& channels) {
  using namespace zvx;
  switch (which) {
    case 0: return std::make_unique<DisplayQueueCommand>(&queues, &owner.Queues, &owner, 60);
    case 1: return std::make_unique<ResetQueueStatisticsCommand>(&queues, &owner.Queues, &owner, 60);
    case 2: return std::make_unique<DisplayChannelCommand>(&channels, &owner.Channels, &owner, 60);
    case 3: return std::make_unique<DisplayChannelStatusCommand>(&channels, &owner.Channels, &owner, 60);
    case 4: return std::make_unique<DisplayClusQmgrCommand>(&channels, &owner.Channels, &owner, 60);
    default: return std::make_unique<DisplayVXManagerCommand>(&owner, 60);
  }
}

void readDefinitions() {
  using namespace zvx;
  ZVX_GetQueueDefinitions_Data* queue = nullptr;
  void* cursor = nullptr;
  for (int mode = 1; mode == 1 || queue != nullptr; mode = 2)
    ZVX_GetQueueDefinitions("", "QM1", "", "", &queue, 0, &cursor, mode, nullptr);
  for (ChannelDefType selector : {ChannelDefAll, ChannelDefDefined, ChannelDefClusterQmgr}) {
    ZVX_GetChannelDefinitions_Data* channel = nullptr;
    cursor = nullptr;
    for (int mode = 1; mode == 1 || channel != nullptr; mode = 2)
      ZVX_GetChannelDefinitions("", "QM1", 0, selector, "", "", &channel, 0, &cursor, mode, nullptr);
  }
  ZVX_GetManager_Data* summary = nullptr;
  ZVX_GetManager("QM1", &summary, 1);
  ZVX_FreeData(summary);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zvx::testing::FuzzSetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvx;
  fuzz::InputReader input(data, size);
  {
    testing::AccessTestModel model;
    QueueMask queues("*", 1, 1, 1, 1);
    ChannelMask channels("*");
    for (int i = 0; i < 16 && !input.done(); ++i) {
      const int which = input.byte() % 6;
      const bool big = input.byte() & 1;
      const std::vector<uint8_t> reply = input.record();
      VXMessage message(reply.data(), static_cast<long>(reply.size()));
      message.SetEncoding(big ? 273 : 546);
      commandFor(which, model.manager(), queues, channels)->Process(message);
      testing::FuzzInputDone();
    }
    readDefinitions();
  }
  testing::FuzzInputDone();
  return 0;
}
