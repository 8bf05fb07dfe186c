// Arbitrary statistics messages (valid ones with bytes changed, cut short or
// lengthened) read through the statistics reader's Collect and every row
// producer: nothing may crash, overrun or loop.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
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

std::vector<uint8_t> seedMessage(int command) {
  PCFWriter p;
  p.string(2015, "QM1").integer(31, 600).interval("2026-12-14", "01.02.03", "2026-12-14", "01.12.03");
  if (command == 164) {
    p.integer(712, 4).integers(714, {1, 2, 3}).integers(733, std::vector<int32_t>(13, 2)).integers(735, {1, 2});
    p.integers64(748, {100, 200}).integer(758, 3);
  } else if (command == 165) {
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

void readEverything(AGFStatisticsContainer& container) {
  testing::VXIStatisticsRows vxiRows;
  testing::QueueStatisticsRows queueRows;
  testing::ChannelStatisticsRows channelRows;
  testing::MessageDetailRows detailRows;
  testing::CallDetailRows callRows;
  zvx_qmvxistat_data_t vxiRow{};
  zvx_qmq_stat_data_t queueRow{};
  zvx_qmch_stat_data_t channelRow{};
  zvx_qmvximdet_data_t detailRow{};
  zvx_qmvxicdet_data_t callRow{};
  for (int queryType : {0, 1}) {
    container.GetVXIStatistics(vxiRows, vxiRow, queryType);
    container.GetQueueStatistics(queueRows, queueRow, queryType, "Q1");
    container.GetChannelStatistics(channelRows, channelRow, queryType, "CH1");
  }
  for (AGFAccountStatisticsBase* r : container.VXIRecords().records()) {
    const int handle = static_cast<AGFVXIStatistics*>(r)->SampleHandle();
    container.GetVXIDetail(detailRows, detailRow, handle, 0);
    container.GetVXIDetail(callRows, callRow, handle, 0);
    r->Print();
  }
  for (AGFAccountStatisticsBase* r : container.QueueRecords().records()) {
    for (auto* group : static_cast<AGFQueueStatistics*>(r)->groups)
      container.GetQueueDetail(detailRows, detailRow, group->SampleHandle(), 0);
    r->Print();
  }
  for (AGFAccountStatisticsBase* r : container.ChannelRecords().records()) r->Print();
  container.GetVXIStatistics(vxiRows, vxiRow, 2);
  container.GetQueueStatistics(queueRows, queueRow, 2, nullptr);
  container.GetChannelStatistics(channelRows, channelRow, 2, nullptr);
  container.GetVXIDetail(detailRows, detailRow, 0, 1);
  container.GetVXIDetail(callRows, callRow, 0, 1);
  container.GetQueueDetail(detailRows, detailRow, 0, 1);
  container.CheckOverdue();
}

TEST(StatisticsMutation, ArbitraryMessagesNeverBreakTheReaderOrTheRows) {
  AGFStatisticsContainer container;
  container.setRecentSample(3);
  AGFStatisticsProcessor reader(nullptr, kAccountingOpenRemove, nullptr, &container);
  MAGFExceptionHandler::Get()->Remove();
  std::mt19937 random(20261214);
  const std::vector<uint8_t> seeds[] = {seedMessage(164), seedMessage(165), seedMessage(166)};
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bytes = seeds[round % 3];
    const int changes = 1 + static_cast<int>(random() % 6);
    for (int c = 0; c < changes; ++c) {
      const size_t at = 36 + random() % (bytes.size() - 36);
      switch (random() % 5) {
        case 0:  // any byte
          bytes[at] = static_cast<uint8_t>(random());
          break;
        case 1: {  // a 32-bit field, often a length, a count or a type
          const int32_t values[] = {-1, 0, 1, 3, 4, 16, 20, 23, 255, 0x7FFFFFFF, static_cast<int32_t>(0x80000000)};
          const size_t field = at & ~size_t{3};
          if (field + 4 <= bytes.size()) std::memcpy(bytes.data() + field, &values[random() % 11], 4);
          break;
        }
        case 2:  // cut short
          bytes.resize(at);
          break;
        case 3:  // lengthened with arbitrary bytes
          for (int extra = static_cast<int>(random() % 64); extra > 0; --extra)
            bytes.push_back(static_cast<uint8_t>(random()));
          break;
        default:  // the header's parameter count
          bytes[32] = static_cast<uint8_t>(random());
      }
      if (bytes.size() <= 36) break;
    }
    auto message = testing::NewMessage(bytes);
    reader.Collect(message.get());
    if (round % 50 == 49) readEverything(container);
  }
  readEverything(container);
  EXPECT_LE(container.VXIRecords().entries(), 3u);
  EXPECT_LE(container.QueueRecords().entries(), 3u);
  EXPECT_LE(container.ChannelRecords().entries(), 3u);
}

}  // namespace
}  // namespace zvx
