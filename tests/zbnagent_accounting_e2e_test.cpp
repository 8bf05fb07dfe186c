// zbnagent's accounting and publish/subscribe statistics tables end to end: a
// stand-in broker under a private root publishes a flow's accounting once it is
// switched on with vxsichangeflowstats, and its group's publish/subscribe
// statistics; messages are put on the flow's input queue, the agent runs on a
// fast clock and agfctl reads the eight tables and watches a historical
// collection.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "agf_rows.h"
#include "zbnagent_process.h"

namespace {

using agftest::Row;
using broker::test::BrokerInstallation;
using zbnagenttest::BrokerAgent;
using zbnagenttest::put;

// One group publishing snapshots every 60, archives every 120 and its
// publish/subscribe statistics every 60 clock seconds; one flow.
constexpr const char* kDeployment =
    "group EG1\n  statsSnapInterval=60\n  statsArchiveInterval=120\n  pubsubStatsInterval=60\n"
    "flow Orders\n  state=started\n"
    "node IN\n  class=ComOrvVXInputNode\n  queueName=IN.Q\n  failureQueueName=FAIL.Q\n"
    "node Calc\n  class=ComOrvComputeNode\n"
    "node OUT\n  class=ComOrvVXOutputNode\n  queueName=OUT.Q\n";

long number(const Row& row, const std::string& column) {
  auto it = row.find(column);
  return it == row.end() ? -1 : std::atol(it->second.c_str());
}

long sum(const std::vector<Row>& rows, const std::string& column) {
  long total = 0;
  for (const Row& r : rows) total += number(r, column);
  return total;
}

class ZbnAgentAccountingE2E : public testing::Test {
 protected:
  void SetUp() override {
    RAS1_Configure("*:0");
    groups_ = zbnagenttest::agentGroups();
    if (groups_.empty()) GTEST_SKIP() << "needs root and the groups vxbrkrs and vxm (scripts/setup.sh creates them)";
    installation_.createAndStart("QM1");
    installation_.createBroker("BRK1", "QM1", kDeployment);
    ASSERT_EQ(installation_.start("BRK1").exitCode, 0) << installation_.brokerLog("BRK1");
    zbnagenttest::writeProfile(installation_);
    using zbn::testing::DiscoveryRoot;
    const std::string parms = installation_.root() + "/zbnagent.xml";
    // No sample is dropped while the test runs (5,000 publications of 60
    // clock seconds outlast its time limit on the fast clock): the sums below
    // count every message, and the first publish/subscribe sample is still the
    // oldest kept however slowly a loaded machine runs the test. Archives go to history.
    DiscoveryRoot::writeFile(parms, "<ZBNAgent discoveryInterval=\"30\" defaultRetainRecentSnapshotSamples=\"5000\" "
                                    "defaultRetainRecentArchiveSamples=\"5000\" defaultRetainRecentPubSubSamples=\"5000\"/>\n");
    // The accounting sub-collector traces its history registrations.
    setenv("AGF_TRACE", "*:0x80,zbnamfac:detail", 1);
    agent_ = std::make_unique<BrokerAgent>(installation_.root(), parms, groups_);
    unsetenv("AGF_TRACE");
    ASSERT_TRUE(agent_->serving()) << agent_->output();
  }
  std::vector<Row> sample(const std::string& table, const std::vector<std::string>& wheres = {}) {
    std::vector<std::string> args{"--json", "sample", table};
    for (const std::string& w : wheres) args.insert(args.end(), {"--where", w});
    agftest::Outcome outcome = agent_->agfctl(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return agftest::parseRows(outcome.out);
  }
  // Waits (BrokerAgent::waitFor) until the rows of the sample satisfy the test.
  template <class Test>
  bool eventually(const std::string& table, const std::vector<std::string>& wheres, Test test) {
    return agent_->waitFor([&] { return test(sample(table, wheres)); });
  }
  bool sumReaches(const std::string& table, const std::vector<std::string>& wheres, const std::string& column,
                  long total) {
    return eventually(table, wheres, [&](const std::vector<Row>& rows) { return sum(rows, column) == total; });
  }
  int changeFlowStats(const std::string& kind) {
    return installation_
        .runBroker("vxsichangeflowstats", {"BRK1", kind, "-e", "EG1", "-f", "Orders", "-c", "active", "-t", "basic",
                                           "-n", "advanced"})
        .exitCode;
  }

  BrokerInstallation installation_;
  std::vector<gid_t> groups_;
  std::unique_ptr<BrokerAgent> agent_;
};

TEST_F(ZbnAgentAccountingE2E, TheEightTablesShowWhatTheBrokerPublishes) {
  const std::vector<std::string> snapshots = {"QTYPE=1", "RTYPE=1", "MSG_FLOW=Orders"};
  const std::vector<std::string> archives = {"QTYPE=1", "RTYPE=2", "MSG_FLOW=Orders"};

  // Snapshots switched on, then archives while the messages go through: each
  // kind counts every message from its switch on, across its publications.
  ASSERT_EQ(changeFlowStats("-s"), 0);
  put("QM1", "IN.Q", 10);
  ASSERT_TRUE(sumReaches("ZBNTASMF", snapshots, "totm", 10)) << agent_->output();
  ASSERT_EQ(changeFlowStats("-a"), 0);
  put("QM1", "IN.Q", 12);
  ASSERT_TRUE(sumReaches("ZBNTASMF", snapshots, "totm", 22));
  put("QM1", "IN.Q", 8);
  ASSERT_TRUE(sumReaches("ZBNTASMF", snapshots, "totm", 30)) << "nothing lost when the flow was rebuilt";
  EXPECT_TRUE(sumReaches("ZBNTASMF", archives, "totm", 20));

  // Threads, nodes and terminals add up to the same messages.
  EXPECT_TRUE(sumReaches("ZBNTASTH", snapshots, "totm", 30));
  std::vector<std::string> calc = snapshots;
  calc.push_back("NODE_LABEL=Calc");
  EXPECT_TRUE(sumReaches("ZBNTASND", calc, "invc", 30));
  std::vector<std::string> calcIn = calc;
  calcIn.push_back("TERM_LABEL=in");
  EXPECT_TRUE(sumReaches("ZBNTASTR", calcIn, "invc", 30));
  std::vector<std::string> source = snapshots;
  source.insert(source.end(), {"NODE_LABEL=IN", "TERM_LABEL=out"});
  EXPECT_TRUE(sumReaches("ZBNTASTR", source, "invc", 30));

  // SAMPH picks one sample.
  Row counted;
  for (const Row& r : sample("ZBNTASMF", snapshots))
    if (number(r, "totm") > 0) counted = r;
  ASSERT_FALSE(counted.empty());
  const std::vector<Row> one = sample("ZBNTASMF", {"SAMPH=" + counted.at("samph")});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].at("totm"), counted.at("totm"));
  EXPECT_EQ(one[0].at("rtype"), "1");

