// zbnagent's broker and definition tables end to end: two stand-in brokers
// with execution groups, flows and nodes under a private root, the agent on
// a fast clock, agfctl samples, a changed flow setting, a broker that stops
// answering and a historical collection.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zbnagent_process.h"

namespace {

using namespace std::chrono_literals;
using broker::test::BrokerInstallation;
using zbnagenttest::BrokerAgent;
using zbnagenttest::eventuallyShows;

// Two groups; flows with compute and throw nodes, one flow stopped.
const char kDeployment[] =
    "group EG1\n"
    "flow Orders\n"
    "  commitCount=3\n"
    "node Calc\n"
    "  class=ComOrvComputeNode\n"
    "  computeExpression=Orders_Compute\n"
    "node Fail\n"
    "  class=ComOrvThrowNode\n"
    "  every=1000000000\n"
    "  messageNumber=3001\n"
    "  messageText=order-failed\n"
    "flow Audit\n"
    "  state=stopped\n"
    "node Calc\n"
    "  class=ComOrvComputeNode\n"
    "group EG2\n"
    "flow Billing\n"
    "node Calc\n"
    "  class=ComOrvComputeNode\n";

size_t occurrences(const std::string& text, const std::string& fragment) {
  size_t n = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
  return n;
}

class ZbnAgentDefinitionsE2E : public testing::Test {
 protected:
  void SetUp() override {
    RAS1_Configure("*:0");
    groups_ = zbnagenttest::agentGroups();
    if (groups_.empty()) GTEST_SKIP() << "needs root and the groups vxbrkrs and vxm (scripts/setup.sh creates them)";
    for (const char* name : {"BRK1", "BRK2"}) {
      const std::string qmgr = std::string("QM") + name[3];
      installation_.createAndStart(qmgr);
      installation_.createBroker(name, qmgr, kDeployment);
      ASSERT_EQ(installation_.start(name).exitCode, 0) << installation_.brokerLog(name);
    }
    zbnagenttest::writeProfile(installation_);
    using zbn::testing::DiscoveryRoot;
    const std::string parms = installation_.root() + "/zbnagent.xml";
    DiscoveryRoot::writeFile(parms, "<ZBNAgent discoveryInterval=\"30\" defaultCollectNodeData=\"yes\"/>\n");
    agent_ = std::make_unique<BrokerAgent>(installation_.root(), parms, groups_);
    ASSERT_TRUE(agent_->serving()) << agent_->output();
    // The first full load of both brokers.
    ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTDFFN", "\"broker\":\"BRK2\"")) << agent_->output();
    ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTDFFN", "\"broker\":\"BRK1\"")) << agent_->output();
  }
  std::string sample(std::vector<std::string> args) {
    args.insert(args.begin(), {"--json", "sample"});
    agftest::Outcome outcome = agent_->agfctl(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome.out;
  }
  int vxsibrk(const std::vector<std::string>& args) { return installation_.runBroker("vxsibrk", args).exitCode; }

  BrokerInstallation installation_;
  std::vector<gid_t> groups_;
  std::unique_ptr<BrokerAgent> agent_;
};

