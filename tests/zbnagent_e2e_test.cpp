// zbnagent end to end: brokers of the stand-in on stand-in queue managers
// under a private root, the agent started with a parameter file on a fast
// clock, agfctl against its framework socket.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agf/exec_args.h"
#include "agf/ras1.h"
#include "agf_test_process.h"
#include "broker/tools/support.h"
#include "testing/broker_test_fixture.h"
#include "zbn/agent/testing/discovery_root.h"

namespace {

using namespace std::chrono_literals;
using broker::test::BrokerInstallation;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The groups the broker agent's user must belong to; empty when this host
// cannot give them to a child.
std::vector<gid_t> agentGroups() {
  // getgrnam reuses one record: take each id before the next call.
  struct group* brokers = getgrnam("vxbrkrs");
  if (geteuid() != 0 || brokers == nullptr) return {};
  const gid_t brokersId = brokers->gr_gid;
  struct group* vxm = getgrnam("vxm");
  if (vxm == nullptr) return {};
  return {brokersId, vxm->gr_gid};
}

// zbnagent as a child: its output in a file of the directory, its socket there
// too, the given supplementary groups; killed when the test ends while it runs.
class BrokerAgent {
 public:
  BrokerAgent(const std::string& dir, const std::string& parms, const std::vector<gid_t>& groups) {
    socket_ = dir + "/agf.sock";
    output_ = dir + "/zbnagent.out";
    const int fd = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const agf::ExecArgs exec({ZBNAGENT, parms},
                             {{"AGF_SOCKET", socket_}, {"ZBN_MSG_PATH", ZBN_MSG_DIR}, {"QNAGF_HOSTNAME", "hostz"}});
    pid_ = fork();
    if (pid_ == 0) {
      if (setgroups(groups.size(), groups.data()) != 0) _exit(126);
      dup2(fd, 1);
      dup2(fd, 2);
      execve(exec.path(), exec.argv(), exec.envp());
      _exit(127);
    }
    close(fd);
  }
  ~BrokerAgent() {
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits (real seconds) until the socket answers; false when the agent ended first.
  bool serving() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (exited()) return false;
      agftest::Outcome info = agfctl({"info"});
      if (info.status == 0) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  bool exited() {
    if (reaped_) return true;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }
  // The exit status once it ended within real seconds; -1 when killed or still running.
  int exitStatus(int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!exited() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    return exited() && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  agftest::Outcome agfctl(std::vector<std::string> args) const {
    args.insert(args.begin(), AGFCTL);
    // Clock seconds: generous on the fast clock, for a loaded machine.
    return agftest::Process(args, socket_).finish(6000);
  }
  void signal(int number) { kill(pid_, number); }
  pid_t pid() const { return pid_; }
  std::string output() const { return readFile(output_); }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string socket_, output_;
};

// Polls (real seconds) until the JSON rows of a sample of the table hold the fragment.
bool eventuallyShows(const BrokerAgent& agent, const std::string& table, const std::string& fragment,
                     int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (agent.agfctl({"--json", "sample", table}).out.find(fragment) != std::string::npos) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

// Polls (real seconds) until agfctl info lists the subnode, or no longer does.
bool eventuallyLists(const BrokerAgent& agent, const std::string& node, bool listed, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string info = agent.agfctl({"--json", "info"}).out;
    if (!info.empty() && (info.find("{\"node\":\"" + node + "\"") != std::string::npos) == listed) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

class ZbnAgentE2E : public testing::Test {
 protected:
  void SetUp() override {
    RAS1_Configure("*:0");
    groups_ = agentGroups();
    if (groups_.empty()) GTEST_SKIP() << "needs root and the groups vxbrkrs and vxm (scripts/setup.sh creates them)";
  }
  // Brokers on their own queue managers, running, with commands that work
  // inside their 6.1 profile.
  void startBrokers(const std::vector<std::string>& names) {
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string qmgr = "QM" + std::to_string(i + 1);
      installation_.createAndStart(qmgr);
      installation_.createBroker(names[i], qmgr, "group EG1\nflow F0\nnode C\n  class=ComOrvComputeNode\n");
      ASSERT_EQ(installation_.start(names[i]).exitCode, 0) << installation_.brokerLog(names[i]);
    }
    const std::string install = installation_.root() + "/opt/vxsi61";
    using zbn::testing::DiscoveryRoot;
    DiscoveryRoot::writeFile(installation_.root() + "/var/vxsi/install.properties", "home" + install + "=6.1.0.2\n");
    DiscoveryRoot::writeFile(install + "/bin/vxsiprofile",
                             std::string("PATH='") + BROKER_BIN_DIR + "':\"$PATH\"; export PATH\n");
  }
  void install(std::vector<std::string> args) {
    args.insert(args.begin(), std::string(BROKER_BIN_DIR) + "/vxsiinst");
    std::string output;
    EXPECT_EQ(broker::tools::runProgram(args, "", &output), 0) << output;
  }
  std::string parameterFile(const std::string& attributes) {
    const std::string path = installation_.root() + "/zbnagent.xml";
    zbn::testing::DiscoveryRoot::writeFile(path, "<ZBNAgent discoveryInterval=\"30\" " + attributes + "/>\n");
    return path;
  }

  BrokerInstallation installation_;
  std::vector<gid_t> groups_;
};

TEST_F(ZbnAgentE2E, ServesTwoBrokersAndTheirComponentCommands) {
  startBrokers({"BRK1", "BRK2"});
  install({"configmgr", "fvxi", "QMC"});
  install({"toolkit", "6.1", "6.1.0.2"});
  BrokerAgent agent(installation_.root(), parameterFile(""), groups_);
  ASSERT_TRUE(agent.serving()) << agent.output();

  const std::string info = agent.agfctl({"--json", "info"}).out;
  EXPECT_NE(info.find("\"product\":\"BN\",\"version\":\"06.01.01\",\"affinities\":[\"AFF_VXSI_AGENT\","
                      "\"AFF_FEAT_AGENT_TAKEACT\",\"AFF_FEAT_FIRSTLAST\","
                      "\"0000000000000000000000000000000000000008000\",\"AFF_V4\",\"AFF_FEAT_AGENT_MGMT\"]"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("\"nodetype\":\"ZBNA\""), std::string::npos) << info;
  EXPECT_NE(info.find("{\"node\":\"BRK1::ZBNB\",\"product\":\"BN\""), std::string::npos) << info;
  EXPECT_NE(info.find("{\"node\":\"BRK2::ZBNB\",\"product\":\"BN\""), std::string::npos) << info;

  const std::string components = agent.agfctl({"--json", "sample", "ZBNTCOMP"}).out;
  EXPECT_NE(components.find("\"component\":\"BRK1\",\"comp_stat\":1"), std::string::npos) << components;
  EXPECT_NE(components.find("\"component\":\"BRK2\",\"comp_stat\":1"), std::string::npos) << components;
  EXPECT_NE(components.find("\"comp_type\":3"), std::string::npos) << "a configuration manager: " << components;
  EXPECT_NE(components.find("\"component\":\"Quelbrook\""), std::string::npos) << components;

  agftest::Outcome stop = agent.agfctl({"--json", "action", "--node", "BRK2::ZBNB", "BN vxsistop 'BRK2'"});
  EXPECT_EQ(stop.status, 0) << stop.err;
  EXPECT_NE(stop.out.find("\"result\":9000"), std::string::npos) << stop.out;
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTCOMP", "\"component\":\"BRK2\",\"comp_stat\":2")) << agent.output();

  // A situation on the stopped broker's row starts it again.
  agftest::Outcome reflex = agent.agfctl({"watch", "ZBNTCOMP", "--situation", "RESTART", "--where", "COMP_STAT=2",
                                          "--interval", "60", "--action", "BN vxsistart 'BRK2'", "--count", "1"});
  EXPECT_EQ(reflex.status, 0) << reflex.err;
  EXPECT_NE(reflex.out.find("9000"), std::string::npos) << reflex.out;
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTCOMP", "\"component\":\"BRK2\",\"comp_stat\":1")) << agent.output();

