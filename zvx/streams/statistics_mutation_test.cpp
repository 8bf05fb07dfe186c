// Arbitrary statistics messages (valid ones with bytes changed, cut short or
// lengthened) read through the statistics reader's Collect and every row
// producer: nothing may crash, overrun or loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounting_test_support.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/channel_statistics.h"
#include "zvx/streams/queue_statistics.h"
#include "zvx/streams/statistics_container.h"
#include "zvx/streams/statistics_processor.h"
#include "zvx/streams/vxi_statistics.h"

namespace zvx {
namespace {

using testing::PCFWriter;

// Builds one well-formed message for the mutations to start from. Any command other than 164 and
// 165 gets channel groups. Together the three kinds hold single integers, lists, 64-bit values,
// texts and nested groups, so a changed byte can hit each of these forms.
std::vector<uint8_t> seedMessage(int command) {
  PCFWriter p;
  p.string(2015, "QM1").integer(31, 600).interval("2026-12-14", "01.02.03", "2026-12-14", "01.12.03");
  if (command == 164) {
    // Thirteen elements fill the opens list of a VXI record to its last element, so the mutations
    // start from a full list.
    p.integer(712, 4).integers(714, {1, 2, 3}).integers(733, std::vector<int32_t>(13, 2)).integers(735, {1, 2});
    p.integers64(748, {100, 200}).integer(758, 3);
  } else if (command == 165) {
    // The stated count matches the three groups that follow; a changed byte can make the two
    // disagree.
    p.integer(732, 3);
    for (int i = 0; i < 3; ++i) {
      PCFWriter g;
      g.string(2016, "Q" + std::to_string(i)).string(2004, "2026-12-14").string(2005, "01.00.00").integer(20, 1);
      g.integers(703, {7, 8}).integers(735, {1, 2}).integers64(747, {5, 6}).integer(759, 0);
      p.group(8011, g);
    }
  } else {
    p.integer(732, 2);
    for (int i = 0; i < 2; ++i) {
      PCFWriter g;
      g.string(3501, "CH" + std::to_string(i)).string(2017, "QM2").string(3506, "host(1414)");
      g.integer(728, 10).integer64(746, 1000).integer(720, 1);
      p.group(8012, g);
    }
  }
  return testing::MessageBytes(command, p);
}

TEST(StatisticsMutation, ArbitraryMessagesNeverBreakTheReaderOrTheRows) {
  AGFStatisticsContainer container;
  container.setRecentSample(3);
  AGFStatisticsProcessor reader(nullptr, kAccountingOpenRemove, nullptr, &container);
  MAGFExceptionHandler::Get()->Remove();
  const auto collect = [&](PCFMessage* message) { reader.Collect(message); };
  const auto readAll = [&] { testing::ReadAllRows(container); };
  testing::CollectMutatedMessages({seedMessage(164), seedMessage(165), seedMessage(166)}, collect, readAll);
  // Only an upper bound can be checked, since a changed command number makes Collect skip a
  // message or store it as another kind. The bound is the recent count set above.
  EXPECT_LE(container.VXIRecords().entries(), 3u);
  EXPECT_LE(container.QueueRecords().entries(), 3u);
  EXPECT_LE(container.ChannelRecords().entries(), 3u);
}

}  // namespace
}  // namespace zvx