TEST_F(ZbnAgentDefinitionsE2E, TheTablesShowTheDeploymentOfOneOrBothBrokers) {
  const std::string brokers = sample({"ZBNTBRKR"});
  for (const char* name : {"BRK1", "BRK2"}) {
    EXPECT_NE(brokers.find(std::string("\"broker\":\"") + name + "\",\"brkr_bstat\":1,\"brkr_egcnt\":2"),
              std::string::npos)
        << brokers;
  }
  EXPECT_NE(brokers.find("\"brkr_mfcnt\":3,\"brkr_mfact\":2,\"brkr_mfina\":1"), std::string::npos) << brokers;
  EXPECT_NE(brokers.find("\"brkr_tlevl\":\"none\""), std::string::npos) << brokers;

  const std::string groups = sample({"ZBNTDFEG", "--node", "BRK1::ZBNB"});
  EXPECT_EQ(occurrences(groups, "\"broker\":\"BRK1\""), 2u) << groups;
  EXPECT_EQ(occurrences(groups, "\"broker\":\"BRK2\""), 0u) << groups;
  EXPECT_NE(groups.find("\"exec_group\":\"EG1\",\"dfeg_mfcnt\":2,\"dfeg_mfact\":1"), std::string::npos) << groups;
  EXPECT_EQ(occurrences(sample({"ZBNTDFEG"}), "\"exec_group\":\"EG2\""), 2u);

  const std::string flows = sample({"ZBNTDFMF", "--node", "BRK2::ZBNB", "--where", "EXEC_GROUP=EG1"});
  EXPECT_EQ(occurrences(flows, "\"msg_flow\":"), 2u) << flows;
  EXPECT_NE(flows.find("\"msg_flow\":\"Orders\",\"dfmf_mftyp\":2,\"dfmf_stat\":\"Started\""), std::string::npos)
      << flows;
  EXPECT_NE(flows.find("\"msg_flow\":\"Audit\",\"dfmf_mftyp\":2,\"dfmf_stat\":\"Stopped\""), std::string::npos)
      << flows;
  EXPECT_NE(flows.find("\"dfmf_cmcnt\":3"), std::string::npos) << flows;
  EXPECT_NE(flows.find("\"dfmf_saon\":\"inactive\""), std::string::npos) << flows;

  const std::string nodes = sample({"ZBNTDFFN", "--node", "BRK1::ZBNB", "--where", "MSG_FLOW=Orders"});
  EXPECT_EQ(occurrences(nodes, "\"node_label\":"), 2u) << nodes;
  EXPECT_NE(nodes.find("\"node_label\":\"Calc\",\"node_name\":\"ComOrvComputeNode\",\"dffn_attr1\":\"Orders_Compute\","
                       "\"dffn_desc1\":8"),
            std::string::npos)
      << nodes;
  EXPECT_NE(nodes.find("\"dffn_attr1\":\"3001\",\"dffn_desc1\":14,\"dffn_attr2\":\"order-failed\",\"dffn_desc2\":15"),
            std::string::npos)
      << nodes;

  const std::string attributes = sample({"ZBNTDFNA", "--equals", "EXEC_GROUP", "EG1", "--equals", "MSG_FLOW",
                                         "Orders", "--equals", "NODE_LABEL", "Fail"});
  EXPECT_EQ(occurrences(attributes, "\"broker\":\"BRK1\""), 3u) << attributes;
  EXPECT_EQ(occurrences(attributes, "\"broker\":\"BRK2\""), 3u) << attributes;
  EXPECT_NE(attributes.find("\"dfna_name\":\"messageText\",\"dfna_val\":\"order-failed\""), std::string::npos)
      << attributes;
  EXPECT_EQ(occurrences(sample({"ZBNTDFNA", "--equals", "EXEC_GROUP", "EG1"}), "\"dfna_name\""), 0u);
}

TEST_F(ZbnAgentDefinitionsE2E, AChangedFlowSettingShowsThroughTheRefreshAndASilentBrokerEndsTheWait) {
  ASSERT_EQ(vxsibrk({"flow", "BRK1", "EG1", "Orders", "commitCount", "7"}), 0);
  EXPECT_TRUE(eventuallyShows(*agent_, "ZBNTDFMF", "\"msg_flow\":\"Orders\",\"dfmf_mftyp\":2,\"dfmf_stat\":"
                                                   "\"Started\",\"dfmf_pncnt\":2,\"dfmf_addin\":0,\"dfmf_cmcnt\":7"))
      << agent_->output();

  // The broker stops answering: a later sample waits for its refresh until
  // 48 seconds after the issue and shows the rows held before.
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "noreply", "on"}), 0);
  ASSERT_EQ(vxsibrk({"flow", "BRK1", "EG1", "Orders", "commitCount", "9"}), 0);
  for (int i = 0; i < 3; ++i) {
    const std::string flows = sample({"ZBNTDFMF", "--node", "BRK1::ZBNB"});
    EXPECT_NE(flows.find("\"dfmf_cmcnt\":7"), std::string::npos) << flows;
    EXPECT_EQ(flows.find("\"dfmf_cmcnt\":9"), std::string::npos) << flows;
  }
  EXPECT_EQ(vxsibrk({"switch", "BRK1", "noreply", "off"}), 0);
}

