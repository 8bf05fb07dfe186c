// The statistics rows over snapshot pairs built in memory: walks and their
// cursors, counterparts by identity (new objects, no earlier snapshot),
// filters, the broker and group columns from self-discovery and the defined
// tree, node types, sub-flow net times and historical figures across a reset.
#include "zbn/broker/flow_statistics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zbn/discovery/discovered_broker_copy.h"
#include "zbn/broker/testing/discovered_collector.h"
#include "zbn/broker/testing/statistics_snapshot.h"
#include "zbn/runtime/testing/owned_text.h"
#include "zbn/model/testing/model_root.h"

namespace zbn {
namespace {

using testing::ModelRoot;

using RowsCollector = testing::DiscoveredCollector;
using testing::PairStatistics;
using testing::Snapshot;

// Reads a fixed-width, blank-padded column that has no terminator, so the length comes from the
// array type. Trailing blanks are cut. For an all-blank column find_last_not_of returns npos, npos
// + 1 wraps to 0, and the result is an empty string.
template <size_t N>
std::string text(const char (&column)[N]) {
  std::string s(column, N);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// Sixteen '0' characters, the value the tests expect in a time column when there is no time to
// report.
const std::string kZeroTime(16, '0');

// Each test builds snapshots, assigns them to statistics_ together with an interval, then walks
// the rows through the helpers below. The snapshots supply nodes and messages, the defined tree
// from SetUp supplies flow status, and collector_ supplies the discovery data.
class StatisticsRows : public ::testing::Test {
 protected:
  // Defines group G1 with F1 started and F3 stopped. F2 and group G2 are left out of the tree on
  // purpose: tests that put them in a snapshot expect status "n/a" or an active count of 0.
  void SetUp() override {
    ModelRoot::get().setConfiguration("");
    ZBN_Defined_Broker* root = collector_.getDefinedBroker();
    root->children = new ZBN_Defined_Object_Set;
    auto* g = new ZBN_Defined_Egroup;
    g->label = testing::ownedText("G1");
    g->children = new ZBN_Defined_Object_Set;
    for (const char* label : {"F1", "F3"}) {
      auto* f = new ZBN_Defined_Mflow;
      f->label = testing::ownedText(label);
      std::strcpy(f->status, std::strcmp(label, "F1") == 0 ? "Started" : "Stopped");
      g->children->insert(f);
    }
    root->children->insert(g);
  }

  // Every row of a flow walk, keyed by flow label.
  std::vector<zbn_zbntstmf_data_t> flowRows(int history = 0, const char* groupFilter = "") {
    // Rows stay in walk order, and the tests index them by position. The two handles carry the
    // walk from call to call, so they live outside the loop. Any result other than 1 ends the
    // loop, which is why callers check the row count.
    std::vector<zbn_zbntstmf_data_t> rows;
    brokerDataHandle iterators, position;
    zbn_zbntstmf_data_t row;
    // Blanks make an unwritten text column read as empty through text(), while an unwritten
    // numeric column holds non-zero bytes and so fails an expected 0.
    std::memset(&row, ' ', sizeof row);
    while (statistics_.getMsgFlowStats(&row, &iterators, &position, history, "", groupFilter) == 1) rows.push_back(row);
    // A finished walk must leave its cursors null. As the check sits in the helper, it also covers
    // walks that return no rows.
    EXPECT_EQ(iterators.outer, nullptr);
    EXPECT_EQ(iterators.middle, nullptr);
    return rows;
  }
  std::vector<zbn_zbntstfn_data_t> nodeRows(const char* subFlowFilter = "") {
    std::vector<zbn_zbntstfn_data_t> rows;
    brokerDataHandle iterators, position;
    zbn_zbntstfn_data_t row;
    std::memset(&row, ' ', sizeof row);
    // The history flag and the first three filters are fixed here; tests vary the sub-flow filter
    // alone.
    while (statistics_.getFlowNodeStats(&row, &iterators, &position, 0, "", "", "", subFlowFilter) == 1)
      rows.push_back(row);
    EXPECT_EQ(iterators.outer, nullptr);
    EXPECT_EQ(iterators.inner, nullptr);
    return rows;
  }
  std::vector<zbn_zbntstsf_data_t> subFlowRows() {
    std::vector<zbn_zbntstsf_data_t> rows;
    brokerDataHandle iterators, position;
    zbn_zbntstsf_data_t row;
    std::memset(&row, ' ', sizeof row);
    while (statistics_.getSubFlowStats(&row, &iterators, &position, 0, "", "", "") == 1) rows.push_back(row);
    EXPECT_EQ(iterators.outer, nullptr);
    return rows;
  }

  // Members are initialised in declaration order: collector_ takes name_ and statistics_ takes the
  // address of collector_, so these three must keep this order.
  char name_[8] = "BRK1";
  RowsCollector collector_{name_};
  PairStatistics statistics_{&collector_};
};

TEST_F(StatisticsRows, FlowRowsCompareWithTheirCounterpartAndNewFlowsUseOverallFigures) {
  Snapshot before("B");
  // Each message triple is size, elapsed time and queue time: the later averages of 250, 25 and 7
  // come from the second and third messages of node "in", (200 + 300) / 2, (20 + 30) / 2 and (6 +
  // 8) / 2.
  before.node("G1", "F1", "in", 1, {{100, 10, 4}});
  Snapshot now("B");
  now.node("G1", "F1", "in", 1, {{100, 10, 4}, {200, 20, 6}, {300, 30, 8}});
  now.node("G1", "F1", "out", 2, {{50, 5, 0}});
  now.node("G1", "F2", "in", 1, {{10, 1, 1}, {10, 3, 1}});
  statistics_.current = now.ready();
  statistics_.previous = before.ready();
  statistics_.interval = 3;
  statistics_.sampleTime = 0;

  const auto rows = flowRows();
  // ASSERT rather than EXPECT, because indexing rows after a wrong count would read past the end
  // of the vector.
  ASSERT_EQ(rows.size(), 2u);
  const zbn_zbntstmf_data_t& f1 = rows[0];
  EXPECT_EQ(text(f1.umsg_flow), "F1");
  EXPECT_EQ(text(f1.exec_group), "G1");
  EXPECT_EQ(text(f1.ubroker), "BRK1");
  EXPECT_EQ(std::string(f1.sdate_time, 16), kZeroTime);
  EXPECT_EQ(f1.int_time, 3);
  EXPECT_EQ(f1.stmf_nodes, 2);
  EXPECT_EQ(f1.stmf_omsgi, 3);
  EXPECT_EQ(f1.stmf_omsgo, 1);
  EXPECT_EQ(f1.stmf_cmsgi, 2) << "3 now, 1 before";
  // Rates are in hundredths, rounded to nearest: 2 / 3 gives 67, 1 / 3 gives 33, and 500 / 3 =
  // 166.67 bytes gives 16667.
  EXPECT_EQ(f1.stmf_cirat, 67) << "2 messages in 3 seconds";
  EXPECT_EQ(f1.stmf_cmsgo, 1) << "the output node is new: no earlier messages";
  EXPECT_EQ(f1.stmf_corat, 33);
  // (10 + 20 + 30) / 3. The output node's elapsed time of 5 is not part of the flow average.
  EXPECT_EQ(f1.stmf_oasec, 20);
  EXPECT_EQ(f1.stmf_casec, 25) << "(60 - 10) / 2";
  EXPECT_EQ(f1.stmf_casiz, 250);
  EXPECT_EQ(f1.stmf_caque, 7);
  // Average elapsed plus average queue time, 25 + 7.
  EXPECT_EQ(f1.stmf_catot, 32);
  EXPECT_EQ(f1.c_binrate, 16667) << "500 bytes in 3 seconds";
  EXPECT_EQ(f1.stmf_omsiz, 100);
  EXPECT_EQ(f1.stmf_oxsiz, 300);
  EXPECT_EQ(text(f1.stmf_stat), "Started");

  // F2 has no counterpart in the earlier snapshot, so its current columns must equal the overall
  // ones; the elapsed average is (1 + 3) / 2 = 2.
  const zbn_zbntstmf_data_t& f2 = rows[1];
  EXPECT_EQ(text(f2.umsg_flow), "F2");
  EXPECT_EQ(f2.stmf_cmsgi, f2.stmf_omsgi) << "a new flow";
  EXPECT_EQ(f2.stmf_cirat, f2.stmf_oirat);
  EXPECT_EQ(f2.stmf_casec, f2.stmf_oasec);
  EXPECT_EQ(f2.stmf_casec, 2);
  EXPECT_EQ(f2.c_binrate, f2.o_binrate);
  EXPECT_EQ(text(f2.stmf_stat), "n/a") << "not in the defined tree";
}

TEST_F(StatisticsRows, WalksWithoutRows) {
  struct Case {
    const char* name;
    bool current;
    const char* groupFilter;
  } cases[] = {
      {"no current snapshot", false, ""},
      {"a group filter naming no group", true, "NOSUCH"},
  };
  Snapshot now("B");
  now.node("G1", "F1", "in", 1, {{1, 1, 1}});
  for (const Case& c : cases) {
    statistics_.current = c.current ? now.ready() : nullptr;
    EXPECT_TRUE(flowRows(0, c.groupFilter).empty()) << c.name;
  }
  // The last case above left a snapshot set, so it is cleared again before the broker row is
  // tried.
  statistics_.current = nullptr;
  zbn_zbntstbr_data_t row;
  // A fill that differs from the usual blanks, so that even a write of blanks into the row would
  // show.
  std::memset(&row, 'x', sizeof row);
  EXPECT_EQ(statistics_.getBrokerStats(&row, 0, ""), 0);
  EXPECT_EQ(row.broker[0], 'x') << "row untouched";
}

TEST_F(StatisticsRows, NoEarlierSnapshotIntervalZeroAndNoMessages) {
  Snapshot before("B");
  before.node("G1", "F1", "in", 1, {{100, 10, 0}});
  before.node("G1", "F3", "in", 1, {});
  Snapshot now("B");
  now.node("G1", "F1", "in", 1, {{100, 10, 0}, {300, 30, 0}});
  now.node("G1", "F3", "in", 1, {});
  statistics_.current = now.ready();

  statistics_.previous = nullptr;
  auto rows = flowRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].stmf_cmsgi, 2) << "no earlier snapshot: overall figures";
  EXPECT_EQ(rows[0].stmf_casec, rows[0].stmf_oasec);

