// Arbitrary accounting publication bodies, from a fixed seed for a bounded
// number of rounds: filing and walking them must neither crash nor grow
// without bound.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "zbn/runtime/testing/message_capture.h"
#include "zbn/broker/testing/statistics_publication.h"
#include "zbn/broker/flow_accounting.h"
#include "zbn_zbntasmf_data.h"
#include "zbn_zbntasnd_data.h"
#include "zbn_zbntastr_data.h"
#include "zbn_zbntasth_data.h"

namespace zbn {
namespace {

// A body built from pieces that matter to the extraction, shuffled and cut.
std::string randomBody(std::mt19937& random) {
  // Some pieces exceed a limit: 18446744073709551616 is one more than 64 bits hold, 12000 nodes is
  // above kMaxAccountingChildren, and the terminal Type is longer than the eight characters its
  // field keeps. Others are lone tags or quotes that break the nesting.
  static const char* const kPieces[] = {
      "<Threads Number=\"4294967295\">", "<Threads Number=\"-1\">", "<Threads>", "</Threads>",
      "<ThreadStatistics Number=\"2\" TotalNumberOfInputMessages=\"99999999999\"/>",
      "<Nodes Number=\"12000\">", "<Nodes Number=\"x\">", "</Nodes>", "<NodeStatistics Label=\"n\">",
      "</NodeStatistics>", "<TerminalStatistics Label=\"t\" Type=\"Outputtttttttttt\"/>",
      "<MessageFlow ExecutionGroupName=\"", "\" MessageFlowName=\"f\" TotalElapsedTime=\"18446744073709551616\"/>",
      "StartDate=\"9999-99-99\" StartTime=\"99:99:99.9999999\"", "<MessageFlow/>", "&amp;", "<!--c-->", "\"", "<",
      ">", "/>"};
  std::string body = random() % 2 != 0 ? "<A RecordType=\"s\">" : "<A>";
  const int pieces = static_cast<int>(random() % 20);
  for (int i = 0; i < pieces; ++i) {
    body += kPieces[random() % std::size(kPieces)];
    // A run of up to 599 characters exceeds the 256-character text fields when it lands inside an
    // attribute value.
    if (random() % 8 == 0) body += std::string(random() % 600, 'L');
  }
  // About one body in four lacks its closing tag, as if cut short.
  if (random() % 4 != 0) body += "</A>";
  return body;
}

class IdleAccounting : public ZBN_MFlow_Accounting {
 public:
  explicit IdleAccounting(ZBN_Broker_Collector* collector) : ZBN_MFlow_Accounting(collector) {
    retainRecentSnapshots_ = retainRecentArchives_ = 1;
  }

 protected:
  unsigned currentSeconds() const override { return 1000; }
};

void walkAll(ZBN_MFlow_Accounting& accounting) {
  for (int kind = 0; kind < 4; ++kind) {
    // One buffer serves all four row kinds; the kind passed to the call decides which layout
    // applies.
    union {
      zbn_zbntasmf_data_t flow;
      zbn_zbntasth_data_t thread;
      zbn_zbntasnd_data_t node;
      zbn_zbntastr_data_t terminal;
    } row;
    // The walk keeps its position in the cursor, so each kind starts from a zeroed one.
    accountingDataHandle cursor{};
    int rows = 0;
    while (accounting.getAccountingData(&row, kind, &cursor, 0, 1, 1, nullptr, nullptr, nullptr, nullptr, -1, 0) == 1)
      ++rows;
    EXPECT_LT(rows, 1000000);
  }
}

TEST(AccountingFuzz, ArbitraryBodiesAreFiledAndWalkedSafely) {
  testing::MessageCapture capture;
  testing::IdleBrokerCollector collector;
  IdleAccounting accounting(&collector);
  // randomBody takes raw engine output with % and no library distribution, so this seed gives the
  // same bodies on every platform.
  std::mt19937 random(4511);
  zbn_zbntbrev_data_t event = testing::eventOfType("StatisticsAccounting");
  for (int round = 0; round < 300; ++round) {
    testing::ParsedPublication parsed(randomBody(random));
    accounting.processEvent(&event, parsed.document(), parsed.message(), 0);
    // Walks run in rounds 9, 19 and so on to 299, ahead of that round's processCycle.
    if (round % 10 == 9) walkAll(accounting);
    accounting.processCycle();
  }
  size_t samples = 0;
  for (const auto& group : accounting.egroups()) {
    // The ExecutionGroupName piece ends inside an open quote, so a following run of L can make the
    // name longer than 256.
    EXPECT_LE(std::strlen(group->getName()), 256u);
    for (const auto& flow : group->mflows()) {
      samples += flow->snapshots().size() + flow->archives().size();
      for (const auto& sample : flow->snapshots()) {
        EXPECT_LE(sample->threads().size(), kMaxAccountingChildren);
        EXPECT_LE(sample->nodes().size(), kMaxAccountingChildren);
      }
    }
  }
  // Each flow keeps one sample of each list once trimmed.
  EXPECT_LE(samples, 2 * 300u);
}

}  // namespace
}  // namespace zbn
