// A running broker whose lock file is removed, renamed or replaced is never taken
// for a stopped one: qfnbroker takes its lock file again within a clock second,
// and until then, or when it cannot (a FIFO in its place), every command tells
// it runs by its pid file or its control socket. So no second qfnbroker starts,
// a deployment reaches the broker that runs, and nothing that is done only to a
// stopped broker (deleting it, changing its registry values) is done; what
// cannot be told is refused with the reason.
#include <signal.h>
#include <sys/wait.h>
#include <stdio.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "agf/testing/fifo_call.h"
#include "broker/component_process.h"
#include "broker/paths.h"
#include "broker/testing/broker_test_fixture.h"
#include "broker/tools/support.h"
#include "clock/clock.h"
#include "vx/files.h"

namespace {

using broker::test::BrokerInstallation;

const char* const kDeployment = "group EG1\nflow F1\nnode C\n  class=ComOrvComputeNode\n";

using broker::test::fileText;
using broker::test::lockHeld;

long pidIn(const std::string& file) {
  long pid = 0;
  std::ifstream(file) >> pid;
  return pid;
}

// A queue manager QM1 and its broker BRK1, started or not.
void makeBroker(BrokerInstallation& installation, bool start) {
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", kDeployment);
  if (start) {
    ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  }
}

// Waits (two minutes of real time at most) until the condition holds.
bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    agf::pollPause(std::chrono::milliseconds(10));
  }
  return true;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The state vxsibrk list shows for the broker.
std::string listed(BrokerInstallation& installation, const std::string& name) {
  std::istringstream lines(installation.runBroker("vxsibrk", {"list"}).output);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + " ", 0) == 0) return line.substr(line.find_last_of(' ') + 1);
  return "absent";
}

struct Expected {
  const char* program;
  std::vector<std::string> args;
  int exitCode;
  std::string says;  // part of the output
};

void runAll(BrokerInstallation& installation, const std::vector<Expected>& commands) {
  for (const Expected& e : commands) {
    vx::test::RunResult r = installation.runBroker(e.program, e.args);
    EXPECT_EQ(r.exitCode, e.exitCode) << e.program << " " << e.args.front() << ": " << r.output;
    EXPECT_NE(r.output.find(e.says), std::string::npos) << e.program << " " << e.args.front() << ": " << r.output;
  }
}

// What every command does with a broker that runs: each checks its state first.
std::vector<Expected> runningBrokerCommands(const std::string& deployment, const std::string& flow) {
  return {
      {"vxsistart", {"BRK1"}, 1, "component 'BRK1' is running already"},
      {"vxsibrk", {"deploy", "BRK1", deployment}, 0, "Broker 'BRK1' applied the deployment; it is in force."},
      {"vxsichangetrace", {"BRK1", "-e", "EG1", "-f", flow, "-l", "debug"}, 0, "Broker 'BRK1' changed."},
      {"vxsichangebroker", {"BRK1", "-s", "30"}, 1, "the broker is running; stop it first"},
      {"vxsibrk", {"delete", "BRK1"}, 1, "broker 'BRK1' is running"},
  };
}

TEST(BrokerStateE2E, ABrokerTakesItsLockFileAgainWhenItIsRemovedOrRenamed) {
  BrokerInstallation installation;
  ASSERT_NO_FATAL_FAILURE(makeBroker(installation, false));
  const broker::BrokerFiles f = installation.files("BRK1");
  const std::string old = f.workDir + "/old.lock";
  struct Case {
    const char* name;
    std::function<int(const char*, const char*)> lose;
  };
  const Case cases[] = {{"renamed", rename}, {"removed", [](const char* path, const char*) { return unlink(path); }}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
    const long pid = pidIn(f.pidFile);
    ASSERT_TRUE(lockHeld(f.lockFile));
    ASSERT_EQ(c.lose(f.lockFile.c_str(), old.c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return lockHeld(f.lockFile); })) << "taken again\n" << installation.brokerLog("BRK1");
    EXPECT_FALSE(lockHeld(old)) << "the old file is let go of";
    EXPECT_EQ(count(installation.brokerLog("BRK1"), "qfnbroker.lock no longer led to the lock file this process held"),
              static_cast<size_t>(round + 1));
    EXPECT_EQ(listed(installation, "BRK1"), "running");
    const std::string flow = "F" + std::to_string(++round + 1);
    const std::string deployment = installation.root() + "/more.txt";
    ASSERT_TRUE(vx::replaceFile(deployment, fileText(f.deployment) + "flow " + flow + "\n", 0600));
    runAll(installation, runningBrokerCommands(deployment, flow));
    const std::string changed = fileText(f.deployment);
    EXPECT_NE(changed.find("traceLevel=debug", changed.find("flow " + flow + " ")), std::string::npos) << changed;
    runAll(installation, {{"vxsistop", {"BRK1"}, 0, "Broker 'BRK1' stopped."}});
    EXPECT_EQ(broker::test::processName(pid), "") << "the one qfnbroker of the broker ended";
    EXPECT_EQ(listed(installation, "BRK1"), "stopped");
    unlink(old.c_str());
  }
}

