// Arbitrary accounting messages (valid ones with bytes changed, cut short or
// lengthened) read through the accounting reader's Collect and every row
// producer: nothing may crash, overrun or loop.
#include <gtest/gtest.h>

#include <vector>

#include "accounting_test_support.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/streams/accounting_container.h"
#include "zvx/streams/as_processor.h"
#include "zvx/streams/queue_accounting.h"
#include "zvx/streams/vxi_accounting.h"

namespace zvx {
namespace {

using testing::PCFWriter;

// Builds the valid message whose bytes the test then changes. Without queue accounting it is
// command 167 with its lists at the top level; otherwise command 168 with three groups, so that
// damage can also fall inside nested lengths and counts.
std::vector<uint8_t> seedMessage(bool queueAccounting) {
  PCFWriter p;
  p.string(2015, "QM1").integer(31, 600).interval("2026-12-14", "01.02.03", "2026-12-14", "01.12.03");
  p.bytes(7006, std::vector<uint8_t>(24, 7)).string(3024, "PROGRAM").string(3025, "USER");
  if (!queueAccounting) {
    p.integers(733, std::vector<int32_t>(13, 2)).integers(735, {1, 2}).integers64(748, {100, 200});
    p.string(3506, "127.0.0.1").string(3501, "CHANNEL").integer(710, 3);
    return testing::MessageBytes(167, p);
  }
  for (int i = 0; i < 3; ++i) {
    PCFWriter g;
    g.string(2016, "Q" + std::to_string(i)).integer(733, 1).integers(735, {1, 2}).integers(737, {3, 4});
    g.integers64(747, {5, 6}).integers(741, {7, 8}).string(2709, "2026-12-14").string(2710, "01.02.03");
    p.group(8010, g);
  }
  // The count of three follows the groups here, while queueRecord in the records test writes it
  // ahead of them.
  p.integer(732, 3);
  return testing::MessageBytes(168, p);
}

// The reader gets no connection, so nothing is read from a queue: Collect takes each message
// directly. Remove clears whatever the constructor registered, before the first message. The limit
// of three records must hold however many damaged messages were collected.
TEST(AccountingMutation, ArbitraryMessagesNeverBreakTheReaderOrTheRows) {
  AGFAccountingContainer container;
  container.setRecentSample(3);
  AGFAccountingProcessor reader(nullptr, kAccountingOpenRemove, nullptr, &container);
  MAGFExceptionHandler::Get()->Remove();
  const auto collect = [&](PCFMessage* message) { reader.Collect(message); };
  const auto readAll = [&] { testing::ReadAllRows(container); };
  testing::CollectMutatedMessages({seedMessage(false), seedMessage(true)}, collect, readAll);
  EXPECT_LE(container.VXIRecords().entries(), 3u);
}

}  // namespace
}  // namespace zvx
