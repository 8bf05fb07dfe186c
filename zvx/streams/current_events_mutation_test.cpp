// Bounded random mutation of event messages through the event record and the
// open-event list: nothing may overrun or loop (run under AddressSanitizer and
// UndefinedBehaviorSanitizer), names stay inside their fields and ids stay in
// opening order. Fixed seed, fixed rounds.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "zvx/access/manager_summary.h"
#include "zvx/runtime/pcf_message_queue.h"
#include "zvx/runtime/testing/pcf_test_bytes.h"
#include "zvx/streams/current_events.h"
#include "zvx/streams/event_data.h"
#include "zvx/streams/testing/event_test_support.h"

namespace zvx {
namespace {

using testing::PCFBytes;

// 4000 rounds in passes of 40 make exactly 100 passes, and the last round (3999 % 40 == 39) closes
// one, so no message is left in the list unprocessed.
constexpr int kRounds = 4000;
constexpr int kPass = 40;

// The last header value, 7, counts the parameters appended below, five strings and two integers,
// so adding or removing one means changing it too.
std::vector<unsigned char> seedEvent(int reason) {
  PCFBytes b(false);
  b.i32(7).i32(36).i32(1).i32(46).i32(1).i32(1).i32(2).i32(reason).i32(7);
  b.string(2015, "QMF ").string(2016, "FUZZ.Q  ").string(2002, "BASE.Q  ").string(3501, "CH.FUZZ ");
  b.string(3506, "host(1414)  ").integer(1020, reason % 8).integer(1013, 0x20009514);
  return b.bytes;
}

TEST(CurrentEventsMutation, RecordsAndTheListStayWhole) {
  PCFMessageQueue messages;
  ZVX_GetManager_Data summary;
  CurrentEventProcessor processor(nullptr, &messages, nullptr, &summary, nullptr);
  std::mt19937 random(20261214);
  const int reasons[] = {2053, 2224, 2225, 2226, 2227, 2283, 2282, 2296, 2295, 2126, 2125};
  int previous = -1;
  for (int round = 0; round < kRounds; ++round) {
    // Eleven reasons over a pass of 40 rounds put each reason into every pass at least three
    // times, so opening and closing events meet in the same pass.
    std::vector<unsigned char> bytes = seedEvent(reasons[round % std::size(reasons)]);
    testing::MutateEvent(bytes, random);
    auto* message = new PCFMessage(static_cast<long>(bytes.size()) + 64, kPCFSizeLimit);
    std::memcpy(message->Address(), bytes.data(), bytes.size());
    message->SetDataLength(static_cast<long>(bytes.size()));
    AGFEventData data(message);
    // A 48-character field plus its NUL gives at most 48 here; a lost terminator would let strlen
    // run on into the neighbouring bytes.
    ASSERT_LT(std::strlen(data.GetResourceName()), 49u) << round;
    ASSERT_LT(std::strlen(data.GetQManagerName()), 49u) << round;
    ASSERT_LT(std::strlen(data.GetApplicationName()), 29u) << round;
    ASSERT_LT(std::strlen(data.GetSubRname()), 265u) << round;
    messages.list.append(message);
    if (round % kPass == kPass - 1) {
      processor.MaintainCurrentEvents();
      // The messages die here, before the open events are looked at, so those events must live on
      // their own copies.
      messages.list.clearAndDestroy();
      for (int i = 0; i < processor.GetCurEventCount(); ++i) {
        // Skips the leading letter: "C0000012" gives 12.
        const int id = std::stoi(std::string(processor.GetCurEvent(i)->GetID() + 1));
        // The list is walked again from its oldest event after each pass, so the first id is
        // compared with -1 and not with the last id of the pass before.
        ASSERT_GT(id, i == 0 ? -1 : previous) << round;
        previous = id;
      }
    }
  }
  EXPECT_GT(processor.GetCurEventCount(), 0) << "some mutated events stayed open";
}

}  // namespace
}  // namespace zvx