  statistics_.previous = before.ready();
  // An interval of 0 cannot be a divisor, so rates are expected as 0. The differences do not
  // depend on it: 2 - 1 = 1 message, with elapsed (40 - 10) / 1 = 30.
  statistics_.interval = 0;
  rows = flowRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].stmf_cmsgi, 1);
  EXPECT_EQ(rows[0].stmf_cirat, 0) << "interval 0: no rates";
  EXPECT_EQ(rows[0].c_binrate, 0);
  EXPECT_EQ(rows[0].stmf_casec, 30) << "averages still computed";
  // F3 has a node but no messages, so its averages have a count of 0 to divide by and must come
  // out as 0, with zero times. Its status still comes from the defined tree.
  const zbn_zbntstmf_data_t& idle = rows[1];
  EXPECT_EQ(idle.stmf_omsgi, 0);
  EXPECT_EQ(idle.stmf_oasec, 0);
  EXPECT_EQ(idle.o_binrate, 0);
  EXPECT_EQ(std::string(idle.stmf_dttmf, 16), kZeroTime);
  EXPECT_EQ(std::string(idle.stmf_dttml, 16), kZeroTime);
  EXPECT_EQ(text(idle.stmf_stat), "Stopped");
}

TEST_F(StatisticsRows, NodeRowsByType) {
  Snapshot before("B");
  before.node("G1", "F1", "in", 1, {{100, 10, 4}});
  Snapshot now("B");
  now.node("G1", "F1", "in", 1, {{100, 10, 4}, {100, 20, 8}}, "S1");
  now.node("G1", "F1", "out", 2, {{100, 10, 4}});
  now.node("G1", "F1", "odd", 9, {{100, 10, 4}});
  statistics_.current = now.ready();
  statistics_.previous = before.ready();
  // With 8 seconds, one message is 12.5 hundredths per second, which pins down that halves round
  // up to 13. Node "out" also has one current message but expects 0, so its rate is not taken over
  // this interval.
  statistics_.interval = 8;

  auto rows = nodeRows();
  ASSERT_EQ(rows.size(), 3u);
  struct Expected {
    const char* label;
    int type;
    int omsg, cmsg, crat, oaque, omque, oasec;
    const char* subFlow;
  } expected[] = {
      {"in", 1, 2, 1, 13, 6, 4, 15, "S1"},  // 1 message in 8 seconds
      {"out", 2, 1, 1, 0, 0, 0, 10, ""},    // new node: overall figures; no queued columns
      {"odd", 9, 0, 0, 0, 0, 0, 0, ""},     // a type outside 1 to 5 selects no record
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Expected& e = expected[i];
    const zbn_zbntstfn_data_t& r = rows[i];
    EXPECT_EQ(text(r.unode_labl), e.label);
    EXPECT_EQ(r.node_type, e.type) << e.label;
    EXPECT_EQ(r.stfn_omsg, e.omsg) << e.label;
    EXPECT_EQ(r.stfn_cmsg, e.cmsg) << e.label;
    EXPECT_EQ(r.stfn_crat, e.crat) << e.label;
    EXPECT_EQ(r.stfn_oaque, e.oaque) << e.label;
    EXPECT_EQ(r.stfn_omque, e.omque) << e.label;
    EXPECT_EQ(r.stfn_oasec, e.oasec) << e.label;
    EXPECT_EQ(r.stfn_oatot, r.stfn_oasec + r.stfn_oaque) << e.label;
    EXPECT_EQ(text(r.usub_flow), e.subFlow) << e.label;
  }
  // The odd node does hold a message of size 100, yet its row is still returned with zero time and
  // size.
  EXPECT_EQ(std::string(rows[2].stfn_dttmf, 16), kZeroTime);
  EXPECT_EQ(rows[2].stfn_oxsiz, 0);

  rows = nodeRows("S1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(text(rows[0].unode_labl), "in");
  EXPECT_TRUE(nodeRows("S9").empty()) << "no node of the flow in that sub-flow";
}

TEST_F(StatisticsRows, SubFlowRowsGiveNetElapsedTimesAndSkipFlowsWithoutSubFlows) {
  Snapshot now("B");
  // Input side: 3 messages, elapsed 5, 40, 60 (sum 105); output side 2
  // messages, elapsed 20 and 30 (average 25): net average (105 - 50) / 3 = 18.
  now.node("G1", "F1", "si", 4, {{10, 5, 0}, {10, 40, 0}, {10, 60, 0}}, "S1");
  // Types 4 and 5 are the two sides of a sub-flow: the type 4 messages are expected as the input
  // count, 3, and the type 5 messages as the output count, 2.
  now.node("G1", "F1", "so", 5, {{10, 20, 0}, {10, 30, 0}}, "S1");
  now.node("G1", "F2", "plain", 1, {{10, 5, 0}});
  statistics_.current = now.ready();

  const auto rows = subFlowRows();
  ASSERT_EQ(rows.size(), 1u) << "F2 has no sub-flow";
  const zbn_zbntstsf_data_t& s = rows[0];
  EXPECT_EQ(text(s.usub_flow), "S1");
  EXPECT_EQ(text(s.umsg_flow), "F1");
  EXPECT_EQ(s.stsf_nodes, 2);
  EXPECT_EQ(s.stsf_omsgi, 3);
  EXPECT_EQ(s.stsf_omsgo, 2);
  EXPECT_EQ(s.stsf_oasec, 18);
  // No earlier snapshot is set, so the current average equals the overall one.
  EXPECT_EQ(s.stsf_casec, 18);
  EXPECT_EQ(s.stsf_omsec, 0) << "5 - 25 is raised to 0";
  EXPECT_EQ(s.stsf_oxsec, 35) << "60 - 25";
}

TEST_F(StatisticsRows, BrokerRowFromDiscoveryAndDefinedTree) {
  Snapshot now("B");
  now.node("G1", "F1", "in", 1, {{10, 5, 0}});
  now.node("G1", "F2", "in", 1, {});
  now.node("G2", "F9", "in", 1, {});
  statistics_.current = now.ready();

  struct Case {
    const char* name;
    bool found;
    int running;
    int stat, pid;
    std::string jobn, jbsdt, asid;
  } cases[] = {
      {"not discovered", false, 0, 0, 0, "", kZeroTime, ""},
      {"running", true, 1, 1, 4711, "JOB1", "2026121412000000", "A1"},
      {"stopped", true, 0, 2, 4711, "JOB1", "2026121412000000", "A1"},
  };
  for (const Case& c : cases) {
    // Starts every case from a fresh copy. The record is then filled even when found is false, so
    // the empty columns expected in that case must come from the flag and not from missing data.
    // The host name is expected in all three cases.
    collector_.discovered = DiscoveredBrokerCopy();
    collector_.discovered.found = c.found;
    collector_.discovered.systemName = "host1";
    collector_.discovered.record.running = c.running;
    collector_.discovered.record.adminAgentPID = 4711;
    std::strcpy(collector_.discovered.record.jobName, "JOB1");
    // Copies exactly 16 characters without a terminator, matching the 16 compared below.
    std::memcpy(collector_.discovered.record.startTime, "2026121412000000", 16);
    std::strcpy(collector_.discovered.record.asid, "A1");
    zbn_zbntstbr_data_t row;
    std::memset(&row, ' ', sizeof row);
    ASSERT_EQ(statistics_.getBrokerStats(&row, 0, ""), 1) << c.name;
    EXPECT_EQ(row.stbr_stat, c.stat) << c.name;
    EXPECT_EQ(row.stbr_pid, c.pid) << c.name;
    EXPECT_EQ(text(row.stbr_jobn), c.jobn) << c.name;
    EXPECT_EQ(std::string(row.stbr_jbsdt, 16), c.jbsdt) << c.name;
    EXPECT_EQ(text(row.stbr_asid), c.asid) << c.name;
    EXPECT_EQ(text(row.stbr_host), "host1") << c.name;
    // Groups and monitored flows are counted from the snapshot: G1 and G2, and F1, F2 and F9.
    // Flows without messages count too.
    EXPECT_EQ(row.stbr_egcnt, 2) << c.name;
    EXPECT_EQ(row.stbr_mfmon, 3) << c.name;
    EXPECT_EQ(row.stbr_mfact, 1) << c.name << ": F1 is the one started defined flow";
    EXPECT_EQ(row.stbr_omsgi, 1) << c.name;
  }
}

TEST_F(StatisticsRows, GroupRowsWalkEveryGroup) {
  Snapshot now("B");
  now.node("G1", "F1", "in", 1, {{10, 5, 0}});
  now.node("G1", "F2", "in", 1, {});
  now.node("G2", "F9", "in", 1, {{10, 5, 0}, {10, 5, 0}});
  now.group("G1")->setProcessId(321);
  // G1 is marked active and expects process state 1; G2 is left unmarked and expects 2.
  now.group("G1")->jobActive = 1;
  statistics_.current = now.ready();

  std::vector<zbn_zbntsteg_data_t> rows;
  brokerDataHandle cursor;
  zbn_zbntsteg_data_t row;
  std::memset(&row, ' ', sizeof row);
  while (statistics_.getExecGroupStats(&row, &cursor, 0, "") == 1) rows.push_back(row);
  EXPECT_EQ(cursor.outer, nullptr);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(text(rows[0].uexec_grop), "G1");
  // The snapshot gives G1 two flows, F1 and F2, but the active count is 1 because F1 is the
  // started one in the defined tree.
  EXPECT_EQ(rows[0].steg_mfmon, 2);
  EXPECT_EQ(rows[0].steg_mfact, 1);
  EXPECT_EQ(rows[0].steg_pid, 321);
  EXPECT_EQ(rows[0].steg_pstat, 1);
  EXPECT_EQ(rows[0].steg_omsgi, 1);
  EXPECT_EQ(text(rows[1].uexec_grop), "G2");
  EXPECT_EQ(rows[1].steg_mfact, 0) << "no defined group G2";
  EXPECT_EQ(rows[1].steg_pstat, 2);
  EXPECT_EQ(rows[1].steg_omsgi, 2);
}

TEST_F(StatisticsRows, HistoricalRowsAddTheFiguresCountedBeforeAReset) {
  Snapshot baseline("B");
  baseline.node("G1", "F1", "in", 1, {{10, 5, 0}});
  Snapshot beforeReset("B");
  beforeReset.node("G1", "F1", "in", 1, {{10, 5, 0}, {10, 5, 0}, {10, 5, 0}});
  Snapshot afterReset("B");
  afterReset.node("G1", "F1", "in", 1, {{10, 5, 0}, {10, 5, 0}});
  statistics_.current = afterReset.ready();
  statistics_.previous = baseline.ready();
  // Message counts run 1 in the baseline, 3 just before the reset and 2 after it. The historical
  // total is 3 + 2 = 5, and the current figure is 5 - 1 = 4.
  statistics_.resetHistory = beforeReset.ready();
  statistics_.interval = 900;

  auto rows = flowRows(1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].stmf_omsgi, 5) << "3 before the reset and 2 after";
  EXPECT_EQ(rows[0].stmf_cmsgi, 4) << "across the reset, over the historical interval";

  // Same snapshots with the history flag off. Running this after the historical walk also shows
  // that the walk did not add the earlier counts into the current snapshot itself.
  rows = flowRows(0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].stmf_omsgi, 2) << "on demand: the current snapshot alone";
}

}  // namespace
}  // namespace zbn
