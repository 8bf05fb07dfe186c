// zbnagent's flow-statistics tables end to end: a stand-in broker whose flow
// carries monitoring nodes under a private root, messages put on its input
// queue, the agent on a fast clock; the five tables through agfctl, user
// statistics by take-action and "STAT_UID", a statistics reset, historical
// collection over its history cycle, a segment the broker made again, and
// the flow events of a node that raises exceptions, pushed to a watch and
// replayed by a sample.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "agf/ras1.h"
#include "broker/control.h"
#include "broker/paths.h"
#include "clock/clock.h"
#include "vx/testing/vx_test_client.h"
#include "zbnagent_process.h"

namespace {

using namespace std::chrono_literals;
using broker::test::BrokerInstallation;
using zbnagenttest::BrokerAgent;
using zbnagenttest::put;
using zbnagenttest::eventuallyShows;
using zbnagenttest::kCycles;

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

// A flow whose node raises an exception for every message, behind a monitoring node.
std::string faultyFlow() {
  return "group EG2\nflow Faulty\n  state=started\n"
         "node IN\n  class=ComOrvVXInputNode\n  queueName=FAULT.Q\n  failureQueueName=FAIL.Q\n" +
         monitor("MON_F", "input") + "node THROW\n  class=ComOrvThrowNode\n  messageText=priced-badly\n" +
         "node OUT\n  class=ComOrvVXOutputNode\n  queueName=OUT.Q\n";
}

// The rows of agfctl's JSON output, one object a line.
std::vector<std::string> jsonRows(const std::string& out) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (out[start] == '{') rows.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

// An integer column of a JSON row; -1 when it is not there.
long integerColumn(const std::string& row, const std::string& column) {
  const std::string key = "\"" + column + "\":";
  const size_t at = row.find(key);
  return at == std::string::npos ? -1 : std::strtol(row.c_str() + at + key.size(), nullptr, 10);
}

std::string userName() {
  const struct passwd* entry = getpwuid(geteuid());
  return entry != nullptr ? entry->pw_name : "";
}

// The overall message count of a flow's ZBNTSTMF row; -1 without the row.
long flowCount(const std::string& sampled, const std::string& flow) {
  for (const std::string& row : jsonRows(sampled))
    if (row.find("\"msg_flow\":\"" + flow + "\"") != std::string::npos) return integerColumn(row, "stmf_omsgi");
  return -1;
}

// The process of a broker's execution group ("Morvenex BROKER GROUP"); -1 when it does not run.
long groupProcess(const BrokerInstallation& installation, const std::string& broker, const std::string& group) {
  const long adminAgent =
      std::stol(broker::readValue(installation.files(broker).values, "AdminAgentPID").value_or("-1"));
  for (long pid : broker::test::childrenOf(adminAgent)) {
    std::string command = zbnagenttest::readFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(command.begin(), command.end(), '\0', ' ');
    if (command.find(" " + broker + " " + group + " ") != std::string::npos) return pid;
  }
  return -1;
}

// Whether the broker reports a group ready: its process has started its
// flows (and their monitoring nodes) since it was last started.
bool groupReady(const BrokerInstallation& installation, const std::string& broker, const std::string& group) {
  const auto status = broker::sendControl(installation.files(broker).socket, "status");
  if (!status || !status->ok) return false;
  return std::find(status->lines.begin(), status->lines.end(), "group " + group + " ready") != status->lines.end();
}

// The files a process has open below a directory (by their real paths).
std::vector<std::string> openBelow(long pid, const std::string& directory) {
  std::vector<std::string> found;
  std::error_code error;
  const std::string real = std::filesystem::canonical(directory, error).string() + "/";
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.rfind(real, 0) == 0) found.push_back(target);
  }
  return found;
}

