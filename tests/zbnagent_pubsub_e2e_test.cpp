// zbnagent's publish/subscribe tables and flow commands end to end: a
// stand-in broker with neighbours, access-control entries, a configuration
// manager's subscription and a retained publication under a private root,
// the agent on a fast clock, agfctl samples and take-action commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zbnagent_process.h"

namespace {

using zbnagenttest::BrokerAgent;
using zbnagenttest::eventuallyShows;

class ZbnPubSubE2E : public testing::Test {
 protected:
  void SetUp() override {
    RAS1_Configure("*:0");
    groups_ = zbnagenttest::agentGroups();
    if (groups_.empty()) GTEST_SKIP() << "needs root and the groups vxbrkrs and vxm (scripts/setup.sh creates them)";
    installation_.createAndStart("QM1");
    installation_.createBroker("BRK1", "QM1", "group G1\nflow F1\nnode C\n  class=ComOrvComputeNode\n");
    zbn::testing::DiscoveryRoot::writeFile(installation_.files("BRK1").workDir + "/pubsub",
                                           "neighbour BRK2 coll-1 QM2\n"
                                           "neighbour BRK2 coll-1 QM3 IN.Q\n"
                                           "acl a/b alice allow deny inherit\n"
                                           "configmgr CM CFGQM\n");
    ASSERT_EQ(installation_.start("BRK1").exitCode, 0) << installation_.brokerLog("BRK1");
    zbnagenttest::writeProfile(installation_);
    using zbn::testing::DiscoveryRoot;
    parameters_ = installation_.root() + "/zbnagent.xml";
    DiscoveryRoot::writeFile(parameters_, "<ZBNAgent discoveryInterval=\"30\"/>\n");
  }
  int vxsibrk(const std::vector<std::string>& args) { return installation_.runBroker("vxsibrk", args).exitCode; }
  static agftest::Outcome action(const BrokerAgent& agent, const std::string& command) {
    return agent.agfctl({"--json", "action", "--node", "BRK1::ZBNB", command});
  }

  broker::test::BrokerInstallation installation_;
  std::vector<gid_t> groups_;
  std::string parameters_;
};

TEST_F(ZbnPubSubE2E, PublishSubscribeTablesAndFlowCommands) {
  ASSERT_EQ(vxsibrk({"publish", "BRK1", "r/t", "--retained"}), 0);
  BrokerAgent agent(installation_.root(), parameters_, groups_);
  ASSERT_TRUE(agent.serving()) << agent.output();

  // The deployment's publish/subscribe objects.
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTDSEN", "\"dsen_nuuid\":\"BRK2\",\"dsen_cuuid\":\"coll-1\",\"dsen_qmgr\":\"QM3\""))
      << agent.output();
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTDSEA", "\"dsea_princ\":\"alice\",\"dsea_pub\":\"allow\",\"dsea_sub\":\"deny\""))
      << agent.output();
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTDSES", "\"dses_clnt\":\"CM:CFGQM:SYSTEM.BROKER.ADMIN.REPLY\""))
      << agent.output();
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTBRKR", "CFGQM")) << agent.output();
  ASSERT_TRUE(eventuallyShows(agent, "ZBNTDSER", "\"topic\":\"r/t\"")) << agent.output();

  // A retained publication deleted through the agent leaves ZBNTDSER.
  agftest::Outcome deleted = action(agent, "BN retainedpubdelete 'r/t'");
  EXPECT_NE(deleted.out.find("\"result\":0"), std::string::npos) << deleted.out << deleted.err;
  // Waited for over the agent's cycles, not a count of samples: on a busy
  // machine a few hundred samples can all come before the next refresh.
  EXPECT_TRUE(agent.waitFor(
      [&] { return agent.agfctl({"--json", "sample", "ZBNTDSER"}).out.find("r/t") == std::string::npos; }))
      << agent.output();

  // Stopping and starting a flow through the agent shows in ZBNTDFMF.
  ASSERT_TRUE(eventuallyShows(agent, "ZBNTDFMF", "\"msg_flow\":\"F1\"")) << agent.output();
  agftest::Outcome stop = action(agent, "BN mflowstop 'G1' 'F1'");
  EXPECT_NE(stop.out.find("\"result\":0"), std::string::npos) << stop.out << stop.err;
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTDFMF", "\"dfmf_stat\":\"Stopped\"")) << agent.output();
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTBREV", "\"brev_evnt\":6,\"brev_qual1\":\"G1\"")) << agent.output();
  agftest::Outcome start = action(agent, "BN mflowstart 'G1' 'F1'");
  EXPECT_NE(start.out.find("\"result\":0"), std::string::npos) << start.out << start.err;
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTDFMF", "\"dfmf_stat\":\"Started\"")) << agent.output();

  agftest::Outcome shutdown = agent.agfctl({"shutdown"});
  EXPECT_EQ(shutdown.status, 0) << shutdown.err;
  EXPECT_EQ(agent.exitStatus(), 0) << agent.output();
}

}  // namespace