// A broker stopped (SIGSTOP) just after its lock file went: its pid file names
// it, a connection to its control socket is taken, and it is a qfnbroker of
// the broker; any one tells that it runs, also with its work directory renamed.
// Once it runs on, its lock file, pid file and socket removed at once are made
// again; its work directory renamed, it ends. A pid file naming a process that
// is not the broker's makes no stop signal it.
TEST(BrokerStateE2E, ABrokerIsToldByItsPidFileItsSocketOrItsProcess) {
  BrokerInstallation installation;
  ASSERT_NO_FATAL_FAILURE(makeBroker(installation, true));
  const broker::BrokerFiles f = installation.files("BRK1");
  const long pid = pidIn(f.pidFile);
  const std::string noSocket = "broker 'BRK1' runs, but cannot connect: no such socket " + f.socket;
  {
    vx::test::StoppedProcesses stopped({static_cast<pid_t>(pid)});
    ASSERT_TRUE(stopped.inForce());
    ASSERT_EQ(unlink(f.lockFile.c_str()), 0);
    struct Case {
      const char* name;
      std::vector<std::string> hidden;  // the marks taken away
    };
    const Case cases[] = {{"pid file and socket", {}},
                          {"pid file", {f.socket}},
                          {"socket", {f.pidFile}},
                          {"its process alone", {f.socket, f.pidFile}},
                          {"its work directory renamed", {f.workDir}}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      for (const std::string& path : c.hidden) {
        ASSERT_EQ(rename(path.c_str(), (path + ".hidden").c_str()), 0);
      }
      EXPECT_EQ(listed(installation, "BRK1"), "running");
      runAll(installation, {{"vxsistart", {"BRK1"}, 1, "component 'BRK1' is running already"},
                            {"vxsichangebroker", {"BRK1", "-s", "30"}, 1, "the broker is running; stop it first"},
                            {"vxsibrk", {"delete", "BRK1"}, 1, "broker 'BRK1' is running"}});
      // Without its socket a request says so at once, not that it waited.
      if (!c.hidden.empty() && c.hidden.front() != f.pidFile) {
        runAll(installation, {{"vxsibrk", {"switch", "BRK1", "result", "success"}, 1, noSocket}});
      }
      // Nor does a qfnbroker started by hand run beside it (one that does is
      // killed with its groups when its time is up).
      std::string output;
      EXPECT_EQ(broker::tools::runProgram({std::string(BROKER_BIN_DIR) + "/qfnbroker", "BRK1"}, "", &output, 60), 1);
      // (Without its work directory it cannot make its lock file there either.)
      const bool noFolder = !c.hidden.empty() && c.hidden.front() == f.workDir;
      EXPECT_NE(output.find(noFolder ? "broker BRK1 cannot hold its lock file" : "broker BRK1 is running already: "),
                std::string::npos)
          << output;
      for (const std::string& path : c.hidden) {
        ASSERT_EQ(rename((path + ".hidden").c_str(), path.c_str()), 0);
      }
    }
    EXPECT_EQ(fileText(f.values + "/StatisticsMajorInterval"), "60\n");
  }
  ASSERT_TRUE(waitFor([&] { return lockHeld(f.lockFile); })) << installation.brokerLog("BRK1");

  // Every file at once: each is made again within a clock second.
  const std::string pidText = fileText(f.pidFile);
  ASSERT_EQ(unlink(f.lockFile.c_str()), 0);
  ASSERT_EQ(unlink(f.pidFile.c_str()), 0);
  std::filesystem::remove_all(f.ipcDir);
  ASSERT_TRUE(waitFor([&] {
    return lockHeld(f.lockFile) && fileText(f.pidFile) == pidText && std::filesystem::exists(f.socket);
  })) << installation.brokerLog("BRK1");
  runAll(installation, {{"vxsibrk", {"switch", "BRK1", "result", "success"}, 0, "Done."}});
  EXPECT_EQ(count(installation.brokerLog("BRK1"), "control.sock no longer led to the control socket"), 1u);

  // Its work directory renamed: it says so in its log there and ends.
  const std::string moved = f.workDir + ".moved";
  ASSERT_EQ(rename(f.workDir.c_str(), moved.c_str()), 0);
  ASSERT_TRUE(waitFor([&] { return broker::test::processName(pid).empty(); })) << fileText(moved + "/broker.log");
  EXPECT_NE(fileText(moved + "/broker.log").find(" is no longer the work directory this process started in"),
            std::string::npos);
  ASSERT_EQ(rename(moved.c_str(), f.workDir.c_str()), 0);
  EXPECT_EQ(listed(installation, "BRK1"), "stopped");

  // A pid file naming a process of this user that is not the broker's.
  const pid_t sleeper = fork();
  if (sleeper == 0) {
    execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(sleeper, 0);
  struct Ended {
    pid_t pid;
    ~Ended() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } ended{sleeper};
  ASSERT_TRUE(waitFor([&] { return broker::test::processName(sleeper) == "sleep"; }));
  const auto start = broker::processStart(sleeper);
  ASSERT_TRUE(start.has_value());
  ASSERT_TRUE(vx::replaceFile(f.pidFile, std::to_string(sleeper) + " " + std::to_string(start->ticks) + "\n", 0644));
  EXPECT_EQ(listed(installation, "BRK1"), "unknown");
  runAll(installation, {{"vxsistop", {"BRK1"}, 1, ", which is not one of qfnbroker, qfnconfigmgr and qfnuns"}});
  EXPECT_EQ(broker::test::processName(sleeper), "sleep") << "never signalled";
}

// A FIFO in the lock file's place: the broker says once that it cannot take it
// again, and runs on as before; once it has stopped, what cannot be told is
// refused with the reason.
TEST(BrokerStateE2E, ALockFileThatCannotBeTakenAgainLeavesTheBrokerRunningAndIsNamed) {
  BrokerInstallation installation;
  ASSERT_NO_FATAL_FAILURE(makeBroker(installation, true));
  const broker::BrokerFiles f = installation.files("BRK1");
  const std::string fifo = f.workDir + "/fifo";
  ASSERT_TRUE(agf::testing::makeFifo(fifo));
  ASSERT_EQ(rename(fifo.c_str(), f.lockFile.c_str()), 0);
  const std::string cannot = "qfnbroker.lock no longer leads to the lock file this process holds, and it cannot be "
                             "taken again: " + f.lockFile + " is not a regular file";
  ASSERT_TRUE(waitFor([&] { return count(installation.brokerLog("BRK1"), cannot) == 1; }))
      << installation.brokerLog("BRK1");
  EXPECT_EQ(listed(installation, "BRK1"), "running");
  const std::string deployment = installation.root() + "/more.txt";
  ASSERT_TRUE(vx::replaceFile(deployment, std::string(kDeployment) + "flow F2\n", 0600));
  runAll(installation, runningBrokerCommands(deployment, "F2"));
  agf::sleepFor(std::chrono::seconds(10));
  EXPECT_EQ(count(installation.brokerLog("BRK1"), cannot), 1u) << "said once, tried every second";
  runAll(installation, {{"vxsistop", {"BRK1"}, 0, "Broker 'BRK1' stopped."}});

  const std::string why = "cannot be looked at: " + f.lockFile + " is not a regular file";
  EXPECT_EQ(listed(installation, "BRK1"), "unknown");
  runAll(installation, {{"vxsistart", {"BRK1"}, 1, "component 'BRK1' " + why},
                        {"vxsibrk", {"deploy", "BRK1", deployment}, 1, "broker 'BRK1' " + why},
                        {"vxsichangetrace", {"BRK1", "-e", "EG1", "-l", "debug"}, 1, "the broker " + why},
                        {"vxsichangebroker", {"BRK1", "-s", "30"}, 1, "the broker " + why},
                        {"vxsibrk", {"delete", "BRK1"}, 1, "broker 'BRK1' " + why},
                        {"vxsistop", {"BRK1"}, 1, "component 'BRK1' " + why}});
  ASSERT_EQ(unlink(f.lockFile.c_str()), 0);
  EXPECT_EQ(listed(installation, "BRK1"), "stopped");
  runAll(installation, {{"vxsistart", {"BRK1"}, 0, "Broker 'BRK1' started."},
                        {"vxsistop", {"BRK1"}, 0, "Broker 'BRK1' stopped."}});
}

// A configuration manager keeps its lock file and its pid file the same way.
TEST(BrokerStateE2E, AConfigurationManagerTakesItsFilesAgain) {
  BrokerInstallation installation;
  ASSERT_EQ(installation.runBroker("vxsiinst", {"configmgr", "fvxi", "QMC"}).exitCode, 0);
  setenv("VXSI_REGISTRY", (installation.root() + "/var/fvxi").c_str(), 1);
  const broker::BrokerFiles f = broker::brokerFiles("ConfigMgr");
  unsetenv("VXSI_REGISTRY");
  ASSERT_EQ(installation.runBroker("vxsistart", {"ConfigMgr"}).exitCode, 0);
  const long pid = pidIn(f.pidFile);
  // It ends with the test, also after a failure.
  struct Ended {
    long pid;
    ~Ended() {
      if (pid > 1 && broker::test::processName(pid) == "qfnconfigmgr") kill(static_cast<pid_t>(pid), SIGKILL);
    }
  } ended{pid};
  const std::string text = fileText(f.pidFile);
  ASSERT_EQ(rename(f.lockFile.c_str(), (f.lockFile + ".old").c_str()), 0);
  ASSERT_EQ(unlink(f.pidFile.c_str()), 0);
  ASSERT_TRUE(waitFor([&] { return lockHeld(f.lockFile) && fileText(f.pidFile) == text; })) << fileText(f.log);
  EXPECT_FALSE(lockHeld(f.lockFile + ".old"));
  runAll(installation, {{"vxsistart", {"ConfigMgr"}, 1, "component 'ConfigMgr' is running already"},
                        {"vxsistop", {"ConfigMgr"}, 0, "Component 'ConfigMgr' stopped."}});
  EXPECT_EQ(broker::test::processName(pid), "");
}

}  // namespace