class ZbnAgentStatisticsE2E : public testing::Test {
 protected:
  void SetUp() override {
    RAS1_Configure("*:0");
    groups_ = zbnagenttest::agentGroups();
    if (groups_.empty()) GTEST_SKIP() << "needs root and the groups vxbrkrs and vxm (scripts/setup.sh creates them)";
    const std::string temp = temporaryDirectory();
    std::filesystem::create_directories(installation_.root() + "/opt/fvxi/lil");
    std::ofstream(installation_.root() + "/opt/fvxi/lil/zbnpnode.cfg") << "ZBNTempDirectory " << temp << "\n";
    installation_.createAndStart("QM1");
    installation_.createBroker("BRK1", "QM1", flows());
    installation_.addPlugin("BRK1", ZBNPNODE64, 64);
    // The broker and its groups run on a slower clock than the rest: a node's
    // wait for the statistics segment's lock (two clock seconds, 20 ms at the
    // installation's scale) must outlast another process's hold of it on a
    // loaded machine, or the node goes on without statistics.
    const vx::test::RunResult started = [&] {
      const vx::test::ScopedTimeScale brokerClock("0.1");
      return installation_.start("BRK1");
    }();
    ASSERT_EQ(started.exitCode, 0) << started.output << installation_.brokerLog("BRK1");
    zbnagenttest::writeProfile(installation_);
    using zbn::testing::DiscoveryRoot;
    const std::string parms = installation_.root() + "/zbnagent.xml";
    DiscoveryRoot::writeFile(parms, "<ZBNAgent discoveryInterval=\"30\" defaultStatisticInterval=\"60\"/>\n");
    // The agent's message log in a file of its own.
    messageLog_ = installation_.root() + "/zbnagent.messages";
    setenv("AGF_MESSAGE_LOG", messageLog_.c_str(), 1);
    // The statistics sub-collector traces when a historical collection
    // switches history on, and what it does when the segment is replaced.
    agent_ = std::make_unique<BrokerAgent>(installation_.root(), parms, groups_,
                                           std::vector<std::pair<std::string, std::string>>{
                                               {"AGF_TRACE", "zbnamfst:detail+error"}});
    unsetenv("AGF_MESSAGE_LOG");
    ASSERT_TRUE(agent_->serving()) << agent_->output();
  }
  virtual std::string flows() const { return deployment(); }
  // Makes the directory of key and lock files and returns its configured path.
  virtual std::string temporaryDirectory() {
    const std::string temp = installation_.root() + "/zbntmp/";
    std::filesystem::create_directories(temp);
    return temp;
  }
  std::string messageLog() const { return zbnagenttest::readFile(messageLog_); }
  // Waits until the message log holds the text: the agent notes a reset in
  // the same cycle as it shows the zeroed counts, just after them.
  bool eventuallyLogs(const std::string& text) const {
    return agent_->waitFor([&] { return messageLog().find(text) != std::string::npos; });
  }
  std::string socket() const { return installation_.root() + "/agf.sock"; }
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
  std::string messageLog_;
};

TEST_F(ZbnAgentStatisticsE2E, TheFiveTablesCountTheMessagesSentWithUserStatisticsAndAReset) {
  put("QM1", "IN.Q", 20);
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":20")) << agent_->output();
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTSTBR", "\"stbr_omsgi\":20")) << sample({"ZBNTSTBR"});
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
  EXPECT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":30")) << sample({"ZBNTSTMF"});
  const std::string sampled = action("BN sampleUserStatistics");
  EXPECT_NE(sampled.find("\"result\":0,"), std::string::npos) << sampled;
  const std::string own = sample({"ZBNTSTMF", "--where", "STAT_UID=" + user});
  EXPECT_NE(own.find("\"stmf_omsgi\":30"), std::string::npos) << own;
  EXPECT_NE(own.find("\"stmf_cmsgi\":10"), std::string::npos) << own;
  EXPECT_EQ(sample({"ZBNTSTMF", "--where", "STAT_UID=nobody"}).find("stmf_omsgi"), std::string::npos);

  // The resetStatistics take-action zeroes the counts; the agent notes the reset.
  EXPECT_EQ(messageLog().find("ZBNA125I"), std::string::npos) << messageLog();
  const std::string reset = action("BN resetStatistics");
  EXPECT_NE(reset.find("\"result\":0,"), std::string::npos) << reset;
  EXPECT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":0")) << sample({"ZBNTSTMF"});
  EXPECT_TRUE(eventuallyLogs("ZBNA125I")) << messageLog();
}