  // Removed from the registry: its collector stops and its subnode goes.
  ASSERT_EQ(installation_.stop("BRK2").exitCode, 0);
  ASSERT_EQ(installation_.runBroker("vxsibrk", {"delete", "BRK2"}).exitCode, 0);
  EXPECT_TRUE(eventuallyLists(agent, "BRK2::ZBNB", false)) << agent.output();
  // Created again (a new UUID): a new collector and subnode.
  installation_.createBroker("BRK2", "QM2", "group EG1\nflow F0\nnode C\n  class=ComOrvComputeNode\n");
  ASSERT_EQ(installation_.start("BRK2").exitCode, 0) << installation_.brokerLog("BRK2");
  EXPECT_TRUE(eventuallyLists(agent, "BRK2::ZBNB", true)) << agent.output();

  agftest::Outcome shutdown = agent.agfctl({"shutdown"});
  EXPECT_EQ(shutdown.status, 0) << shutdown.err;
  EXPECT_EQ(agent.exitStatus(), 0) << agent.output();
  EXPECT_TRUE(broker::test::childrenOf(agent.pid()).empty());
}

TEST_F(ZbnAgentE2E, RefusedUsersAreReportedAndSigintEndsTheAgent) {
  startBrokers({"BRK1"});
  BrokerAgent agent(installation_.root(), parameterFile("defaultTakeActionAuthUsers=\"nobody\""), groups_);
  ASSERT_TRUE(agent.serving()) << agent.output();
  agftest::Outcome refused = agent.agfctl({"--json", "action", "--node", "BRK1::ZBNB", "BN vxsistop 'BRK1'"});
  EXPECT_NE(refused.out.find("\"result\":9148"), std::string::npos) << refused.out;
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTPREV", "\"prev_event\":148")) << agent.output();
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(), 1) << agent.output();
  EXPECT_TRUE(broker::test::childrenOf(agent.pid()).empty());
}

TEST_F(ZbnAgentE2E, ABadParameterFileEnds51AndAMissingGroup50) {
  const std::string bad = installation_.root() + "/bad.xml";
  zbn::testing::DiscoveryRoot::writeFile(bad, "<ZBNAgent discoveryInterval=\"x\"");
  BrokerAgent badFile(installation_.root(), bad, groups_);
  EXPECT_EQ(badFile.exitStatus(), 51) << badFile.output();
  BrokerAgent noGroups(installation_.root(), parameterFile(""), {0});
  EXPECT_EQ(noGroups.exitStatus(), 50) << noGroups.output();
}

}  // namespace
