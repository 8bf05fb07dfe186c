// Test support of the broker agent's end-to-end tests: zbnagent as a child
// process under a private root, driven through agfctl, killed when the test
// ends while it still runs; waits that last as long as the agent progresses.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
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

// How long the waits of these tests last. The agent's progress is the
// collector cycles it completes, which it traces ("Full collector cycle for
// ..."): a wait for a state gives up once the agent has completed that many
// cycles without it, or has completed none for kStall (stuck, or not yet
// cycling at all), never after a fixed time, so that a loaded machine only
// makes the tests slower. What the agent writes is no measure: it may repeat
// a message every interval while it is stuck.
inline constexpr int kCycles = 30;
inline constexpr std::chrono::seconds kStall{300};
inline constexpr char kCycleLine[] = "Full collector cycle for ";

// zbnagent as a child: its output in a file of the directory, its socket there
// too, the given supplementary groups and further environment settings (a
// ZBN_MSG_PATH among them replaces the built message catalogue's), and its
// standard error on errorOutput and its standard output on standardOutput
// when they are given; killed when the test ends
// while it runs. Its trace (the collector's cycles added to
// what the test asks for) goes to a file of the directory unless the test
// names one.
class BrokerAgent {
 public:
  BrokerAgent(const std::string& dir, const std::string& parms, const std::vector<gid_t>& groups,
              std::vector<std::pair<std::string, std::string>> env = {}, int errorOutput = -1,
              int standardOutput = -1) {
    socket_ = dir + "/agf.sock";
    output_ = dir + "/zbnagent.out";
    trace_ = dir + "/zbnagent.trace";
    // The settings the test gives, or else those of this process.
    auto setting = [&](const std::string& name) -> std::string* {
      for (auto& [variable, value] : env)
        if (variable == name) return &value;
      const char* inherited = std::getenv(name.c_str());
      return inherited != nullptr ? &env.emplace_back(name, inherited).second : nullptr;
    };
    if (std::string* levels = setting("AGF_TRACE")) {
      *levels += ",zbnacoll:flow";
    } else {
      env.emplace_back("AGF_TRACE", "zbnacoll:flow");
    }
    if (std::string* file = setting("AGF_TRACE_FILE")) {
      trace_ = *file;
    } else {
      env.emplace_back("AGF_TRACE_FILE", trace_);
    }
    const int fd = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool ownCatalogue = std::any_of(env.begin(), env.end(), [](const auto& e) { return e.first == "ZBN_MSG_PATH"; });
    if (!ownCatalogue) env.emplace_back("ZBN_MSG_PATH", ZBN_MSG_DIR);
    env.insert(env.end(), {{"AGF_SOCKET", socket_}, {"QNAGF_HOSTNAME", "hostz"}});
    const agf::ExecArgs exec({ZBNAGENT, parms}, env);
    pid_ = fork();
    if (pid_ == 0) {
      if (setgroups(groups.size(), groups.data()) != 0) _exit(126);
      dup2(standardOutput >= 0 ? standardOutput : fd, 1);
      dup2(errorOutput >= 0 ? errorOutput : fd, 2);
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
  // Waits until check() holds, polling every pause; false once the agent has
  // completed `cycles` collector cycles since the wait began, or none for
  // kStall, or has ended.
  bool waitFor(const std::function<bool()>& check, int cycles = kCycles,
               std::chrono::milliseconds pause = std::chrono::milliseconds(200)) const {
    const int first = completedCycles();
    int seen = first;
    auto lastProgress = std::chrono::steady_clock::now();
    for (;;) {
      if (check()) return true;
      if (exited()) return check();
      const int done = completedCycles();
      if (done - first >= cycles) return false;
      if (done != seen) {
        seen = done;
        lastProgress = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - lastProgress > kStall) {
        return false;
      }
      std::this_thread::sleep_for(pause);
    }
  }
  // Waits until the socket answers; false when the agent ended first or stopped making progress.
  bool serving() {
    return waitFor([&] { return agfctl({"info"}).status == 0; }) && !exited();
  }
  bool exited() const {
    if (reaped_) return true;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return reaped_;
  }
  // The exit status once it ended; -1 when killed, or still running kStall
  // after its last cycle (a stop ends the cycles).
  int exitStatus() {
    waitFor([] { return false; }, std::numeric_limits<int>::max(), std::chrono::milliseconds(20));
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
  std::string trace() const { return readFile(trace_); }
  // The collector cycles the agent has completed so far (read on from where
  // the last call stopped).
  int completedCycles() const {
    std::ifstream in(trace_, std::ios::binary);
    const size_t overlap = sizeof kCycleLine - 2;
    const size_t from = traceRead_ > overlap ? traceRead_ - overlap : 0;
    in.seekg(static_cast<std::streamoff>(from));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A line that began before `from` + overlap was counted already.
    for (size_t at = text.find(kCycleLine); at != std::string::npos; at = text.find(kCycleLine, at + 1))
      if (from + at >= traceCounted_) {
        ++cycles_;
        traceCounted_ = from + at + 1;
      }
    traceRead_ = from + text.size();
    return cycles_;
  }

 private:
  pid_t pid_ = -1;
  mutable bool reaped_ = false;
  mutable int status_ = 0;
  std::string socket_, output_, trace_;
  mutable size_t traceRead_ = 0, traceCounted_ = 0;
  mutable int cycles_ = 0;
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

// Waits (BrokerAgent::waitFor) until the JSON rows of a sample of the table hold the fragment.
inline bool eventuallyShows(const BrokerAgent& agent, const std::string& table, const std::string& fragment,
                            int cycles = kCycles) {
  return agent.waitFor(
      [&] { return agent.agfctl({"--json", "sample", table}).out.find(fragment) != std::string::npos; }, cycles);
}

// Waits (BrokerAgent::waitFor) until agfctl info lists the subnode, or no longer does.
inline bool eventuallyLists(const BrokerAgent& agent, const std::string& node, bool listed, int cycles = kCycles) {
  return agent.waitFor([&] {
    const std::string info = agent.agfctl({"--json", "info"}).out;
    return !info.empty() && (info.find("{\"node\":\"" + node + "\"") != std::string::npos) == listed;
  }, cycles);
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
