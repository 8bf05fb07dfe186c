// End to end: QMQ_DEF, served by an on-demand inquiry that the collection
// thread runs when the framework asks, sampled through agfctl from zvxlocal
// monitoring a stand-in queue manager with its own command server.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"
#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

using namespace std::chrono_literals;
using agftest::columnOf;
using agftest::parseRows;
using agftest::Row;

constexpr char kQMgr[] = "QMDEF";
// The agent runs ten times slower than the fixture's clock, so that its
// sample interval of 300 seconds is long enough to tell apart from an answer.
constexpr double kAgentScale = 0.1;

constexpr char kObjects[] =
    "DEFINE QLOCAL(APP.IN) DESCR('orders in')\n"
    "DEFINE QLOCAL(APP.OUT)\n"
    "DEFINE QLOCAL(HUB) USAGE(XMITQ)\n"
    "DEFINE QALIAS(APP.ALIAS) TARGET(APP.IN)\n"
    "DEFINE QREMOTE(APP.REMOTE) RNAME(REMOTE.IN) RQMNAME(QMHUB) XMITQ(HUB)\n"
    "DEFINE QLOCAL(APP.CLUSTERED) CLUSTER(CL1)\n"
    "DEFINE QLOCAL(APP.OTHERCL) CLUSTER(CL2)\n";

class InquiriesEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    installation_.createAndStart(kQMgr);
    ASSERT_EQ(installation_.run("strvxcsv", {kQMgr}).exitCode, 0);
    const vx::test::RunResult defined = installation_.run("runvxsc", {kQMgr}, kObjects);
    ASSERT_EQ(defined.exitCode, 0) << defined.output;

    const std::string dir = installation_.root() + "/agent";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    socket_ = dir + "/agf.sock";
    const std::string commandFile = dir + "/agent.cfg";
    std::ofstream(commandFile) << "SET MANAGER NAME(" << kQMgr << ")\nPERFORM STARTMON SAMPINT(300)\n";
    agent_ = std::make_unique<agftest::Process>(std::vector<std::string>{ZVXLOCAL, commandFile}, socket_,
                                                std::to_string(kAgentScale));
    ASSERT_TRUE(waitForFirstSample()) << "no sample with the defined queues; agent: " << agent_->finish(10).out;
  }

  agftest::Outcome agfctl(std::vector<std::string> args) {
    args.insert(args.begin(), AGFCTL);
    return agftest::Process(args, socket_).finish(3000);
  }

  std::vector<Row> sample(const std::string& table, const std::vector<std::string>& options = {}) {
    return agftest::sampleRows(AGFCTL, socket_, table, options);
  }

  // Until the model holds the defined queues (real time, bounded generously).
  bool waitForFirstSample() {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!agent_->running()) return false;
      const agftest::Outcome queues = agfctl({"--json", "sample", "QMQUEUE", "--where", "QNAME=APP.OTHERCL"});
      if (!parseRows(queues.out).empty()) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  vx::test::Installation installation_;  // first: it sets the clock scale and the root
  std::string socket_;
  std::unique_ptr<agftest::Process> agent_;
};

std::vector<std::string> parameters(const std::vector<Row>& rows) { return columnOf(rows, "parm_name"); }

std::set<std::string> queuesOf(const std::vector<Row>& rows) {
  std::set<std::string> names;
  for (const Row& row : rows) names.insert(row.at("qname"));
  return names;
}

TEST_F(InquiriesEndToEnd, ARemoteQueueHasTheParametersOfItsType) {
  const std::vector<Row> rows = sample("QMQ_DEF", {"--where", "QNAME=APP.REMOTE"});
  EXPECT_EQ(parameters(rows), (std::vector<std::string>{"1", "2", "3", "6", "7", "8", "32", "33", "34", "38", "41",
                                                        "42", "45", "53", "54"}));
  for (const Row& row : rows) {
    EXPECT_EQ(row.at("originnode"), std::string(kQMgr) + "::VX");
    EXPECT_EQ(row.at("parm_desc"), row.at("parm_name"));
    EXPECT_EQ(row.at("uparm_val"), row.at("parm_value")) << row.at("parm_name");
    EXPECT_EQ(row.at("clusqmgr"), "");
  }
  const auto byParameter = agftest::byColumn(rows, "parm_name");
  EXPECT_EQ(byParameter.at("1").at("parm_value"), "APP.REMOTE");
  EXPECT_EQ(byParameter.at("32").at("parm_value"), "QMHUB");
  EXPECT_EQ(byParameter.at("33").at("parm_value"), "REMOTE.IN");
  EXPECT_EQ(byParameter.at("34").at("parm_value"), "HUB");
  EXPECT_EQ(byParameter.at("3").at("parm_value"), "6");
  EXPECT_EQ(byParameter.at("3").at("parm_type"), "QMQ_DEF.QTYPE");
  EXPECT_EQ(byParameter.at("7").at("parm_type"), "") << "a plain number";
}

