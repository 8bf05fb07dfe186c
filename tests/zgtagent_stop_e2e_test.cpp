// End to end: how zgtagent stops, and how long it waits for others. Client
// loops submit and collect get requests on several queue managers when the
// agent is stopped (agfctl shutdown, SIGTERM, SIGINT, SIGQUIT): it ends within
// a bound, as it does while updates and channel actions run and while a plain
// connect waits for a stopped queue manager. A stop
// while a connect-through polls a remote queue manager that never answers
// ends at once; a connect-through whose direct connection's proxy is stopped
// (SIGSTOP) ends at a deadline as on a lost connection. A stop signal while
// the agent still starts ends it in order too.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf/testing/full_pipe.h"
#include "agf_rows.h"
#include "agf_test_process.h"
#include "clock/clock.h"
#include "vx/process_arguments.h"
#include "vx/testing/vx_test_fixture.h"
#include "zgtagent_request_fixture.h"

namespace {

using agftest::AgentUnderTest;
using agf::testing::FullPipe;
using agftest::Outcome;
using agftest::Row;
using Clock = std::chrono::steady_clock;

constexpr int kQueue = 4097, kLocalQueue = 4101, kSender = 4105;
// Generous: an idle stop takes a few seconds on a loaded machine; a stop that
// hangs never ends, and a stop that waits out the version polls takes longer.
constexpr auto kStopBound = std::chrono::seconds(20);
constexpr auto kPatience = std::chrono::seconds(90);
constexpr const char* kVariables[] = {"ZGT_NODENAME", "ZGT_VX_LOG_NAME", "AGF_TRACE_FILE"};

// The rows of one sample, or none when agfctl failed (the agent is stopping).
std::vector<Row> rows(const AgentUnderTest& agent, const std::string& table, const std::vector<std::string>& terms) {
  std::vector<std::string> args = {"--json", "sample", table};
  for (const std::string& term : terms) {
    const size_t equals = term.find('=');
    args.insert(args.end(), {"--equals", term.substr(0, equals), term.substr(equals + 1)});
  }
  args.insert(args.begin(), AGFCTL);
  // Waits as long as the slowest answer here (a connect-through's deadline).
  const Outcome outcome = agftest::Process(args, agent.socket()).finish(180);
  return outcome.status == 0 ? agftest::parseRows(outcome.out) : std::vector<Row>{};
}

// A system command's RC and REASON ("no row" when none came back).
std::pair<std::string, std::string> command(const AgentUnderTest& agent, const std::string& system,
                                            const std::string& through = "") {
  std::vector<std::string> terms = {"MGSYS=" + system, "CMDTYPE=2"};
  if (!through.empty()) terms.push_back("THRUMGSYS=" + through);
  const auto answer = rows(agent, "ZGTSRCA", terms);
  return answer.size() == 1 ? std::make_pair(answer[0].at("rc"), answer[0].at("reason"))
                            : std::make_pair(std::string("no row"), std::string());
}

// The end of an agent's output, for a failure message.
std::string tail(const std::string& text) { return text.substr(text.size() > 4000 ? text.size() - 4000 : 0); }

// A get of every queue of the system, twenty times over: its replies keep
// the connection thread busy.
std::vector<Row> submitGet(const AgentUnderTest& agent, int luwid, const std::string& system) {
  std::string elements;
  for (int i = 1; i <= 20; ++i) elements += zgttest::element("*", kQueue, i);
  return rows(agent, "ZGTGRCAC",
              {"REQTYPE=1", "LUWID=" + std::to_string(luwid), "MGSYS=" + system, "ATTRBLOB=" + elements});
}

// Polls the condition until it holds or the bound passes.
bool eventually(const std::function<bool()>& condition, Clock::duration bound = kPatience) {
  const auto deadline = Clock::now() + bound;
  while (Clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return condition();
}

// What /proc tells of one running process: its program's short name, parent and state.
struct ProcessStat {
  pid_t pid = 0;
  std::string name;
  pid_t parent = 0;
  char state = 0;
};

std::vector<ProcessStat> runningProcesses() {
  std::vector<ProcessStat> found;
  DIR* proc = opendir("/proc");
  while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    ProcessStat stat;
    stat.pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (stat.pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(stat.pid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.find('(') == std::string::npos) continue;
    const size_t open = line.find('('), close = line.rfind(')');
    stat.name = line.substr(open + 1, close - open - 1);
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &stat.state, &stat.parent) == 2) found.push_back(stat);
  }
  if (proc != nullptr) closedir(proc);
  return found;
}

