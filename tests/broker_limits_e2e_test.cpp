// The broker stand-in's waits on other processes, end to end: every program it
// runs has a time limit, a stuck one holds up no other command or request, a
// stopped broker gets a clear answer, and a deployment change that fails or is
// cut short (a full file system, the broker killed, its command killed) leaves
// the deployment before it in force and no staged file behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

#include "broker/control.h"
#include "broker/tools/staged_deployment.h"
#include "broker/tools/support.h"
#include "clock/clock.h"
#include "testing/broker_test_fixture.h"
#include "vx/files.h"
#include "vx/testing/vx_test_client.h"

namespace {

using broker::test::BrokerInstallation;
using vx::test::Client;
using vx::test::RunResult;
using Clock = std::chrono::steady_clock;

std::string flow(const std::string& name, const std::string& in, const std::string& out) {
  return "flow " + name + "\n  state=started\nnode IN\n  class=ComOrvVXInputNode\n  queueName=" + in +
         "\n  failureQueueName=FAIL.Q\nnode OUT\n  class=ComOrvVXOutputNode\n  queueName=" + out + "\n";
}

// Waits (two minutes of real time at most) until the condition holds.
bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + std::chrono::minutes(2);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs one of the broker's programs, killed after realSeconds of real time, so
// that a program that waits for ever fails the test instead of hanging it.
RunResult runWithin(const std::string& program, const std::vector<std::string>& args, double realSeconds) {
  std::vector<std::string> argv{std::string(BROKER_BIN_DIR) + "/" + program};
  argv.insert(argv.end(), args.begin(), args.end());
  RunResult result;
  result.exitCode = broker::tools::runProgram(argv, "", &result.output, realSeconds / agf::timeScale());
  return result;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> stagedFiles(const broker::BrokerFiles& f) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(f.workDir.c_str())) {
    while (dirent* e = readdir(dir))
      if (std::string(e->d_name).rfind(broker::kStagedDeploymentPrefix, 0) == 0) names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}

std::string commandLine(long pid) {
  std::string text = fileText("/proc/" + std::to_string(pid) + "/cmdline");
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

char processState(long pid) {
  const std::string stat = fileText("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// The check runs of the broker (children of qfnbroker) that have stopped.
size_t stoppedChecks(long broker) {
  size_t n = 0;
  for (long child : broker::test::childrenOf(broker))
    if (commandLine(child).find(" --check ") != std::string::npos && processState(child) == 'T') ++n;
  return n;
}

long pidIn(const std::string& file) {
  long pid = 0;
  std::ifstream(file) >> pid;
  return pid;
}

// Runs commands on threads of their own and joins them when it goes.
struct Background {
  std::vector<std::thread> threads;
  template <typename F>
  void run(F f) {
    threads.emplace_back(std::move(f));
  }
  ~Background() {
    for (std::thread& t : threads) t.join();
  }
};

// A check run that does not end (stopped) is killed at its limit; meanwhile the
// flow settings, status requests and further deployments of the broker are
// answered: at most eight deployment changes wait at once, the others read
// "busy" at once, and status is always answered.
TEST(BrokerLimitsE2ETest, AHungCheckRunHoldsUpNoOtherRequest) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  const std::string running = "group EG1\n" + flow("F1", "IN.Q", "OUT.Q");
  installation.createBroker("BRK1", "QM1", running);
  {
    // A broker clock slow enough that each of the 40 clients below has its
    // request read within its 5 clock seconds on a loaded machine.
    vx::test::ScopedTimeScale scale("0.5");
    ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  }
  const broker::BrokerFiles f = installation.files("BRK1");
  const long pid = pidIn(f.pidFile);
  // Its flow has no queue nodes, so that the 41 deployments below define no
  // queues: each would run runvxsc against QM1 before the broker answers it,
  // and 41 of those at once on two loaded cores went past runvxsc's limit.
  // What is tested is the broker's answer to them.
  const std::string hanging =
      "group EG1\n  test.stopCheck=yes\nflow F1\n  state=started\nnode C\n  class=ComOrvComputeNode\n";
  const std::string file = installation.root() + "/hanging.txt";
  ASSERT_TRUE(vx::replaceFile(file, hanging, 0600));
  RunResult first;
  Background background;
  background.run([&] { first = runWithin("vxsibrk", {"deploy", "BRK1", file}, 150); });
  ASSERT_TRUE(waitFor([&] { return stoppedChecks(pid) == 1; })) << installation.brokerLog("BRK1");

  const auto before = Clock::now();
  RunResult setting = runWithin("vxsibrk", {"flow", "BRK1", "EG1", "F1", "traceLevel", "debug"}, 60);
  EXPECT_EQ(setting.exitCode, 0) << setting.output;
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(20));
  const auto beforeChange = Clock::now();
  RunResult change = runWithin("vxsichangetrace", {"BRK1", "-e", "EG1", "-u", "-l", "normal"}, 60);
  EXPECT_EQ(change.exitCode, 0) << change.output;
  EXPECT_LT(Clock::now() - beforeChange, std::chrono::seconds(20));

  std::vector<RunResult> more(40);
  std::atomic<size_t> returned{0};  // of the 40
  for (RunResult& r : more)
    background.run([&] {
      r = runWithin("vxsibrk", {"deploy", "BRK1", file}, 150);
      ++returned;
    });
  // At most eight changes are made at once (their checks stopped too); the
  // others are answered at once, and every status asked meanwhile is answered.
  size_t mostChecks = 0, statuses = 0;
  while (returned < more.size()) {
    mostChecks = std::max(mostChecks, stoppedChecks(pid));
    auto status = broker::sendControl(f.socket, "status", 60);
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->ok) << status->error;
    EXPECT_EQ(status->lines, std::vector<std::string>{"group EG1 ready"});
    ++statuses;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(mostChecks, 2u);
  EXPECT_LE(mostChecks, 8u);
  EXPECT_GT(statuses, 0u);
  for (std::thread& t : background.threads) t.join();
  background.threads.clear();
  EXPECT_EQ(first.exitCode, 1) << first.output;
  EXPECT_NE(first.output.find("group EG1: its check did not end within 60 seconds and was killed; the running "
                              "deployment is kept"),
            std::string::npos)
      << first.output;
  size_t busy = 0;
  for (const RunResult& r : more) {
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("the running deployment is kept"), std::string::npos) << r.output;
    const bool turnedAway = r.output.find("busy: 8 changes of the deployment wait already") != std::string::npos;
    if (!turnedAway) {
      EXPECT_NE(r.output.find("its check did not end within 60 seconds"), std::string::npos) << r.output;
    }
    busy += turnedAway;
  }
  // Those that came once a check had ended could take its place.
  EXPECT_GE(busy, 20u);
  EXPECT_EQ(stoppedChecks(pid), 0u);
  EXPECT_TRUE(stagedFiles(f).empty());
  // The two changes made while the check hung are in force, the hanging deployment is not.
  const std::string installed = fileText(f.deployment);
  EXPECT_NE(installed.find("traceLevel=debug"), std::string::npos) << installed;
  EXPECT_NE(installed.find("userTraceLevel=normal"), std::string::npos) << installed;
  EXPECT_EQ(installed.find("test.stopCheck"), std::string::npos) << installed;
  Client client("QM1");
  client.put("IN.Q", 3);
  EXPECT_TRUE(client.waitDepth("OUT.Q", 3)) << installation.brokerLog("BRK1");
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

// The queue manager of one broker stopped: vxsibrk's runvxsc is killed at its
// limit, and while it waits no lock of another broker is held, so that broker
// starts at once.
TEST(BrokerLimitsE2ETest, AStoppedQueueManagerHoldsUpNoOtherBroker) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createAndStart("QM2");
  installation.createBroker("B1", "QM1", "group EG1\n" + flow("F1", "IN.Q", "OUT.Q"));
  installation.createBroker("B2", "QM2", "group EG1\n" + flow("F1", "IN.Q", "OUT.Q"));
  const long qm1 = pidIn(installation.vx::test::Installation::files("QM1").pidFile);
  ASSERT_GT(qm1, 1);
  vx::test::StoppedProcesses stopped({static_cast<pid_t>(qm1)});
  ASSERT_TRUE(stopped.inForce());
  const std::string file = installation.root() + "/more.txt";
  ASSERT_TRUE(vx::replaceFile(file, "group EG1\n" + flow("F1", "IN.Q", "NEW.Q"), 0600));
  RunResult deploy;
  Background background;
  background.run([&] { deploy = runWithin("vxsibrk", {"deploy", "B1", file}, 150); });
  ASSERT_TRUE(waitFor([&] {
    for (long child : broker::test::childrenOf(getpid()))
      for (long grandchild : broker::test::childrenOf(child))
        if (broker::test::processName(grandchild) == "runvxsc") return true;
    return false;
  }));
  const auto before = Clock::now();
  RunResult started = runWithin("vxsistart", {"B2"}, 60);
  EXPECT_EQ(started.exitCode, 0) << started.output;
  EXPECT_LT(Clock::now() - before, std::chrono::seconds(25));
  for (std::thread& t : background.threads) t.join();
  background.threads.clear();
  EXPECT_EQ(deploy.exitCode, 1) << deploy.output;
  EXPECT_NE(deploy.output.find("runvxsc did not end within 120 seconds and was killed"), std::string::npos)
      << deploy.output;
  stopped.resume();
  ASSERT_EQ(installation.stop("B2").exitCode, 0);
}

// A broker that is stopped (SIGSTOP) answers nothing: vxsibrk flow and deploy end
// at their reply deadline with a clear answer, the deployment is withdrawn, and
// once the broker runs on it applies nothing of it.
TEST(BrokerLimitsE2ETest, AStoppedBrokerGetsAClearAnswer) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\n" + flow("F1", "IN.Q", "OUT.Q"));
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  const broker::BrokerFiles f = installation.files("BRK1");
  const std::string before = fileText(f.deployment);
  const long pid = pidIn(f.pidFile);
  vx::test::StoppedProcesses stopped({static_cast<pid_t>(pid)});
  ASSERT_TRUE(stopped.inForce());
  const std::string file = installation.root() + "/next.txt";
  ASSERT_TRUE(vx::replaceFile(file, "group EG1\n" + flow("F1", "IN.Q", "OUT.Q") + flow("F2", "IN2.Q", "OUT2.Q"), 0600));
  // A body larger than the socket holds, which the stopped broker never reads.
  const std::string body = installation.root() + "/body.xml";
  ASSERT_TRUE(vx::replaceFile(body, std::string(1 << 20, 'b'), 0600));
  RunResult deploy, setting, largeSetting, flowChange;
  {
    Background background;
    background.run([&] { deploy = runWithin("vxsibrk", {"deploy", "BRK1", file}, 150); });
    background.run([&] { setting = runWithin("vxsibrk", {"publish", "BRK1", "a/b"}, 150); });
    background.run([&] { largeSetting = runWithin("vxsibrk", {"publish", "BRK1", "a/b", body}, 150); });
    background.run(
        [&] { flowChange = runWithin("vxsibrk", {"flow", "BRK1", "EG1", "F1", "state", "stopped"}, 150); });
  }
  EXPECT_EQ(deploy.exitCode, 1) << deploy.output;
  EXPECT_NE(deploy.output.find("broker 'BRK1' does not answer within 300 seconds; the deployment before it is in force"),
            std::string::npos)
      << deploy.output;
  EXPECT_EQ(setting.exitCode, 1) << setting.output;
  EXPECT_NE(setting.output.find("broker 'BRK1' does not answer within 120 seconds"), std::string::npos)
      << setting.output;
  EXPECT_EQ(largeSetting.exitCode, 1) << largeSetting.output;
  EXPECT_NE(largeSetting.output.find("broker 'BRK1' does not answer within 120 seconds"), std::string::npos)
      << largeSetting.output;
  EXPECT_EQ(flowChange.exitCode, 1) << flowChange.output;
  EXPECT_NE(flowChange.output.find("does not answer within 300 seconds; the setting before it is in force"),
            std::string::npos)
      << flowChange.output;
  EXPECT_TRUE(stagedFiles(f).empty());
  stopped.resume();
  auto status = broker::sendControl(f.socket, "status", 60);
  ASSERT_TRUE(status);
  // The broker reads the flow change its command gave up on, and leaves it.
  EXPECT_TRUE(waitFor([&] {
    return installation.brokerLog("BRK1").find("a change whose command no longer waits is not made: flow") !=
           std::string::npos;
  })) << installation.brokerLog("BRK1");
  EXPECT_EQ(fileText(f.deployment), before);
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

// A running broker BRK1 of one group on QM1 whose group process is stopped
// (SIGSTOP), so that a deployment cannot apply; the group goes on when the
// test ends.
class StoppedGroupE2ETest : public testing::Test {
 protected:
  void SetUp() override {
    installation.createAndStart("QM1");
    installation.createBroker("BRK1", "QM1", "group EG1\n" + flow("F1", "IN.Q", "OUT.Q"));
    ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
    before = fileText(f.deployment);
    pid = pidIn(f.pidFile);
    const std::vector<long> groups = broker::test::childrenOf(pid);
    ASSERT_EQ(groups.size(), 1u);
    stopped.emplace(std::vector<pid_t>{static_cast<pid_t>(groups[0])});
    ASSERT_TRUE(stopped->inForce());
  }