// A historical collection every 900 seconds on a 60-second statistics cycle:
// the first cycle after it opened fixes the baseline, its sample 900 seconds
// later gives the interval figures of the messages sent in between, over the
// history cycle.
TEST_F(ZbnAgentStatisticsE2E, HistoricalCollectionGivesIntervalFiguresOverItsHistoryCycle) {
  put("QM1", "IN.Q", 20);
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":20")) << agent_->output();
  // The cycle before also counted them: the baseline will hold the 20.
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_cmsgi\":0,")) << sample({"ZBNTSTMF"});
  agftest::Process watch(
      {AGFCTL, "--json", "watch", "ZBNTSTMF", "--situation", "UADVISOR_ST", "--interval", "900", "--count", "1"},
      socket());
  // The watch's request opens and switches history on, and the cycles after
  // it fix the baseline, before more messages come.
  ASSERT_TRUE(agent_->waitFor(
      [&] { return agent_->trace().find("Resetting current for history broker area") != std::string::npos; }))
      << agent_->trace();
  const int opened = agent_->completedCycles();
  ASSERT_TRUE(agent_->waitFor([&] { return agent_->completedCycles() >= opened + 2; }));
  put("QM1", "IN.Q", 7);
  // The sample of the history cycle, 15 statistics cycles after the baseline.
  EXPECT_TRUE(agent_->waitFor([&] { return !watch.running(); }, 4 * 15)) << agent_->output();
  const agftest::Outcome outcome = watch.finish(600);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::vector<std::string> rows = jsonRows(outcome.out);
  ASSERT_EQ(rows.size(), 1u) << outcome.out;
  EXPECT_EQ(integerColumn(rows[0], "stmf_omsgi"), 27) << rows[0];
  EXPECT_EQ(integerColumn(rows[0], "stmf_cmsgi"), 7) << rows[0];
  // The history cycle, give or take a statistics cycle; a loaded machine can
  // delay the later snapshot by a further cycle on the scaled clock.
  const long interval = integerColumn(rows[0], "int_time");
  EXPECT_GE(interval, 840) << rows[0];
  EXPECT_LE(interval, 1020) << rows[0];
}

// The broker's segment is opened to others and its group ends: whichever
// process attaches it next (the agent, or the group the broker starts again)
// removes it and makes a new one. The agent's statistics follow the new
// segment (its counts start anew), without a restart of the agent.
TEST_F(ZbnAgentStatisticsE2E, StatisticsFollowTheSegmentTheBrokerMadeAgain) {
  put("QM1", "IN.Q", 20);
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":20")) << agent_->output();
  std::string keyFile;
  for (const auto& entry : std::filesystem::directory_iterator(installation_.root() + "/zbntmp"))
    if (entry.path().extension() == ".zbncshme") keyFile = entry.path();
  const key_t key = ftok(keyFile.c_str(), 1);
  const int old = shmget(key, 0, 0);
  ASSERT_NE(old, -1) << keyFile;
  shmid_ds opened{};
  ASSERT_EQ(shmctl(old, IPC_STAT, &opened), 0);
  opened.shm_perm.mode = 0666;
  ASSERT_EQ(shmctl(old, IPC_SET, &opened), 0);
  const long adminAgent =
      std::stol(broker::readValue(installation_.files("BRK1").values, "AdminAgentPID").value_or("-1"));
  const std::vector<long> groups = broker::test::childrenOf(adminAgent);
  ASSERT_EQ(groups.size(), 1u) << installation_.brokerLog("BRK1");
  ASSERT_EQ(kill(static_cast<pid_t>(groups[0]), SIGKILL), 0);
  put("QM1", "IN.Q", 5);
  // The group made a new segment (under a new key when its key file was made again too).
  ASSERT_TRUE(agent_->waitFor([&] {
    const int now = shmget(ftok(keyFile.c_str(), 1), 0, 0);
    return now != -1 && now != old;
  })) << installation_.brokerLog("BRK1");
  EXPECT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":5,")) << sample({"ZBNTSTMF"});
}