TEST_F(InquiriesEndToEnd, ALocalQueueReportsTheDepthEventsBeforeTheServiceInterval) {
  const std::vector<std::string> names = parameters(sample("QMQ_DEF", {"--where", "QNAME=APP.IN"}));
  auto at = [&](const std::string& p) { return std::find(names.begin(), names.end(), p) - names.begin(); };
  ASSERT_LT(at("15"), static_cast<long>(names.size()));
  EXPECT_EQ(at("36") + 1, at("37"));
  EXPECT_EQ(at("37") + 1, at("16"));
  EXPECT_EQ(at("16") + 1, at("15"));
  EXPECT_EQ(names.back(), "55") << "use-queue, local queues only";
}

// (Names that only begin with the given one are selected as well; the
// framework's own filter then keeps equal names only, so that rule is tested
// beside the collector.)
TEST_F(InquiriesEndToEnd, AClusterQueueManagerNameReportsOnlyClusterQueues) {
  const std::vector<Row> rows = sample("QMQ_DEF", {"--where", "CLUSQMGR=QMDEF"});
  EXPECT_EQ(queuesOf(rows), (std::set<std::string>{"APP.CLUSTERED", "APP.OTHERCL"}));
  for (const Row& row : rows) EXPECT_EQ(row.at("clusqmgr"), kQMgr) << row.at("qname");
  const std::vector<Row> ofCluster = sample("QMQ_DEF", {"--where", "CLUSQMGR=QMDEF", "--where", "CLUSTER=CL1"});
  EXPECT_EQ(queuesOf(ofCluster), (std::set<std::string>{"APP.CLUSTERED"}));
  EXPECT_TRUE(sample("QMQ_DEF", {"--where", "CLUSQMGR=OTHER"}).empty());
}

// CLUSQMGR (and CLUSTER beside it) select the cluster queues whose names
// begin with the value; a "not equal" queue name leaves that queue out.
TEST_F(InquiriesEndToEnd, ClusterTermsSelectNamesThatBeginWithThem) {
  const struct {
    std::vector<std::string> where;
    std::set<std::string> queues;
  } cases[] = {
      {{"CLUSQMGR=QMD"}, {"APP.CLUSTERED", "APP.OTHERCL"}},
      {{"CLUSQMGR=QMD", "CLUSTER=CL"}, {"APP.CLUSTERED", "APP.OTHERCL"}},
      {{"CLUSQMGR=QMDEF", "CLUSTER=CL2"}, {"APP.OTHERCL"}},
      {{"CLUSQMGR=QMX"}, {}},
      {{"CLUSQMGR=QMD", "CLUSTER=CL3"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options;
    for (const std::string& term : c.where) options.insert(options.end(), {"--where", term});
    EXPECT_EQ(queuesOf(sample("QMQ_DEF", options)), c.queues) << c.where[0];
  }
  const std::set<std::string> others = queuesOf(sample("QMQ_DEF", {"--where", "QNAME!=APP.IN"}));
  EXPECT_TRUE(others.count("APP.OUT")) << "every other queue";
  EXPECT_FALSE(others.count("APP.IN"));
}

TEST_F(InquiriesEndToEnd, AClusterNameAloneReportsNoClusterQueue) {
  const std::vector<Row> rows = sample("QMQ_DEF", {"--where", "CLUSTER=CL1"});
  EXPECT_EQ(queuesOf(rows), (std::set<std::string>{"APP.CLUSTERED"})) << "the local queue in the cluster only";
  for (const Row& row : rows) EXPECT_NE(row.at("parm_name"), "43") << "no cluster queue's rows";
}

TEST_F(InquiriesEndToEnd, TwoQueueNamesInOredGroupsAskForEveryQueue) {
  const std::vector<Row> rows =
      sample("QMQ_DEF", {"--where", "QNAME=APP.IN", "--or", "--where", "QNAME=APP.OUT"});
  EXPECT_EQ(queuesOf(rows), (std::set<std::string>{"APP.IN", "APP.OUT"}));
}

TEST_F(InquiriesEndToEnd, ARequestIsServedInThePassItWakes) {
  // Just after the first sample: the next is 300 agent seconds away.
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Row> rows = sample("QMQ_DEF", {"--where", "QNAME=APP.OUT"});
  const double agentSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                              kAgentScale;
  EXPECT_FALSE(rows.empty());
  EXPECT_LT(agentSeconds, 150.0) << "answered long before the next sample is due";
}

}  // namespace
