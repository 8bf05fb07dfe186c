// Test support of the broker agent's end-to-end tests: zbnagent as a child
// process under a private root, driven through agfctl, killed when the test
// ends while it still runs.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "agf/exec_args.h"
#include "agf_test_process.h"
#include "testing/broker_test_fixture.h"
#include "vx/names.h"
#include "vx/vxc.h"
#include "zbn/discovery/testing/discovery_root.h"

namespace zbnagenttest {

using namespace std::chrono_literals;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The groups the broker agent's user must belong to; empty when this host
// cannot give them to a child.
inline std::vector<gid_t> agentGroups() {
  // getgrnam reuses one record: take each id before the next call.
  struct group* brokers = getgrnam("vxbrkrs");
  if (geteuid() != 0 || brokers == nullptr) return {};
  const gid_t brokersId = brokers->gr_gid;
  struct group* vxm = getgrnam("vxm");
  if (vxm == nullptr) return {};
  return {brokersId, vxm->gr_gid};
}

// zbnagent as a child: its output in a file of the directory, its socket there
// too, the given supplementary groups and further environment settings; killed
// when the test ends while it runs.
class BrokerAgent {
 public:
  BrokerAgent(const std::string& dir, const std::string& parms, const std::vector<gid_t>& groups,
              std::vector<std::pair<std::string, std::string>> env = {}) {
    socket_ = dir + "/agf.sock";
    output_ = dir + "/zbnagent.out";
    const int fd = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    env.insert(env.end(), {{"AGF_SOCKET", socket_}, {"ZBN_MSG_PATH", ZBN_MSG_DIR}, {"QNAGF_HOSTNAME", "hostz"}});
    const agf::ExecArgs exec({ZBNAGENT, parms}, env);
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

// Puts that many messages ("order 0", "order 1", ...) on a queue of the queue manager.
inline void put(const std::string& qmgr, const std::string& queue, int messages) {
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

// Polls (real seconds) until the JSON rows of a sample of the table hold the fragment.
inline bool eventuallyShows(const BrokerAgent& agent, const std::string& table, const std::string& fragment,
                     int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (agent.agfctl({"--json", "sample", table}).out.find(fragment) != std::string::npos) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

// Polls (real seconds) until agfctl info lists the subnode, or no longer does.
inline bool eventuallyLists(const BrokerAgent& agent, const std::string& node, bool listed, int seconds = 60) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string info = agent.agfctl({"--json", "info"}).out;
    if (!info.empty() && (info.find("{\"node\":\"" + node + "\"") != std::string::npos) == listed) return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

// A 6.1 installation whose install properties name its profile, which puts
// the stand-in's broker commands on the PATH.
inline void writeProfile(const broker::test::BrokerInstallation& installation) {
  const std::string install = installation.root() + "/opt/vxsi61";
  using zbn::testing::DiscoveryRoot;
  DiscoveryRoot::writeFile(installation.root() + "/var/vxsi/install.properties", "home" + install + "=6.1.0.2\n");
  DiscoveryRoot::writeFile(install + "/bin/vxsiprofile",
                           std::string("PATH='") + BROKER_BIN_DIR + "':\"$PATH\"; export PATH\n");
}

// Brokers on their own queue managers, running, with commands that work
// inside their 6.1 profile.
inline void startBrokers(broker::test::BrokerInstallation& installation, const std::vector<std::string>& names) {
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string qmgr = "QM" + std::to_string(i + 1);
    installation.createAndStart(qmgr);
    installation.createBroker(names[i], qmgr, "group EG1\nflow F0\nnode C\n  class=ComOrvComputeNode\n");
    ASSERT_EQ(installation.start(names[i]).exitCode, 0) << installation.brokerLog(names[i]);
  }
  writeProfile(installation);
}

}  // namespace zbnagenttest