// The broker runs a second group with a monitored flow of its own.
class ZbnAgentTwoGroupsE2E : public ZbnAgentStatisticsE2E {
 protected:
  std::string flows() const override {
    return deployment() +
           "group EG2\nflow Refunds\n  state=started\n"
           "node IN\n  class=ComOrvVXInputNode\n  queueName=REFUND.Q\n  failureQueueName=FAIL.Q\n" +
           monitor("MON_R", "input") + "node OUT\n  class=ComOrvVXOutputNode\n  queueName=OUT2.Q\n";
  }
  // Puts messages on both flows' input queues and waits until both flows
  // have passed them on: each node counted its messages.
  void putBoth(int orders, int refunds) {
    vx::test::Client client("QM1");
    const VXLONG outBefore = client.depth("OUT.Q"), out2Before = client.depth("OUT2.Q");
    client.put("IN.Q", orders);
    client.put("REFUND.Q", refunds);
    ASSERT_TRUE(agent_->waitFor([&] {
      return client.depth("OUT.Q") == outBefore + orders && client.depth("OUT2.Q") == out2Before + refunds;
    })) << installation_.brokerLog("BRK1");
  }
  // Both flows' counts reach the agent within two of its cycles.
  void expectCountsWithinTwoCycles(long orders, long refunds) {
    std::string last;
    EXPECT_TRUE(agent_->waitFor([&] {
      last = sample({"ZBNTSTMF"});
      return flowCount(last, "Orders") == orders && flowCount(last, "Refunds") == refunds;
    }, 2)) << last << agent_->trace().substr(0, 4000);
  }
  int liveSegment() {
    std::string keyFile;
    for (const auto& entry : std::filesystem::directory_iterator(installation_.root() + "/zbntmp"))
      if (entry.path().extension() == ".zbncshme") keyFile = entry.path();
    return keyFile.empty() ? -1 : shmget(ftok(keyFile.c_str(), 1), 0, 0);
  }
};

// One group finds the segment opened to others when it starts again, removes
// it and makes a new one: the other group's nodes follow it at their next
// message, so both flows' counts reach the agent without a restart.
TEST_F(ZbnAgentTwoGroupsE2E, BothGroupsFollowTheSegmentOneOfThemMadeAgain) {
  putBoth(20, 10);
  ASSERT_TRUE(agent_->waitFor([&] {
    const std::string rows = sample({"ZBNTSTMF"});
    return flowCount(rows, "Orders") == 20 && flowCount(rows, "Refunds") == 10;
  })) << sample({"ZBNTSTMF"});
  const int old = liveSegment();
  ASSERT_NE(old, -1);
  shmid_ds opened{};
  ASSERT_EQ(shmctl(old, IPC_STAT, &opened), 0);
  opened.shm_perm.mode = 0666;
  ASSERT_EQ(shmctl(old, IPC_SET, &opened), 0);
  const long group = groupProcess(installation_, "BRK1", "EG1");
  ASSERT_NE(group, -1) << installation_.brokerLog("BRK1");
  ASSERT_EQ(kill(static_cast<pid_t>(group), SIGKILL), 0);
  // The group started again has placed its node (and reset the counts) in the
  // new segment, and the agent reads that one. The killed process may have
  // made the new segment and placed its node there first, which shows Orders
  // at 0 as well: the wait is for the new process to be ready, since a node's
  // start resets every flow's counts, and counts made before it would go.
  ASSERT_TRUE(agent_->waitFor([&] {
    const long restarted = groupProcess(installation_, "BRK1", "EG1");
    if (restarted == -1 || restarted == group || !groupReady(installation_, "BRK1", "EG1")) return false;
    const int now = liveSegment();
    return now != -1 && now != old && flowCount(sample({"ZBNTSTMF"}), "Orders") == 0;
  })) << installation_.brokerLog("BRK1") << sample({"ZBNTSTMF"});
  putBoth(5, 7);
  expectCountsWithinTwoCycles(5, 7);
}