// The pid of the child of `parent` running `name` (not yet ended), or 0.
pid_t childRunning(pid_t parent, const std::string& name) {
  for (const ProcessStat& stat : runningProcesses())
    if (stat.parent == parent && stat.name == name && stat.state != 'Z') return stat.pid;
  return 0;
}

// The pid of the agent's child running zgtcvxu1, or 0.
pid_t proxyOf(pid_t agent) { return childRunning(agent, "zgtcvxu1"); }

// The pid of this process's child running zgtagent, or 0.
pid_t agentPid() { return childRunning(getpid(), "zgtagent"); }

// True while `pid` runs `program` with `args` one after another in its arguments.
bool runs(pid_t pid, const std::string& program, const std::vector<std::string>& args) {
  const std::vector<std::string> running = vx::processArguments(pid);
  return !running.empty() && running[0].substr(running[0].rfind('/') + 1) == program &&
         std::search(running.begin() + 1, running.end(), args.begin(), args.end()) != running.end();
}

// The pid of a descendant of `ancestor` running `program` with `args`, or 0:
// the processes of another test running at the same time are not looked at.
pid_t descendantRunning(pid_t ancestor, const std::string& program, const std::vector<std::string>& args) {
  const std::vector<ProcessStat> all = runningProcesses();
  std::map<pid_t, pid_t> parents;
  for (const ProcessStat& stat : all) parents[stat.pid] = stat.parent;
  for (const ProcessStat& stat : all) {
    pid_t up = stat.parent;
    for (int depth = 0; up > 1 && up != ancestor && depth < 64; ++depth) {
      const auto parent = parents.find(up);
      up = parent != parents.end() ? parent->second : 0;
    }
    if (up == ancestor && runs(stat.pid, program, args)) return stat.pid;
  }
  return 0;
}

// How the agent is told to stop.
struct StopKind {
  const char* name;
  void (*stop)(AgentUnderTest& agent);
};
const StopKind kShutdown{"agfctl shutdown", [](AgentUnderTest& agent) { agent.agfctl(AGFCTL, {"shutdown"}); }};
const StopKind kSigterm{"SIGTERM", [](AgentUnderTest& agent) { agent.process().signal(SIGTERM); }};
const StopKind kSigint{"SIGINT", [](AgentUnderTest& agent) { agent.process().signal(SIGINT); }};
const StopKind kSigquit{"SIGQUIT", [](AgentUnderTest& agent) { agent.process().signal(SIGQUIT); }};
// Every stop, for the stress test of gets; the other tests take two each, so
// that the program stays well within its time.
const StopKind kEveryStop[] = {kShutdown, kSigterm, kSigint, kSigquit};
const StopKind kStops[] = {kShutdown, kSigterm};
const StopKind kTerminalStops[] = {kSigint, kSigquit};

class ZgtAgentStopEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) unsetenv(name);
    // The agent runs on its own clock; this process waits in real time.
    unsetenv("AGF_TIME_SCALE");
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    setenv("PATH", (std::string(ZGTCVXU1_DIR) + ":" + VX_BIN_DIR + ":" + savedPath_).c_str(), 1);
    setenv("ZGT_VX_LOG_NAME", (installation_.root() + "/RZGTVXLG").c_str(), 1);
    setenv("ZGT_NODENAME", "zgt-stop-node", 1);
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    for (const char* name : kVariables) unsetenv(name);
  }
  void run(const std::string& program, const std::vector<std::string>& args, const std::string& input = "") {
    const vx::test::RunResult r = installation_.run(program, args, input);
    ASSERT_EQ(r.exitCode, 0) << program << "\n" << r.output;
  }
  // A queue manager with its command server.
  void makeQueueManager(const std::string& name) {
    installation_.createAndStart(name);
    run("strvxcsv", {name});
  }
  // Stops the agent the given way: the real time until it ended, or the
  // bound when it still runs (it is then killed). Its output goes to `out`.
  static Clock::duration stopWithin(AgentUnderTest& agent, const StopKind& kind, Outcome& out) {
    const auto begin = Clock::now();
    kind.stop(agent);
    eventually([&] { return !agent.process().running(); }, kStopBound);
    const auto took = Clock::now() - begin;
    if (agent.process().running()) agent.process().signal(SIGKILL);
    out = agent.process().finish();
    return took;
  }

  vx::test::Installation installation_;
  std::string savedPath_;
};

