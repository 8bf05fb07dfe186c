// Bounded random mutation of event messages: the rows of the pushed-event
// dispatcher and the readers' queue-statistics step must neither overrun nor
// loop (run under AddressSanitizer and UndefinedBehaviorSanitizer). Fixed seed,
// fixed rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include "zvx/access/get_manager.h"
#include "zvx/access/manager_summary.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/queue_resource.h"
#include "zvx/runtime/testing/pcf_test_bytes.h"
#include "zvx/streams/event_queues.h"
#include "zvx/streams/pure_events.h"
#include "zvx/streams/testing/event_test_support.h"
#include "zvx/streams/testing/history_test_bed.h"

namespace zvx {
namespace {

using testing::PCFBytes;

// Spread over seven reasons, this gives each at least 714 mutated messages.
constexpr int kRounds = 5000;

// Builds the message before mutation: nine 32-bit integers of header, the reason being the eighth,
// then string and integer parameters, among them a topic with a non-ASCII character.
std::vector<unsigned char> seedEvent(int reason) {
  PCFBytes b(false);
  b.i32(7).i32(36).i32(1).i32(45).i32(1).i32(1).i32(2).i32(reason).i32(8);
  b.string(2015, "QMF ").string(2016, "FUZZ.Q  ").integer(36, 5).integer(37, 3).integer(38, 2);
  b.integer(1016, 3).string(2012, "PROC").string(3024, "APPL").integer(1020, 1);
  b.string(2094, "topic/\xC3\xA9/x", 1208);
  return b.bytes;
}

TEST(EventMutation, RowsAndStatisticsStayInsideTheMessage) {
  testing::HistoryTestBed bed;
  ZVX_PureEvents events;
  AGFVXManagerResource resource("QMF", "ZVX.TEST.REPLY");
  // Bears the seed event's queue name, so that messages whose names survive mutation reach the
  // queue's statistics code.
  auto* queue = new QueueResource("FUZZ.Q", 1, 1, "", "", &resource, 1);
  resource.Queues.insert(queue);
  ZVX_GetManager_Data& summary = ZVX_ManagerSummary();
  // Blank padded, because ApplyEventStatistics compares all 48 bytes of the name.
  std::memset(summary.qmname, ' ', sizeof summary.qmname);
  std::memcpy(summary.qmname, "QMF", 3);
  std::mt19937 random(20261213);
  // The first five reasons pass the check in ApplyEventStatistics. 2368 and 2282 return there and
  // exercise only ParsePCF.
  const int reasons[] = {2053, 2224, 2225, 2226, 2227, 2368, 2282};
  for (int round = 0; round < kRounds; ++round) {
    std::vector<unsigned char> bytes = seedEvent(reasons[round % std::size(reasons)]);
    testing::MutateEvent(bytes, random);
    PCFMessage message(static_cast<long>(bytes.size()) + 64, kPCFSizeLimit);
    std::memcpy(message.Address(), bytes.data(), bytes.size());
    // The length is that of the mutated bytes, not of the buffer, which is 64 bytes larger.
    message.SetDataLength(static_cast<long>(bytes.size()));
    zvx_qmeventp_data_t row;
    zvx_qmeventh_data_t record;
    std::memset(&row, ' ', sizeof row);
    // Nothing here fills record beforehand, so the length checked below has to come from ParsePCF.
    events.ParsePCF(&message, &row, &record);
    ASSERT_LE(record.pcf_length, static_cast<int32_t>(bytes.size())) << round;
    ApplyEventStatistics(resource, &message);
  }
}

}  // namespace
}  // namespace zvx