  // The deployment before the failed one runs: messages go from IN.Q to
  // OUT.Q, none to the new one's NEW.Q; then the broker stops.
  void expectTheDeploymentBeforeRuns() {
    Client client("QM1");
    client.put("IN.Q", 3);
    EXPECT_TRUE(client.waitDepth("OUT.Q", 3)) << installation.brokerLog("BRK1");
    EXPECT_EQ(client.depth("NEW.Q"), 0);
    ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
  }

  BrokerInstallation installation;
  const broker::BrokerFiles f = installation.files("BRK1");
  std::string before;
  long pid = 0;
  std::optional<vx::test::StoppedProcesses> stopped;
};

// A deployment that does not apply (its group is stopped) while the broker can
// write no file (a file-size limit of 0 stands for a full file system): the one
// before goes back into force all the same, and the answer says so.
TEST_F(StoppedGroupE2ETest, ADeployThatFailsOnAFullFileSystemLeavesTheOneBeforeInForce) {
  rlimit full{};
  ASSERT_EQ(prlimit(static_cast<pid_t>(pid), RLIMIT_FSIZE, nullptr, &full), 0);
  const rlimit unlimited = full;
  full.rlim_cur = 0;
  ASSERT_EQ(prlimit(static_cast<pid_t>(pid), RLIMIT_FSIZE, &full, nullptr), 0);
  RunResult r = installation.deploy("BRK1", "group EG1\n" + flow("F1", "IN.Q", "NEW.Q"));
  ASSERT_EQ(prlimit(static_cast<pid_t>(pid), RLIMIT_FSIZE, &unlimited, nullptr), 0);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find("group EG1: error the group does not answer"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("the deployment before it is in force again"), std::string::npos) << r.output;
  EXPECT_EQ(fileText(f.deployment), before);
  EXPECT_FALSE(std::ifstream(broker::tools::previousDeployment(f)).good());
  expectTheDeploymentBeforeRuns();
}

// The broker killed (signal 9) while it applies a deployment, with a change
// command waiting behind it killed too: the deploy's answer says that the
// deployment before it is in force, and it is, before and after the next start;
// no staged file stays.
TEST_F(StoppedGroupE2ETest, ABrokerKilledWhileApplyingLeavesTheOneBeforeInForce) {
  const std::string file = installation.root() + "/next.txt";
  ASSERT_TRUE(vx::replaceFile(file, "group EG1\n" + flow("F1", "IN.Q", "NEW.Q"), 0600));
  RunResult deploy, change;
  Background background;
  background.run([&] { deploy = runWithin("vxsibrk", {"deploy", "BRK1", file}, 150); });
  // Applying: the new deployment is in place, the one before kept beside it.
  ASSERT_TRUE(waitFor([&] { return std::ifstream(broker::tools::previousDeployment(f)).good(); }));
  background.run([&] { change = runWithin("vxsichangetrace", {"BRK1", "-e", "EG1", "-l", "debug"}, 150); });
  ASSERT_TRUE(waitFor([&] { return stagedFiles(f).size() == 1; }));
  long command = 0;
  ASSERT_TRUE(waitFor([&] {
    for (long child : broker::test::childrenOf(getpid()))
      if (broker::test::processName(child) == "vxsichangetrace") command = child;
    return command > 0;
  }));
  ASSERT_EQ(kill(static_cast<pid_t>(command), SIGKILL), 0);
  ASSERT_EQ(kill(static_cast<pid_t>(-pid), SIGKILL), 0);  // qfnbroker and its groups
  for (std::thread& t : background.threads) t.join();
  background.threads.clear();
  EXPECT_EQ(deploy.exitCode, 1) << deploy.output;
  EXPECT_NE(deploy.output.find("broker 'BRK1' ended without answering; the deployment before it is in force"),
            std::string::npos)
      << deploy.output;
  EXPECT_EQ(fileText(f.deployment), before);
  ASSERT_TRUE(waitFor([&] { return !broker::brokerRunning(f); }));
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  EXPECT_TRUE(stagedFiles(f).empty());
  EXPECT_EQ(fileText(f.deployment), before);
  expectTheDeploymentBeforeRuns();
}

// The broker killed between keeping the deployment in force as a second link
// and putting the new one in its place leaves both names on one file. Its next
// start removes the second name (a rename between two links of one file does
// nothing), so that a deployment installed later is not undone by the start after.
TEST(BrokerLimitsE2ETest, ABrokerKilledBeforePlacingAChangeLeavesNoSecondLink) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\n" + flow("F1", "IN.Q", "OUT.Q"));
  const broker::BrokerFiles f = installation.files("BRK1");
  const std::string previous = broker::tools::previousDeployment(f);
  ASSERT_EQ(link(f.deployment.c_str(), previous.c_str()), 0);
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  EXPECT_FALSE(std::ifstream(previous).good());
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
  RunResult r = installation.deploy("BRK1", "group EG1\n" + flow("F1", "IN.Q", "NEW.Q"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  EXPECT_NE(fileText(f.deployment).find("NEW.Q"), std::string::npos) << fileText(f.deployment);
  Client client("QM1");
  client.put("IN.Q", 3);
  EXPECT_TRUE(client.waitDepth("NEW.Q", 3)) << installation.brokerLog("BRK1");
  EXPECT_EQ(client.depth("OUT.Q"), 0);
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A change command that can write no file (a file-size limit of 0 stands for a
// full file system), for a running and for a stopped broker: it answers that the
// deployment in force is kept (instead of being ended by the signal of the
// limit), it is, and no file of it stays in the work directory.
TEST(BrokerLimitsE2ETest, AChangeCommandOnAFullFileSystemAnswersAndLeavesNoFile) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\n" + flow("F1", "IN.Q", "OUT.Q"));
  const broker::BrokerFiles f = installation.files("BRK1");
  const std::string file = installation.root() + "/next.txt";
  ASSERT_TRUE(vx::replaceFile(file, "group EG1\n" + flow("F1", "IN.Q", "OUT.Q") + flow("F2", "IN2.Q", "OUT2.Q"), 0600));
  struct Case {
    std::string program;
    std::vector<std::string> args;
  };
  const Case cases[] = {{"vxsibrk", {"deploy", "BRK1", file}}, {"vxsichangetrace", {"BRK1", "-e", "EG1", "-l", "debug"}}};
  for (bool running : {true, false}) {
    if (running) {
      ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
    }
    const std::string before = fileText(f.deployment);
    const std::vector<std::string> filesBefore = filesIn(f.workDir);
    for (const Case& c : cases) {
      std::vector<std::string> args{"--fsize=0", "--", std::string(BROKER_BIN_DIR) + "/" + c.program};
      args.insert(args.end(), c.args.begin(), c.args.end());
      RunResult r;
      r.exitCode = broker::tools::runProgram([&] {
        std::vector<std::string> argv{"prlimit"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
      }(), "", &r.output, 150 / agf::timeScale());
      EXPECT_EQ(r.exitCode, 1) << c.program << (running ? " running: " : " stopped: ") << r.output;
      EXPECT_NE(r.output.find("cannot write"), std::string::npos) << c.program << ": " << r.output;
      EXPECT_EQ(fileText(f.deployment), before) << c.program;
      EXPECT_EQ(filesIn(f.workDir), filesBefore) << c.program << (running ? " running" : " stopped");
    }
    if (running) {
      ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
    }
  }
}

// The broker removes the staged files nobody holds while commands make theirs (as
// at its start and before each change): a command whose file went between its
// making and its locking makes a new one, and every change applies.
TEST(BrokerLimitsE2ETest, AStagedFileRemovedBeforeItsLockIsMadeAnew) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\n" + flow("F1", "IN.Q", "OUT.Q"));
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  const broker::BrokerFiles f = installation.files("BRK1");
  std::atomic<bool> done{false};
  {
    Background removers;
    for (int i = 0; i < 2; ++i)
      removers.run([&] {
        while (!done) broker::tools::removeAbandonedStaged(f.workDir);
      });
    for (int round = 0; round < 12; ++round) {
      RunResult r = runWithin("vxsichangetrace", {"BRK1", "-e", "EG1", "-l", round % 2 ? "normal" : "debug"}, 60);
      EXPECT_EQ(r.exitCode, 0) << round << ": " << r.output;
    }
    done = true;
  }
  EXPECT_TRUE(stagedFiles(f).empty());
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
}

}  // namespace