// Each loop submits gets of every queue (thousands of replies each) and
// collects their first rows, so that every connection thread is reading
// replies and matching them under the application lock when the stop comes.
TEST_F(ZgtAgentStopEndToEnd, StopEndsWhileGetRequestsAreInFlight) {
  const std::vector<std::string> managers = {"QS1", "QS2", "QS3"};
  std::string queues;
  for (int i = 0; i < 100; ++i) queues += "DEFINE QLOCAL(LOAD.Q." + std::to_string(i) + ")\n";
  for (const std::string& name : managers) {
    makeQueueManager(name);
    run("runvxsc", {name}, queues);
  }
  for (const StopKind& kind : kEveryStop) {
    SCOPED_TRACE(kind.name);
    AgentUnderTest agent;
    std::string why;
    ASSERT_TRUE(agent.start(ZGTAGENT, why)) << why;
    for (const std::string& name : managers) ASSERT_EQ(command(agent, name).first, "0") << name;
    std::atomic<bool> stopping{false};
    std::vector<std::atomic<int>> rounds(managers.size());
    std::vector<std::thread> loops;
    for (size_t i = 0; i < managers.size(); ++i) {
      loops.emplace_back([&, i] {
        const std::string& system = managers[i];
        for (int luwid = 1000 * static_cast<int>(i + 1); !stopping; ++luwid) {
          // Once the agent has closed its socket every call fails at once: a
          // pause keeps the loops from taking the cores its stop needs.
          if (submitGet(agent, luwid, system).empty()) {
            agf::pollPause(std::chrono::milliseconds(20));
            continue;
          }
          rows(agent, "ZGTGRCAC", {"REQTYPE=3", "LUWID=" + std::to_string(luwid), "MGSYS=" + system});
          ++rounds[i];
        }
      });
    }
    const bool busy = eventually([&] {
      for (const std::atomic<int>& done : rounds)
        if (done < 1) return false;
      return true;
    });
    Outcome out;
    const auto took = stopWithin(agent, kind, out);
    stopping = true;
    for (std::thread& loop : loops) loop.join();
    ASSERT_TRUE(busy) << "the loops made no progress";
    EXPECT_LT(took, kStopBound) << "the agent did not end: " << tail(out.err);
    EXPECT_EQ(out.status, 0) << tail(out.err);
  }
}

