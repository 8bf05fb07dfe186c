// zbnagent's flow-statistics tables end to end: a stand-in broker whose flow
// carries monitoring nodes under a private root, messages put on its input
// queue, the agent on a fast clock; the five tables through agfctl, user
// statistics by take-action and "STAT_UID", and a statistics reset.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "vx/names.h"
#include "vx/vxc.h"
#include "zbnagent_process.h"

namespace {

using namespace std::chrono_literals;
using broker::test::BrokerInstallation;
using zbnagenttest::BrokerAgent;
using zbnagenttest::eventuallyShows;

std::string monitor(const std::string& name, const std::string& type, const std::string& subFlow = "") {
  return "node " + name + "\n  class=ComPellamMonitorNode\n  type=" + type +
         "\n  eventMessage=\n  collectQueueTime=yes\n  subFlowName=" + subFlow + "\n  activateNode=yes\n";
}

// One group, one flow: input, a monitored sub-flow and output.
std::string deployment() {
  return "group EG1\nflow Orders\n  state=started\n"
         "node IN\n  class=ComOrvVXInputNode\n  queueName=IN.Q\n  failureQueueName=FAIL.Q\n" +
         monitor("MON_IN", "input") + monitor("SUB_IN", "subFlowInput", "Pricing") +
         "node Calc\n  class=ComOrvComputeNode\n" + monitor("SUB_OUT", "subFlowOutput", "Pricing") +
         monitor("MON_OUT", "output") + "node OUT\n  class=ComOrvVXOutputNode\n  queueName=OUT.Q\n";
}

void put(const std::string& qmgr, const std::string& queue, int messages) {
  char name[48];
  vx::setField(name, qmgr);
  VXHCONN hconn = 0;
  VXLONG cc = 0, reason = 0;
  VXCONN(name, &hconn, &cc, &reason);
  ASSERT_EQ(cc, VXCC_OK) << reason;
  VXOD od = VXOD_DEFAULT;
  vx::setField(od.ObjectName, queue);
  VXHOBJ hobj = 0;
  VXOPEN(hconn, &od, VXOO_OUTPUT, &hobj, &cc, &reason);
  EXPECT_EQ(cc, VXCC_OK) << reason;
  for (int i = 0; i < messages && cc == VXCC_OK; ++i) {
    VXMD md = VXMD_DEFAULT;
    VXPMO pmo = VXPMO_DEFAULT;
    std::string body = "order " + std::to_string(i);
    VXPUT(hconn, hobj, &md, &pmo, static_cast<VXLONG>(body.size()), body.data(), &cc, &reason);
    EXPECT_EQ(cc, VXCC_OK) << reason;
  }
  VXCLOSE(hconn, &hobj, VXCO_NONE, &cc, &reason);
  VXDISC(&hconn, &cc, &reason);
}

std::string userName() {
  const struct passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "";
}

class ZbnAgentStatisticsE2E : public testing::Test {
 protected:
  void SetUp() override {
    RAS1_Configure("*:0");
    groups_ = zbnagenttest::agentGroups();
    if (groups_.empty()) GTEST_SKIP() << "needs root and the groups vxbrkrs and vxm (scripts/setup.sh creates them)";
    const std::string temp = installation_.root() + "/zbntmp/";
    std::filesystem::create_directories(temp);
    std::filesystem::create_directories(installation_.root() + "/opt/fvxi/lil");
    std::ofstream(installation_.root() + "/opt/fvxi/lil/zbnpnode.cfg") << "ZBNTempDirectory " << temp << "\n";
    installation_.createAndStart("QM1");
    installation_.createBroker("BRK1", "QM1", deployment());
    installation_.addPlugin("BRK1", ZBNPNODE64, 64);
    ASSERT_EQ(installation_.start("BRK1").exitCode, 0) << installation_.brokerLog("BRK1");
    const std::string install = installation_.root() + "/opt/vxsi61";
    using zbn::testing::DiscoveryRoot;
    DiscoveryRoot::writeFile(installation_.root() + "/var/vxsi/install.properties", "home" + install + "=6.1.0.2\n");
    DiscoveryRoot::writeFile(install + "/bin/vxsiprofile",
                             std::string("PATH='") + BROKER_BIN_DIR + "':\"$PATH\"; export PATH\n");
    const std::string parms = installation_.root() + "/zbnagent.xml";
    DiscoveryRoot::writeFile(parms, "<ZBNAgent discoveryInterval=\"30\" defaultStatisticInterval=\"60\"/>\n");
    agent_ = std::make_unique<BrokerAgent>(installation_.root(), parms, groups_);
    ASSERT_TRUE(agent_->serving()) << agent_->output();
  }
  std::string sample(std::vector<std::string> args) {
    args.insert(args.begin(), {"--json", "sample"});
    agftest::Outcome outcome = agent_->agfctl(args);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome.out;
  }
  std::string action(const std::string& command) {
    return agent_->agfctl({"--json", "action", "--node", "BRK1::ZBNB", command}).out;
  }

  BrokerInstallation installation_;
  std::vector<gid_t> groups_;
  std::unique_ptr<BrokerAgent> agent_;
};

TEST_F(ZbnAgentStatisticsE2E, TheFiveTablesCountTheMessagesSentWithUserStatisticsAndAReset) {
  put("QM1", "IN.Q", 20);
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":20", 120)) << agent_->output();
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTSTBR", "\"stbr_omsgi\":20", 60)) << sample({"ZBNTSTBR"});
  EXPECT_NE(sample({"ZBNTSTEG"}).find("\"steg_omsgi\":20"), std::string::npos) << sample({"ZBNTSTEG"});
  const std::string nodes = sample({"ZBNTSTFN", "--where", "SUB_FLOW=Pricing"});
  EXPECT_NE(nodes.find("\"node_label\":\"SUB_IN\""), std::string::npos) << nodes;
  EXPECT_EQ(nodes.find("\"node_label\":\"MON_IN\""), std::string::npos) << nodes;
  const std::string subFlows = sample({"ZBNTSTSF"});
  EXPECT_NE(subFlows.find("\"sub_flow\":\"Pricing\""), std::string::npos) << subFlows;
  EXPECT_NE(subFlows.find("\"stsf_omsgi\":20"), std::string::npos) << subFlows;

  // The requesting user's own pair: one sample before and one after 10 more messages.
  const std::string user = userName();
  const std::string created = action("BN createUserStatistics '0'");
  EXPECT_NE(created.find("\"result\":0,"), std::string::npos) << created;
  put("QM1", "IN.Q", 10);
  EXPECT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":30", 120)) << sample({"ZBNTSTMF"});
  const std::string sampled = action("BN sampleUserStatistics");
  EXPECT_NE(sampled.find("\"result\":0,"), std::string::npos) << sampled;
  const std::string own = sample({"ZBNTSTMF", "--where", "STAT_UID=" + user});
  EXPECT_NE(own.find("\"stmf_omsgi\":30"), std::string::npos) << own;
  EXPECT_NE(own.find("\"stmf_cmsgi\":10"), std::string::npos) << own;
  EXPECT_EQ(sample({"ZBNTSTMF", "--where", "STAT_UID=nobody"}).find("stmf_omsgi"), std::string::npos);

  // The resetStatistics take-action zeroes the counts.
  action("BN resetStatistics");
  EXPECT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":0", 120)) << sample({"ZBNTSTMF"});
}

}  // namespace