// A user removes the live segment (ipcrm -m): without a message the groups'
// nodes make a new one (their watch looks once a clock second), the agent
// follows it, the old segment goes with its last detach, and both flows'
// counts reach the agent without a restart.
TEST_F(ZbnAgentTwoGroupsE2E, BothGroupsMakeTheSegmentAgainAfterItWasRemoved) {
  putBoth(20, 10);
  ASSERT_TRUE(agent_->waitFor([&] {
    const std::string rows = sample({"ZBNTSTMF"});
    return flowCount(rows, "Orders") == 20 && flowCount(rows, "Refunds") == 10;
  })) << sample({"ZBNTSTMF"});
  const int old = liveSegment();
  ASSERT_NE(old, -1);
  ASSERT_EQ(shmctl(old, IPC_RMID, nullptr), 0);
  ASSERT_TRUE(agent_->waitFor([&] {
    const int now = liveSegment();
    shmid_ds info{};
    return now != -1 && now != old && shmctl(old, IPC_STAT, &info) != 0;
  })) << "the old segment stays attached, or no new one was made";
  const std::string trace = agent_->trace();
  EXPECT_TRUE(trace.find("BRK1: Shared memory segment replaced; attaching the new one.") != std::string::npos ||
              trace.find("BRK1: Shared memory segment removed or left behind; waiting for the broker's new one.") !=
                  std::string::npos)
      << trace.substr(0, 4000);
  putBoth(3, 4);
  expectCountsWithinTwoCycles(3, 4);
}

// The temporary directory is renamed while the broker runs, a new one made
// in its place and the group started again (it makes its segment in the new
// directory): the agent follows the directory and the group's segment.
TEST_F(ZbnAgentStatisticsE2E, TheAgentFollowsATemporaryDirectoryRenamedAndMadeAgain) {
  put("QM1", "IN.Q", 20);
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":20")) << agent_->output();
  const std::string temp = installation_.root() + "/zbntmp";
  ASSERT_EQ(rename(temp.c_str(), (temp + ".old").c_str()), 0);
  ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
  ASSERT_EQ(chmod(temp.c_str(), 01777), 0);
  const long group = groupProcess(installation_, "BRK1", "EG1");
  ASSERT_NE(group, -1) << installation_.brokerLog("BRK1");
  ASSERT_EQ(kill(static_cast<pid_t>(group), SIGKILL), 0);
  // The group started again placed its node in its new segment, and the agent reads that one.
  ASSERT_TRUE(agent_->waitFor([&] {
    const long now = groupProcess(installation_, "BRK1", "EG1");
    return now != -1 && now != group && flowCount(sample({"ZBNTSTMF"}), "Orders") == 0;
  })) << installation_.brokerLog("BRK1") << sample({"ZBNTSTMF"});
  put("QM1", "IN.Q", 9);
  EXPECT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":9,")) << sample({"ZBNTSTMF"});
  EXPECT_TRUE(agent_->waitFor([&] { return openBelow(agent_->pid(), temp + ".old").empty(); }))
      << "the agent keeps files of the directory it left open";
}