// Loops that update queues (each update's text over two rows) and act on a
// channel (status, start, stop), collecting each unit of work, while the
// agent is stopped: it ends within the bound with status 0 (under the
// sanitizers: nothing freed while in use), and every caller is answered.
TEST_F(ZgtAgentStopEndToEnd, StopEndsWhileUpdatesAndActionsAreInFlight) {
  makeQueueManager("QSU");
  run("runvxsc", {"QSU"},
      "DEFINE QLOCAL(QSU.X) USAGE(XMITQ)\n"
      "DEFINE CHANNEL('U.SDR') CHLTYPE(SDR) CONNAME('127.0.0.1(1)') XMITQ('QSU.X')\n");
  for (const StopKind& kind : kTerminalStops) {
    SCOPED_TRACE(kind.name);
    AgentUnderTest agent;
    std::string why;
    ASSERT_TRUE(agent.start(ZGTAGENT, why)) << why;
    ASSERT_EQ(command(agent, "QSU").first, "0");
    std::atomic<bool> stopping{false};
    std::atomic<int> updates{0}, actions{0};
    auto collect = [&](const std::string& table, int luwid) {
      rows(agent, table, {"REQTYPE=3", "LUWID=" + std::to_string(luwid), "MGSYS=QSU"});
    };
    std::thread updater([&] {
      for (int luwid = 1; !stopping; ++luwid) {
        const std::string id = std::to_string(luwid);
        const std::string queue = "RESNAME=STOP.Q." + std::to_string(luwid % 8);
        const std::string update = "UPDTYPE=" + std::string(luwid % 2 == 1 ? "1" : "3");
        const std::string type = "RESTYPE=" + std::to_string(kLocalQueue);
        rows(agent, "ZGTURCAC", {"REQTYPE=1", "LUWID=" + id, "MGSYS=QSU", "CORRID=1", update, "LAST=2", queue, type,
                                 "ATTRBLOB=<2013;1;1;stop"});
        rows(agent, "ZGTURCAC", {"REQTYPE=1", "LUWID=" + id, "MGSYS=QSU", "CORRID=1", update, "LAST=1", queue, type,
                                 "ATTRBLOB= test;>"});
        collect("ZGTURCAC", luwid);
        ++updates;
      }
    });
    std::thread actor([&] {
      for (int luwid = 100000; !stopping; ++luwid) {
        const std::string action = "ACTTYPE=" + std::to_string(1 + luwid % 3);
        rows(agent, "ZGTACT", {"REQTYPE=1", "LUWID=" + std::to_string(luwid), "MGSYS=QSU", "CORRID=1", action,
                               "RESNAME=U.SDR", "RESTYPE=" + std::to_string(kSender)});
        collect("ZGTACT", luwid);
        ++actions;
      }
    });
    const bool busy = eventually([&] { return updates >= 2 && actions >= 2; });
    Outcome out;
    const auto took = stopWithin(agent, kind, out);
    stopping = true;
    // Each caller is answered (or told the agent has gone) within the bound.
    const auto answered = Clock::now();
    updater.join();
    actor.join();
    EXPECT_LT(Clock::now() - answered, kStopBound) << "a caller waited on";
    ASSERT_TRUE(busy) << "the loops made no progress: " << updates << " updates, " << actions << " actions";
    EXPECT_LT(took, kStopBound) << "the agent did not end: " << tail(out.err);
    EXPECT_EQ(out.status, 0) << tail(out.err);
  }
}

// A plain connect (no THRUMGSYS) to a queue manager that is stopped (SIGSTOP):
// the proxy waits in its connect when the agent is stopped. The agent ends
// within the bound with status 0, and the connect's caller is answered.
TEST_F(ZgtAgentStopEndToEnd, StopEndsAPlainConnectToAStoppedQueueManager) {
  makeQueueManager("QSC");
  pid_t qmgr = 0;
  std::ifstream(installation_.files("QSC").pidFile) >> qmgr;
  ASSERT_GT(qmgr, 1);
  for (const StopKind& kind : kStops) {
    SCOPED_TRACE(kind.name);
    AgentUnderTest agent;
    std::string why;
    ASSERT_TRUE(agent.start(ZGTAGENT, why)) << why;
    Outcome out;
    Clock::duration took{};
    std::atomic<bool> answered{false};
    std::thread connect;
    {
      const vx::test::StoppedProcesses stopped({qmgr});
      ASSERT_TRUE(stopped.inForce());
      connect = std::thread([&] {
        command(agent, "QSC");
        answered = true;
      });
      // The connect is under way once the agent has started its proxy.
      const bool connecting = eventually([&] { return proxyOf(agentPid()) != 0; });
      took = stopWithin(agent, kind, out);
      EXPECT_TRUE(connecting) << "the connect never began";
      eventually([&] { return answered.load(); }, kStopBound);
      EXPECT_TRUE(answered.load()) << "the connect's caller was never answered";
    }
    connect.join();
    EXPECT_LT(took, kStopBound) << tail(out.err);
    EXPECT_EQ(out.status, 0) << tail(out.err);
  }
}