  // Publish/subscribe statistics: the first publication of each kind has no
  // rates, the later ones have (the broker delivers its publications to the agent).
  const auto rated = [](const std::string& rate) {
    return [rate](const std::vector<Row>& rows) {
      for (const Row& r : rows)
        if (number(r, "int_time") > 0 && number(r, rate) > 0) return true;
      return false;
    };
  };
  EXPECT_TRUE(eventually("ZBNTPSST", {"QUERYTYPE=1"}, rated("cmsentr")));
  EXPECT_TRUE(eventually("ZBNTPSMS", {"QUERYTYPE=1"}, rated("msentr")));
  EXPECT_TRUE(eventually("ZBNTPSMG", {"QUERYTYPE=1"}, rated("msentr")));
  EXPECT_TRUE(eventually("ZBNTPSMT", {"QUERYTYPE=1"}, rated("msentr")));
  for (const char* table : {"ZBNTPSST", "ZBNTPSMS"}) {
    const std::vector<Row> rows = sample(table, {"QUERYTYPE=1"});
    ASSERT_FALSE(rows.empty()) << table;
    EXPECT_EQ(number(rows.back(), "int_time"), 0) << table << ": the oldest kept sample is the first";
  }

  // A historical collection returns each archive once over several intervals.
  agftest::Process watch({AGFCTL, "--json", "watch", "ZBNTASMF", "--situation", "UADVISOR_AS", "--interval", "60"},
                         installation_.root() + "/agf.sock");
  // Twenty statistics cycles of the agent: ten archive intervals of the broker.
  const int cycles = agent_->completedCycles() + 20;
  EXPECT_TRUE(agent_->waitFor([&] { return agent_->completedCycles() >= cycles; }, 21)) << agent_->output();
  watch.signal(SIGINT);
  const std::vector<Row> history = agftest::parseRows(watch.finish(600).out);
  std::set<std::string> handles;
  for (const Row& r : history) {
    EXPECT_EQ(r.at("rtype"), "2") << "the agent's historical accounting type is Archive";
    EXPECT_TRUE(handles.insert(r.at("exec_group") + "/" + r.at("samph")).second) << "archive " << r.at("samph")
                                                                                 << " twice";
  }
  EXPECT_GE(handles.size(), 4u) << "archives of several intervals";
  EXPECT_EQ(sum(history, "totm"), 20) << "every archive with messages in it";

  // Ending the watch withdrew its history registration.
  const auto withdrawn = [&] {
    return agent_->trace().find("Accounting history requests for BRK1: 0") != std::string::npos;
  };
  EXPECT_NE(agent_->trace().find("Accounting history requests for BRK1: 1"), std::string::npos) << agent_->trace();
  EXPECT_TRUE(agent_->waitFor(withdrawn)) << agent_->trace();
}

}  // namespace