// The temporary directory's path goes through a link, which is pointed at
// another directory while the broker and its group run: the agent and the
// group's node follow it, their key and lock files are in the new directory
// and neither holds a file of the old one any more, and the counts go on in
// the segment made there.
class ZbnAgentLinkedDirectoryE2E : public ZbnAgentStatisticsE2E {
 protected:
  std::string temporaryDirectory() override {
    const std::string root = installation_.root();
    for (const char* side : {"/a/zbntmp", "/b/zbntmp"}) {
      std::filesystem::create_directories(root + side);
      std::filesystem::permissions(root + side, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    }
    std::filesystem::create_directory_symlink(root + "/a", root + "/tmplink");
    return root + "/tmplink/zbntmp/";
  }
};

TEST_F(ZbnAgentLinkedDirectoryE2E, TheAgentAndTheGroupFollowALinkPointedElsewhere) {
  put("QM1", "IN.Q", 20);
  ASSERT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":20")) << agent_->output();
  const std::string root = installation_.root();
  ASSERT_EQ(symlink((root + "/b").c_str(), (root + "/tmplink.new").c_str()), 0);
  ASSERT_EQ(rename((root + "/tmplink.new").c_str(), (root + "/tmplink").c_str()), 0);
  // Messages go until the agent shows the counts of the new segment: a
  // message the node counted before it looked again went to the old one.
  ASSERT_TRUE(agent_->waitFor([&] {
    const long count = flowCount(sample({"ZBNTSTMF"}), "Orders");
    if (count >= 1 && count < 20) return true;
    put("QM1", "IN.Q", 1);
    return false;
  }, zbnagenttest::kCycles, std::chrono::milliseconds(300))) << sample({"ZBNTSTMF"}) << installation_.brokerLog("BRK1");
  bool keyFile = false;
  for (const auto& entry : std::filesystem::directory_iterator(root + "/b/zbntmp"))
    keyFile = keyFile || entry.path().extension() == ".zbncshme";
  EXPECT_TRUE(keyFile) << "the segment's key file is in the new directory";
  const long group = groupProcess(installation_, "BRK1", "EG1");
  ASSERT_NE(group, -1);
  EXPECT_FALSE(openBelow(group, root + "/b/zbntmp").empty()) << "the group's lock files are in the new directory";
  std::vector<std::string> left;
  EXPECT_TRUE(agent_->waitFor([&] {
    left = openBelow(agent_->pid(), root + "/a/zbntmp");
    const std::vector<std::string> groupLeft = openBelow(group, root + "/a/zbntmp");
    left.insert(left.end(), groupLeft.begin(), groupLeft.end());
    return left.empty();
  })) << "still open in the old directory: " << (left.empty() ? "" : left[0]);
  // The counts go on from where the new segment stands.
  const int cycles = agent_->completedCycles();
  ASSERT_TRUE(agent_->waitFor([&] { return agent_->completedCycles() >= cycles + 2; }));
  const long before = flowCount(sample({"ZBNTSTMF"}), "Orders");
  put("QM1", "IN.Q", 7);
  EXPECT_TRUE(eventuallyShows(*agent_, "ZBNTSTMF", "\"stmf_omsgi\":" + std::to_string(before + 7) + ","))
      << sample({"ZBNTSTMF"});
}

// The broker also runs a flow whose node raises an exception for every message.
class ZbnAgentFlowEventsE2E : public ZbnAgentStatisticsE2E {
 protected:
  std::string flows() const override { return deployment() + faultyFlow(); }
};

// The monitoring node posts the exception as a flow event; the agent pushes
// it as a ZBNTFLEV row to an open watch and retains it for the next sample.
TEST_F(ZbnAgentFlowEventsE2E, ANodesExceptionsArePushedToAWatchAndReplayedByASample) {
  agftest::Process watch({AGFCTL, "--json", "watch", "ZBNTFLEV", "--count", "1"}, socket());
  // The watch's request opens at its own pace: messages go until it has a row.
  agent_->waitFor([&] {
    if (!watch.running()) return true;
    put("QM1", "FAULT.Q", 1);
    return false;
  }, kCycles, std::chrono::milliseconds(300));
  const agftest::Outcome pushed = watch.finish(600);
  EXPECT_EQ(pushed.status, 0) << pushed.err;
  const std::vector<std::string> rows = jsonRows(pushed.out);
  ASSERT_EQ(rows.size(), 1u) << pushed.out << agent_->output();
  for (const char* fragment : {"\"exec_group\":\"EG2\"", "\"msg_flow\":\"Faulty\"", "\"node_label\":\"MON_F\"",
                               "ComOrvThrowNode::evaluate", "priced-badly"}) {
    EXPECT_NE(rows[0].find(fragment), std::string::npos) << fragment << " in " << rows[0];
  }
  const std::vector<std::string> replayed = jsonRows(sample({"ZBNTFLEV"}));
  EXPECT_NE(std::find(replayed.begin(), replayed.end(), rows[0]), replayed.end())
      << rows[0] << "\nnot among\n" << sample({"ZBNTFLEV"});
}

}  // namespace