// The remote queue manager has a transmission queue but no channel: its
// version inquiry is never answered, and the connect polls for it (101 clock
// seconds, 50 real seconds here) unless the stop ends the polls.
TEST_F(ZgtAgentStopEndToEnd, StopEndsAConnectThroughPollingARemoteThatNeverAnswers) {
  makeQueueManager("QMX");
  run("runvxsc", {"QMX"}, "DEFINE QLOCAL(QMFAR) USAGE(XMITQ)\n");
  for (const StopKind& kind : kStops) {
    SCOPED_TRACE(kind.name);
    AgentUnderTest agent;
    agent.setTimeScale("0.5");
    std::string why;
    ASSERT_TRUE(agent.start(ZGTAGENT, why)) << why;
    ASSERT_EQ(command(agent, "QMX").first, "0");
    std::thread connect([&] { command(agent, "QMFAR", "QMX"); });
    // Registered while its version inquiry is polled for.
    const bool polling = eventually([&] {
      const auto got = rows(agent, "ZGTCONN", {"MGSYS=QMFAR"});
      return !got.empty() && got[0].at("rc") != "4";
    });
    Outcome out;
    const auto took = stopWithin(agent, kind, out);
    connect.join();
    ASSERT_TRUE(polling) << "the connect-through never began";
    EXPECT_LT(took, kStopBound) << tail(out.err);
    EXPECT_EQ(out.status, 0) << tail(out.err);
    EXPECT_EQ(out.err.find("ZGTRCA027I Connected to remote Queue Manager QMFAR"), std::string::npos);
  }
}

// A control program that never ends (the create of a queue manager here): a
// stop ends it and the agent, and the command answers its failure code.
TEST_F(ZgtAgentStopEndToEnd, StopEndsAControlProgramThatNeverEnds) {
  const std::string fakes = installation_.root() + "/fakebin";
  ASSERT_EQ(mkdir(fakes.c_str(), 0755), 0);
  ASSERT_EQ(symlink(ZGT_FAKE_PROGRAM, (fakes + "/crtvxm").c_str()), 0);
  setenv("PATH", (fakes + ":" + std::getenv("PATH")).c_str(), 1);
  setenv("ZGT_FAKE_MODE", "hang", 1);
  struct Unset {
    ~Unset() { unsetenv("ZGT_FAKE_MODE"); }
  } unset;
  for (const StopKind& kind : kStops) {
    SCOPED_TRACE(kind.name);
    AgentUnderTest agent;
    std::string why;
    ASSERT_TRUE(agent.start(ZGTAGENT, why)) << why;
    std::atomic<bool> answered{false};
    std::thread create([&] {
      rows(agent, "ZGTSRCA", {"MGSYS=QHANG", "CMDTYPE=1"});
      answered = true;
    });
    // The agent's own descendant: another copy of this test may hang one too.
    const pid_t agentItself = agentPid();
    pid_t hung = 0;
    const bool running = eventually([&] {
      return agentItself != 0 && (hung = descendantRunning(agentItself, "crtvxm", {"QHANG"})) != 0;
    });
    Outcome out;
    const auto took = stopWithin(agent, kind, out);
    create.join();
    ASSERT_TRUE(running) << "the create never began";
    EXPECT_TRUE(answered.load());
    EXPECT_LT(took, kStopBound) << tail(out.err);
    EXPECT_EQ(out.status, 0) << tail(out.err);
    EXPECT_NE(out.err.find("Program crtvxm was ended: the agent is stopping"), std::string::npos) << tail(out.err);
    EXPECT_FALSE(runs(hung, "crtvxm", {"QHANG"})) << "the hanging program was left running";
  }
}

// The queue manager is stopped (SIGSTOP) while gets for it are in flight: its
// proxy waits in a call that never returns, and a stop of the agent ends that
// wait rather than the proxy's deadline.
TEST_F(ZgtAgentStopEndToEnd, StopEndsWhileTheQueueManagerIsStopped) {
  std::string queues;
  for (int i = 0; i < 100; ++i) queues += "DEFINE QLOCAL(LOAD.Q." + std::to_string(i) + ")\n";
  makeQueueManager("QST");
  run("runvxsc", {"QST"}, queues);
  pid_t qmgr = 0;
  std::ifstream(installation_.files("QST").pidFile) >> qmgr;
  ASSERT_GT(qmgr, 1);
  for (const StopKind& kind : kStops) {
    SCOPED_TRACE(kind.name);
    AgentUnderTest agent;
    std::string why;
    ASSERT_TRUE(agent.start(ZGTAGENT, why)) << why;
    ASSERT_EQ(command(agent, "QST").first, "0");
    Outcome out;
    Clock::duration took{};
    std::thread get;
    {
      const vx::test::StoppedProcesses stopped({qmgr});
      ASSERT_TRUE(stopped.inForce());
      std::atomic<bool> submitted{false};
      get = std::thread([&] {
        submitGet(agent, 7001, "QST");
        submitted = true;
      });
      eventually([&] { return submitted.load(); });
      took = stopWithin(agent, kind, out);
    }
    get.join();
    EXPECT_LT(took, kStopBound) << tail(out.err);
    EXPECT_EQ(out.status, 0) << tail(out.err);
  }
}

