// Arbitrary publish/subscribe statistics bodies, from a fixed seed for a
// bounded number of rounds: filing and walking must neither crash nor grow
// without bound.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "zbn/runtime/testing/message_capture.h"
#include "zbn/broker/testing/statistics_publication.h"
#include "zbn/broker/pubsub_statistics.h"
#include "zbn_zbntpsmt_data.h"

namespace zbn {
namespace {

// Joins 0 to 23 random pieces, so tags are often unbalanced or nested wrongly. About one piece in
// eight is followed by up to 699 letters, enough to overrun the 256-byte label, and about a
// quarter of the bodies lack the closing tag.
std::string randomBody(std::mt19937& random) {
  static const char* const kPieces[] = {
      "<ExecutionGroup label=\"", "\">", "<DynamicSubscriptionEngine>", "</DynamicSubscriptionEngine>",
      "<ReportResponse>", "</ReportResponse>", "<MulticastStatistics timestamp=\"2026-13-45 99:99:99.99\">",
      "</MulticastStatistics>", "<Topic name=\"t\" msgsSent=\"4294967296\"><Group address=\"a\"/></Topic>",
      "<Group name=\"g\" msgsSent=\"-1\" address=\"", "\"/>", "<ClientStatistics msgsSent=\"7\"/>",
      "<ExecutionGroupWideStatistics timeStamp=\"2026-12-14 10:00:00\"/>", "</ExecutionGroup>", "<", ">", "&lt;"};
  std::string body = "<Broker>";
  const int pieces = static_cast<int>(random() % 24);
  for (int i = 0; i < pieces; ++i) {
    body += kPieces[random() % std::size(kPieces)];
    if (random() % 8 == 0) body += std::string(random() % 700, 'L');
  }
  if (random() % 4 != 0) body += "</Broker>";
  return body;
}

// Keeps only 2 recent samples so that trimming sets in after a few rounds, and fixes the clock so
// that runs repeat exactly.
class IdlePubSub : public ZBN_PubSub_Statistics {
 public:
  explicit IdlePubSub(ZBN_Broker_Collector* collector) : ZBN_PubSub_Statistics(collector) { retainRecentPubSubs_ = 2; }

 protected:
  unsigned currentSeconds() const override { return 1000; }
};

TEST(PubSubStatFuzz, ArbitraryBodiesAreFiledAndWalkedSafely) {
  static const char* const kTypes[] = {"Statistics", "Multicast/Summary", "Multicast/Groups", "Multicast/Topics"};
  testing::MessageCapture capture;
  testing::IdleBrokerCollector collector;
  IdlePubSub statistics(&collector);
  // The fixed seed makes a failing round come up again at the same number.
  std::mt19937 random(4512);
  for (int round = 0; round < 300; ++round) {
    testing::ParsedPublication parsed(randomBody(random));
    zbn_zbntbrev_data_t event = testing::eventOfType(kTypes[random() % 4]);
    statistics.processEvent(&event, parsed.document(), parsed.message(), 0);
    // Walks come after rounds 9, 19, 29 and so on, whose remainders by 3 are 0, 1 and 2, so the
    // query types take turns and 2 covers history.
    if (round % 10 == 9) {
      for (int kind = 0; kind < 4; ++kind) {
        zbn_zbntpsmt_data_t row;  // the largest of the four rows
        // Zeroed for each kind, since a walk must start from an empty cursor.
        pubsubstatDataHandle cursor{};
        int rows = 0;
        while (statistics.getPubSubStatData(&row, kind, &cursor, round % 3, 0, nullptr, nullptr, nullptr) == 1) ++rows;
        EXPECT_LT(rows, 1000000);
      }
    }
    statistics.processCycle();
  }
  for (const auto& group : statistics.egroups()) {
    EXPECT_LE(std::strlen(group->getLabel()), 256u);
    // Two retained samples plus room for one more.
    for (int kind = 0; kind < 4; ++kind) EXPECT_LE(group->samples(kind).size(), 3u);
  }
}

}  // namespace
}  // namespace zbn
