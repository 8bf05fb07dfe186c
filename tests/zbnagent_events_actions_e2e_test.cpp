// zbnagent's broker events and broker take-action commands end to end: a
// stand-in broker on a stand-in queue manager under a private root, the agent
// on a fast clock, agfctl against its framework socket.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "agf/ras1.h"
#include "agf_test_process.h"
#include "testing/broker_test_fixture.h"
#include "zbnagent_process.h"

namespace {

using namespace std::chrono_literals;
using zbnagenttest::BrokerAgent;
using zbnagenttest::eventuallyShows;

class ZbnEventsActionsE2E : public testing::Test {
 protected:
  void SetUp() override {
    RAS1_Configure("*:0");
    groups_ = zbnagenttest::agentGroups();
    if (groups_.empty()) GTEST_SKIP() << "needs root and the groups vxbrkrs and vxm (scripts/setup.sh creates them)";
    zbnagenttest::startBrokers(installation_, {"BRK1"});
    parameters_ = installation_.root() + "/zbnagent.xml";
    zbn::testing::DiscoveryRoot::writeFile(parameters_, "<ZBNAgent discoveryInterval=\"30\"/>\n");
  }
  int vxsibrk(const std::vector<std::string>& args) { return installation_.runBroker("vxsibrk", args).exitCode; }
  // A take-action command on BRK1 through agfctl, as JSON.
  static agftest::Outcome action(const BrokerAgent& agent, const std::string& command) {
    return agent.agfctl({"--json", "action", "--node", "BRK1::ZBNB", command});
  }

  broker::test::BrokerInstallation installation_;
  std::vector<gid_t> groups_;
  std::string parameters_;
};

TEST_F(ZbnEventsActionsE2E, BrokerEventsArePushedAndRetainedAndCommandsAnswered) {
  BrokerAgent agent(installation_.root(), parameters_, groups_);
  ASSERT_TRUE(agent.serving()) << agent.output();
  // The registration brings the broker's retained Status at once.
  ASSERT_TRUE(eventuallyShows(agent, "ZBNTBREV", "\"brev_type\":\"Status\",\"brev_evnt\":5,\"brev_qual1\":\"BRK1\""))
      << agent.output();

  // A flow stopped at the broker: its Status event reaches an open watch.
  agftest::Process watch({AGFCTL, "--json", "watch", "ZBNTBREV", "--where", "BREV_EVNT=6", "--count", "1"},
                         installation_.root() + "/agf.sock");
  // The watch's request opens at its own pace: the flow changes state until it has a row.
  bool stopped = false;
  agent.waitFor([&] {
    if (!watch.running()) return true;
    EXPECT_EQ(vxsibrk({"flow", "BRK1", "EG1", "F0", "state", stopped ? "started" : "stopped"}), 0);
    stopped = !stopped;
    return false;
  }, zbnagenttest::kCycles, 300ms);
  agftest::Outcome pushed = watch.finish(600);
  EXPECT_EQ(pushed.status, 0) << pushed.err;
  EXPECT_NE(pushed.out.find("\"brev_type\":\"Status\",\"brev_evnt\":6,\"brev_qual1\":\"EG1\",\"brev_desc1\":1"),
            std::string::npos)
      << pushed.out;
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTBREV", "\"brev_evnt\":6,\"brev_qual1\":\"EG1\"")) << agent.output();

  // The broker's publish/subscribe events.
  ASSERT_EQ(vxsibrk({"event", "BRK1", "topic", "create", "a/b"}), 0);
  ASSERT_EQ(vxsibrk({"event", "BRK1", "security", "change"}), 0);
  ASSERT_EQ(vxsibrk({"event", "BRK1", "warning", "Q1"}), 0);
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTBREV", "\"brev_type\":\"Topic\",\"brev_evnt\":11,\"brev_qual1\":\"a/b\""))
      << agent.output();
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTBREV", "\"brev_type\":\"Security\",\"brev_evnt\":3")) << agent.output();
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTBREV", "\"brev_type\":\"Overfl/Queue\",\"brev_evnt\":2"))
      << agent.output();

  // A broker command answered with the broker's result and reason.
  ASSERT_EQ(vxsibrk({"publish", "BRK1", "a/b", "--retained"}), 0);
  agftest::Outcome deleted = action(agent, "BN retainedpubdelete 'a/b'");
  EXPECT_EQ(deleted.status, 0) << deleted.err;
  EXPECT_NE(deleted.out.find("\"result\":0"), std::string::npos) << deleted.out;

  // Unknown groups are refused in the agent; the statistics commands reach
  // the flow-statistics sub-collector.
  EXPECT_NE(action(agent, "BN mflowstop 'G9' 'F1'").out.find("\"result\":9088"), std::string::npos);
  const agftest::Outcome reset = action(agent, "BN resetStatistics");
  EXPECT_NE(reset.out.find("\"result\":"), std::string::npos) << reset.out;
  EXPECT_EQ(reset.out.find("\"result\":9611"), std::string::npos) << reset.out;
  EXPECT_NE(action(agent, "BN mflowstop G1").out.find("\"result\":9080"), std::string::npos);

  // Two commands waiting at once each get their own reply.
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "delay", "10"}), 0);
  const std::string socket = installation_.root() + "/agf.sock";
  agftest::Process first({AGFCTL, "--json", "action", "--node", "BRK1::ZBNB", "BN retainedpubdelete 'x/1'"}, socket);
  agftest::Process second({AGFCTL, "--json", "action", "--node", "BRK1::ZBNB", "BN allretainedpubdelete 'x/#'"},
                          socket);
  EXPECT_TRUE(agent.waitFor([&] { return !first.running() && !second.running(); })) << agent.output();
  agftest::Outcome one = first.finish(600);
  agftest::Outcome two = second.finish(600);
  EXPECT_NE(one.out.find("\"result\":0"), std::string::npos) << one.out << one.err;
  EXPECT_NE(two.out.find("\"result\":0"), std::string::npos) << two.out << two.err;
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "delay", "0"}), 0);

  // A broker that does not answer: 9600 after the 48 seconds of the wait.
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "noreply", "on"}), 0);
  agftest::Outcome silent = action(agent, "BN retainedpubdelete 'a/b'");
  EXPECT_NE(silent.out.find("\"result\":9600"), std::string::npos) << silent.out << silent.err;
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "noreply", "off"}), 0);

  agftest::Outcome shutdown = agent.agfctl({"shutdown"});
  EXPECT_EQ(shutdown.status, 0) << shutdown.err;
  EXPECT_EQ(agent.exitStatus(), 0) << agent.output();
}