// The direct connection's proxy is stopped: its thread cannot open the remote
// command queue. The connect-through ends at the deadline of a proxy call
// (30 real seconds at the least) with 709 and the lost connection's 2009, and
// the direct connection reports its proxy lost.
TEST_F(ZgtAgentStopEndToEnd, ConnectThroughAStoppedProxyEndsAsALostConnection) {
  makeQueueManager("QMX");
  run("runvxsc", {"QMX"}, "DEFINE QLOCAL(QMFAR) USAGE(XMITQ)\n");
  AgentUnderTest agent;
  std::string why;
  ASSERT_TRUE(agent.start(ZGTAGENT, why)) << why;
  ASSERT_EQ(command(agent, "QMX").first, "0");
  const pid_t proxy = proxyOf(agentPid());
  ASSERT_NE(proxy, 0);
  std::atomic<bool> answered{false};
  std::pair<std::string, std::string> result;
  std::thread connect;
  {
    const vx::test::StoppedProcesses stopped({proxy});
    ASSERT_TRUE(stopped.inForce());
    connect = std::thread([&] {
      result = command(agent, "QMFAR", "QMX");
      answered = true;
    });
    eventually([&] { return answered.load(); }, std::chrono::seconds(120));
    // Unanswered: the agent is killed, so that the waiting agfctl returns.
    if (!answered) agent.process().signal(SIGKILL);
    // The connect-through gives up at the same deadline as the direct connection's
    // call to the proxy: the proxy stays stopped until the agent has ended it, or a
    // proxy resumed first would answer and be lost to nobody.
    if (answered) {
      EXPECT_TRUE(eventually([&] { return kill(proxy, 0) != 0; }, std::chrono::seconds(120)))
          << "the agent never ended its stopped proxy";
    }
  }
  connect.join();
  ASSERT_TRUE(answered.load()) << "the connect-through waited without bound";
  EXPECT_EQ(result, std::make_pair(std::string("709"), std::string("2009")));
  Outcome out;
  const auto took = stopWithin(agent, kShutdown, out);
  EXPECT_LT(took, kStopBound);
  EXPECT_NE(out.err.find("ZGTRCA011I Queue manager shutdown detected for Queue Manager QMX"), std::string::npos)
      << tail(out.err);
}

// A stop signal that comes while the agent still starts, before the framework
// runs its loop, ends it in order with status 0 instead of killing it. The
// agent is held in its start: its trace goes to its standard error, a pipe
// kept full, so its first trace line (the start-up message at the latest)
// waits there, which the test sees. Nobody reads that pipe until the agent has
// ended: a line waits for room only so long, and the stop does not wait for
// the reader that an operator's tool may never be.
TEST_F(ZgtAgentStopEndToEnd, AStopSignalWhileStartingEndsInOrder) {
  for (const int stop : {SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(stop));
    FullPipe pipe;
    ASSERT_TRUE(pipe.full());
    agftest::Process agent({ZGTAGENT}, installation_.root() + "/agent.sock", "0.01", pipe.writeEnd());
    ASSERT_TRUE(eventually([&] { return agftest::waitsForItsStandardError(agentPid()); }));
    agent.signal(stop);
    // This program's clock runs in real time.
    const Outcome out = agent.finish(std::chrono::duration<double>(kStopBound).count());
    EXPECT_EQ(out.status, 0);
    EXPECT_TRUE(pipe.drain(kStopBound));
  }
}

}  // namespace