// The broker answers nothing for a while: the commands the agent sends
// meanwhile (a sample's retained-publication and broker-control refreshes, the
// load a flow change asks for) are lost. Once nobody waits for them any more
// the agent gives them up, so that after the broker answers again the next
// samples ask again: the changed flow, a retained publication and a trace
// level set afterwards all show, without a restart of the agent.
TEST_F(ZbnAgentDefinitionsE2E, WhatWasAskedWhileTheBrokerWasSilentShowsOnceItAnswersAgain) {
  agent_.reset();
  const std::string parms = installation_.root() + "/zbnagent-silent.xml";
  zbn::testing::DiscoveryRoot::writeFile(
      parms, "<ZBNAgent discoveryInterval=\"30\" defaultCollectNodeData=\"yes\" commandTimeoutInterval=\"30\" "
             "maximumCommandRetryCount=\"1\"/>\n");
  agent_ = std::make_unique<BrokerAgent>(installation_.root(), parms, groups_);
  ASSERT_TRUE(agent_->serving()) << agent_->output();
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTDFMF", "\"dfmf_cmcnt\":3")) << agent_->output();
  ASSERT_EQ(vxsibrk({"publish", "BRK1", "before/silence", "--retained"}), 0);
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTDSER", "\"topic\":\"before/silence\"")) << agent_->output();

  ASSERT_EQ(vxsibrk({"switch", "BRK1", "noreply", "on"}), 0);
  ASSERT_EQ(vxsibrk({"flow", "BRK1", "EG1", "Orders", "commitCount", "9"}), 0);
  // Samples over a few cycles: their refreshes, and the load of the flow
  // change, go out and stay unanswered.
  agent_->waitFor([&] {
    sample({"ZBNTDSER", "--node", "BRK1::ZBNB"});
    sample({"ZBNTBRKR", "--node", "BRK1::ZBNB"});
    return false;
  }, 4);
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "noreply", "off"}), 0);
  ASSERT_EQ(vxsibrk({"publish", "BRK1", "after/silence", "--retained"}), 0);
  ASSERT_EQ(installation_.runBroker("vxsichangetrace", {"BRK1", "-l", "debug"}).exitCode, 0);

  EXPECT_TRUE(eventuallyShows(*agent_, "ZBNTDSER", "\"topic\":\"after/silence\"")) << agent_->output();
  EXPECT_TRUE(agent_->waitFor([&] {
    return sample({"ZBNTBRKR", "--node", "BRK1::ZBNB"}).find("\"brkr_tlevl\":\"debug\"") != std::string::npos;
  })) << agent_->output();
  EXPECT_TRUE(agent_->waitFor([&] {
    return sample({"ZBNTDFMF", "--node", "BRK1::ZBNB"}).find("\"dfmf_cmcnt\":9") != std::string::npos;
  })) << agent_->output();
}

TEST_F(ZbnAgentDefinitionsE2E, AHistoricalCollectionReturnsEveryBrokersRowsAtEachInterval) {
  agftest::Outcome watch = agent_->agfctl({"--json", "watch", "ZBNTDFEG", "--situation", "UADVISOR_DF", "--interval",
                                           "60", "--node", "BRK1::ZBNB", "--count", "8"});
  EXPECT_EQ(watch.status, 0) << watch.err;
  EXPECT_EQ(occurrences(watch.out, "\"broker\":\"BRK1\""), 4u) << watch.out;
  EXPECT_EQ(occurrences(watch.out, "\"broker\":\"BRK2\""), 4u) << "every subnode, two intervals: " << watch.out;
}

}  // namespace