// The two ways of a controlled stop, each while a broker command waits for a
// broker that does not answer.
struct StopWay {
  const char* name;
  bool signal;
};

void PrintTo(const StopWay& way, std::ostream* out) { *out << way.name; }

class ZbnStopWhileACommandWaits : public ZbnEventsActionsE2E, public testing::WithParamInterface<StopWay> {};

// The command's wait (48 clock seconds) holds the subnode lock that the stop
// takes: the stop wakes the wait first, so the command answers 9600 and the
// agent ends at once. The agent runs on a real-time clock, so that waiting
// the command out would take 48 seconds.
TEST_P(ZbnStopWhileACommandWaits, TheStopWakesTheCommandsWait) {
  BrokerAgent agent(installation_.root(), parameters_, groups_,
                    {{"AGF_TIME_SCALE", "1"}, {"AGF_TRACE", "zbnagent:detail"}});
  ASSERT_TRUE(agent.serving()) << agent.output();
  ASSERT_TRUE(zbnagenttest::eventuallyLists(agent, "BRK1::ZBNB", true)) << agent.output();
  // The broker's UUID is known once a command reaches the broker and is answered.
  ASSERT_TRUE(agent.waitFor([&] { return action(agent, "BN retainedpubdelete 'x/y'").out.find("\"result\":0") !=
                                         std::string::npos; }))
      << agent.output();
  const auto commandsSeen = [&] {
    const std::string trace = agent.trace();
    int seen = 0;
    for (size_t at = trace.find("Take action command user id"); at != std::string::npos;
         at = trace.find("Take action command user id", at + 1))
      ++seen;
    return seen;
  };
  const int before = commandsSeen();

  ASSERT_EQ(vxsibrk({"switch", "BRK1", "noreply", "on"}), 0);
  agftest::Process waiting({AGFCTL, "--json", "action", "--node", "BRK1::ZBNB", "BN retainedpubdelete 'a/b'"},
                           installation_.root() + "/agf.sock");
  ASSERT_TRUE(agent.waitFor([&] { return commandsSeen() > before; })) << agent.trace();
  const auto stopped = std::chrono::steady_clock::now();
  if (GetParam().signal) {
    agent.signal(SIGTERM);
  } else {
    EXPECT_EQ(agent.agfctl({"shutdown"}).status, 0);
  }
  EXPECT_EQ(agent.exitStatus(), 0) << agent.output();
  // Half the command's wait, however loaded the machine: the stop did not wait it out.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(24)) << agent.output();
  const agftest::Outcome answered = waiting.finish(600);
  EXPECT_NE(answered.out.find("\"result\":9600"), std::string::npos) << answered.out << answered.err;
  ASSERT_EQ(vxsibrk({"switch", "BRK1", "noreply", "off"}), 0);
}

INSTANTIATE_TEST_SUITE_P(BothWays, ZbnStopWhileACommandWaits,
                         testing::Values(StopWay{"AgfctlShutdown", false}, StopWay{"Sigterm", true}),
                         [](const testing::TestParamInfo<StopWay>& info) { return info.param.name; });

}  // namespace
