// zbnagent end to end: brokers of the stand-in on stand-in queue managers
// under a private root, the agent started with a parameter file on a fast
// clock, agfctl against its framework socket.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agf/exec_args.h"
#include "agf/ras1.h"
#include "agf/testing/full_pipe.h"
#include "agf_test_process.h"
#include "zbnagent_process.h"
#include "broker/tools/support.h"
#include "testing/broker_test_fixture.h"
#include "zbn/discovery/testing/discovery_root.h"

namespace {

using namespace std::chrono_literals;
using broker::test::BrokerInstallation;
using zbnagenttest::agentGroups;
using zbnagenttest::BrokerAgent;
using zbnagenttest::eventuallyLists;
using zbnagenttest::eventuallyShows;

class ZbnAgentE2E : public testing::Test {
 protected:
  void SetUp() override {
    RAS1_Configure("*:0");
    groups_ = agentGroups();
    if (groups_.empty()) GTEST_SKIP() << "needs root and the groups vxbrkrs and vxm (scripts/setup.sh creates them)";
  }
  void startBrokers(const std::vector<std::string>& names) { zbnagenttest::startBrokers(installation_, names); }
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

// The refusal is a product event: pushed to a watch, and kept among the
// recent ones, which other product events (one every few cycles here, the
// broker having no plug-in) do not push out of the thousand kept.
TEST_F(ZbnAgentE2E, RefusedUsersAreReportedAndSigintEndsTheAgent) {
  startBrokers({"BRK1"});
  BrokerAgent agent(installation_.root(),
                    parameterFile("defaultTakeActionAuthUsers=\"nobody\" retainProductEvents=\"1000\""), groups_);
  ASSERT_TRUE(agent.serving()) << agent.output();
  // The command goes to the broker's subnode: once it is there.
  ASSERT_TRUE(eventuallyLists(agent, "BRK1::ZBNB", true)) << agent.output();
  agftest::Process watch({AGFCTL, "--json", "watch", "ZBNTPREV", "--where", "PREV_EVENT=148", "--count", "1"},
                         installation_.root() + "/agf.sock");
  // The watch's request opens at its own pace: the command is refused again until it has a row.
  EXPECT_TRUE(agent.waitFor([&] {
    if (!watch.running()) return true;
    agftest::Outcome refused = agent.agfctl({"--json", "action", "--node", "BRK1::ZBNB", "BN vxsistop 'BRK1'"});
    EXPECT_NE(refused.out.find("\"result\":9148"), std::string::npos) << refused.out;
    return false;
  })) << agent.output();
  EXPECT_NE(watch.finish(600).out.find("\"prev_event\":148"), std::string::npos);
  EXPECT_TRUE(eventuallyShows(agent, "ZBNTPREV", "\"prev_event\":148")) << agent.output();
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(), 1) << agent.output();
  EXPECT_TRUE(broker::test::childrenOf(agent.pid()).empty());
}

// The clock time of the first trace line ("(YYYY-MM-DD HH:MM:SS.mmm tid) ...")
// holding the text at or after from, in seconds of the day, and where the text
// stands; -1 and npos when there is none.
std::pair<double, size_t> traceTime(const std::string& trace, const std::string& text, size_t from = 0) {
  const size_t at = trace.find(text, from);
  if (at == std::string::npos) return {-1, std::string::npos};
  const size_t start = trace.rfind('\n', at);
  const std::string line = trace.substr(start == std::string::npos ? 0 : start + 1, 40);
  int hours = 0, minutes = 0;
  double seconds = 0;
  if (line.size() < 24 || std::sscanf(line.c_str() + 12, "%d:%d:%lf", &hours, &minutes, &seconds) != 3)
    return {-1, at};
  return {hours * 3600 + minutes * 60 + seconds, at};
}

// The two ways of a controlled stop: a shutdown request, and SIGTERM (how a
// service is normally stopped), which the framework takes as one.
struct StopWay {
  const char* name;
  bool signal;
};

void PrintTo(const StopWay& way, std::ostream* out) { *out << way.name; }

class ZbnAgentStop : public ZbnAgentE2E, public testing::WithParamInterface<StopWay> {};

TEST_P(ZbnAgentStop, AStopDeregistersAndWakesTheReceiverOutOfItsGet) {
  // One clock for the queue manager, the broker and the agent, slower than the
  // installation's, so that the receiver's get of up to 60 clock seconds takes
  // seconds when it is waited out.
  setenv("AGF_TIME_SCALE", "0.1", 1);
  startBrokers({"BRK1"});
  const std::string trace = installation_.root() + "/zbnagent.trace";
  // A flow-event interval of a day: the stop does not wait it out.
  BrokerAgent agent(installation_.root(), parameterFile("defaultFlowEventInterval=\"86400\""), groups_,
                    {{"AGF_TRACE", "zbnaqrcv:flow,zbnaqdsp:flow"}, {"AGF_TRACE_FILE", trace}});
  ASSERT_TRUE(agent.serving()) << agent.output();
  // The events registration is in place once a broker event reaches its table;
  // an event published before that reaches nobody, so it is published again.
  bool registered = false;
  for (int tries = 0; tries < 30 && !registered; ++tries) {
    ASSERT_EQ(installation_.runBroker("vxsibrk", {"event", "BRK1", "topic", "create", "a/b"}).exitCode, 0);
    registered = eventuallyShows(agent, "ZBNTBREV", "\"brev_qual1\":\"a/b\"", 1);
  }
  ASSERT_TRUE(registered) << agent.output();

  const auto stopped = std::chrono::steady_clock::now();
  if (GetParam().signal) {
    agent.signal(SIGTERM);
  } else {
    ASSERT_EQ(agent.agfctl({"shutdown"}).status, 0);
  }
  EXPECT_EQ(agent.exitStatus(), 0) << agent.output();
  // Far less than the interval's 8640 real seconds on this clock, however
  // loaded the machine.
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(864)) << agent.output();
  // The broker holds no subscription of the agent: an event it publishes
  // afterwards is put nowhere (the broker's stop puts what it has taken first).
  // The event is asked for on the broker's socket, not on its control queue
  // where the deregistration waits: it is published once that was taken. The
  // broker's answer to the deregistration may find the agent's queue gone; a
  // publication to it would drop the subscription with a log line.
  const auto controlDepth = [&] {
    const std::string shown =
        installation_.run("runvxsc", {"QM1"}, "DISPLAY QLOCAL(SYSTEM.BROKER.CONTROL.QUEUE) CURDEPTH\n").output;
    // The stand-in shows the current depth by its attribute number, 3.
    const size_t at = shown.find("\n   3(");
    return at == std::string::npos ? -1 : std::stoi(shown.substr(at + 6));
  };
  for (int tries = 0; tries < 600 && controlDepth() != 0; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(controlDepth(), 0);
  ASSERT_EQ(installation_.runBroker("vxsibrk", {"event", "BRK1", "topic", "create", "c/d"}).exitCode, 0);
  ASSERT_EQ(installation_.stop("BRK1").exitCode, 0);
  EXPECT_EQ(installation_.brokerLog("BRK1").find("subscriptions to it dropped"), std::string::npos)
      << installation_.brokerLog("BRK1");

  // The receiver ends as soon as the dispatcher asks it to, not when its get
  // runs out (the last get began at the latest with the deregistration's answer).
  const std::string lines = zbnagenttest::readFile(trace);
  const auto [asked, at] = traceTime(lines, "Qmgr dispatcher quiesce is true");
  ASSERT_GE(asked, 0) << lines;
  double ended = traceTime(lines, "Qmgr receiver quiesce detected", at).first;
  ASSERT_GE(ended, 0) << lines;
  if (ended < asked) ended += 24 * 3600;
  EXPECT_LT(ended - asked, 30) << lines;
}

INSTANTIATE_TEST_SUITE_P(BothWays, ZbnAgentStop,
                         testing::Values(StopWay{"AgfctlShutdown", false}, StopWay{"Sigterm", true}),
                         [](const testing::TestParamInfo<StopWay>& info) { return info.param.name; });

// Whether a process runs (a zombie waiting for its parent does not).
bool alive(long pid) {
  const std::string text = zbnagenttest::readFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = text.rfind(')');
  return pid > 1 && close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

long pidIn(const std::string& path) { return std::atol(zbnagenttest::readFile(path).c_str()); }

// A profile script named by defaultVxsiProfilePath hangs (its shell waits for
// a child that sleeps 1000 seconds) while its marker file exists: at the
// start-up discovery, SIGTERM or SIGINT stops the agent; at a later discovery
// pass, a shutdown request does. Each way the agent ends at once, in order,
// with the status of that stop (a stop during the start-up is no failure of
// it), and the script's shell and child go with it.
struct HangWay {
  const char* name;
  bool atStartUp;
  int signal;  // 0: a shutdown request
  int status;
};

void PrintTo(const HangWay& way, std::ostream* out) { *out << way.name; }

class ZbnAgentHungProfile : public ZbnAgentE2E, public testing::WithParamInterface<HangWay> {};

TEST_P(ZbnAgentHungProfile, TheStopEndsTheScriptAndWhatItStarted) {
  startBrokers({"BRK1"});
  const std::string dir = installation_.root() + "/hang";
  zbn::testing::DiscoveryRoot::writeFile(
      dir + "/vxsiprofile",
      "if [ -e '" + dir + "/now' ]; then echo $$ > '" + dir + "/shell.pid'; sleep 1000 & echo $! > '" + dir +
          "/sleep.pid'; wait; fi\nVXSI_REGISTRY='" + installation_.root() + "/var/vxsi'; export VXSI_REGISTRY\n");
  if (GetParam().atStartUp) zbn::testing::DiscoveryRoot::writeFile(dir + "/now", "");
  BrokerAgent agent(installation_.root(), parameterFile("defaultVxsiProfilePath=\"" + dir + "/vxsiprofile\""),
                    groups_);
  struct Leftovers {
    std::string dir;
    ~Leftovers() {
      for (const char* name : {"/shell.pid", "/sleep.pid"})
        if (alive(pidIn(dir + name))) kill(static_cast<pid_t>(pidIn(dir + name)), SIGKILL);
    }
  } leftovers{dir};
  if (!GetParam().atStartUp) {
    ASSERT_TRUE(agent.serving()) << agent.output();
    ASSERT_TRUE(eventuallyLists(agent, "BRK1::ZBNB", true)) << agent.output();
    zbn::testing::DiscoveryRoot::writeFile(dir + "/now", "");
  }
  const auto hanging = [&] { return pidIn(dir + "/shell.pid") > 1 && pidIn(dir + "/sleep.pid") > 1; };
  ASSERT_TRUE(agent.waitFor(hanging)) << agent.output();
  if (GetParam().signal != 0) {
    agent.signal(GetParam().signal);
  } else {
    ASSERT_EQ(agent.agfctl({"shutdown"}).status, 0);
  }
  EXPECT_EQ(agent.exitStatus(), GetParam().status) << agent.output();
  EXPECT_EQ(agent.output().find("(zbnagent.003)"), std::string::npos) << agent.output();
  EXPECT_FALSE(alive(pidIn(dir + "/shell.pid")));
  EXPECT_TRUE(agent.waitFor([&] { return !alive(pidIn(dir + "/sleep.pid")); })) << "the script's child is left";
  EXPECT_TRUE(broker::test::childrenOf(agent.pid()).empty());
}

INSTANTIATE_TEST_SUITE_P(BothWays, ZbnAgentHungProfile,
                         testing::Values(HangWay{"SigtermAtStartUp", true, SIGTERM, 0},
                                         HangWay{"SigintAtStartUp", true, SIGINT, 1},
                                         HangWay{"ShutdownInADiscoveryPass", false, 0, 0}),
                         [](const testing::TestParamInfo<HangWay>& info) { return info.param.name; });

// Programs of the agent that write much into its standard output and error:
// the profile of the brokers' installation writes 200 KB to its standard
// error each time it is sourced, and a vxsichangebroker ahead of the
// stand-in's writes 100 MB to each stream; each notes its process id once it
// has written, in sourced.pid and changed.pid. Returns the profile's path.
std::string writeLoudPrograms(const BrokerInstallation& installation) {
  const std::string root = installation.root();
  const std::string loud = root + "/loud";
  const std::string profile = root + "/opt/vxsi61/bin/vxsiprofile";
  zbn::testing::DiscoveryRoot::writeFile(
      profile, "PATH='" + loud + "':'" + BROKER_BIN_DIR + "':\"$PATH\"; export PATH\nVXSI_REGISTRY='" + root +
                   "/var/vxsi'; export VXSI_REGISTRY\nhead -c 204800 /dev/zero >&2\necho $$ > '" + root +
                   "/sourced.pid'\n");
  const std::string command = loud + "/vxsichangebroker";
  zbn::testing::DiscoveryRoot::writeFile(command, "#!/bin/sh\nhead -c 104857600 /dev/zero\nhead -c 104857600 "
                                                  "/dev/zero >&2\necho $$ > '" + root + "/changed.pid'\n");
  EXPECT_EQ(chmod(command.c_str(), 0755), 0);
  return profile;
}

// The agent's standard output and error on one pipe that nobody reads (the
// operator's tool stopped reading it): what the start-up's profile script and
// an administration command write there waits only as the agent's own lines
// do (60 clock seconds, then nothing waits there until the pipe takes bytes
// again), so the start-up completes, the command answers, and SIGTERM ends
// the agent.
TEST_F(ZbnAgentE2E, APipeNobodyReadsHoldsNeitherTheStartNorACommand) {
  startBrokers({"BRK1"});
  const std::string profile = writeLoudPrograms(installation_);
  agf::testing::FullPipe output;
  ASSERT_TRUE(output.full());
  BrokerAgent agent(installation_.root(), parameterFile("defaultVxsiProfilePath=\"" + profile + "\""), groups_, {},
                    output.writeEnd(), output.writeEnd());
  ASSERT_TRUE(agent.serving()) << "the start-up is held: " << agent.trace();
  const agftest::Outcome change =
      agent.agfctl({"--json", "action", "--node", "BRK1::ZBNB", "BN vxsichangebroker 'BRK1' '-s 60'"});
  EXPECT_EQ(change.status, 0) << change.err;
  EXPECT_NE(change.out.find("\"result\":9000"), std::string::npos) << change.out;
  agent.signal(SIGTERM);
  EXPECT_EQ(agent.exitStatus(), 0);
}

// The same on the real clock, where such output waits up to 60 real seconds
// for the pipe: a stop while it waits, there or in the start-up's profile
// script, ends the wait and the agent at once, with that stop's status.
struct HeldStop {
  const char* name;
  bool atStartUp;  // the profile's output at the start-up, else a command's
  int signal;      // 0: a shutdown request
  int status;
};

void PrintTo(const HeldStop& way, std::ostream* out) { *out << way.name; }

class ZbnAgentHeldOutput : public ZbnAgentE2E, public testing::WithParamInterface<HeldStop> {};

TEST_P(ZbnAgentHeldOutput, AStopEndsTheAgentWhileAProgramsOutputWaitsForAPipeNobodyReads) {
  startBrokers({"BRK1"});
  const std::string profile = writeLoudPrograms(installation_);
  setenv("AGF_TIME_SCALE", "1", 1);
  agf::testing::FullPipe output;
  ASSERT_TRUE(output.full());
  // The agent's messages go to a file: on standard error each would wait too.
  BrokerAgent agent(installation_.root(),
                    parameterFile(GetParam().atStartUp ? "defaultVxsiProfilePath=\"" + profile + "\"" : ""), groups_,
                    {{"AGF_MESSAGE_LOG", installation_.root() + "/zbnagent.log"}}, output.writeEnd(),
                    output.writeEnd());
  std::thread action;
  if (!GetParam().atStartUp) {
    ASSERT_TRUE(agent.serving()) << agent.trace();
    action = std::thread(
        [&] { agent.agfctl({"--json", "action", "--node", "BRK1::ZBNB", "BN vxsichangebroker 'BRK1' '-s 60'"}); });
  }
  // The program has written all and been reaped: its output waits for the pipe.
  const std::string noted = installation_.root() + (GetParam().atStartUp ? "/sourced.pid" : "/changed.pid");
  const bool written = agent.waitFor(
      [&] { return pidIn(noted) > 1 && access(("/proc/" + std::to_string(pidIn(noted))).c_str(), F_OK) != 0; });
  if (GetParam().signal != 0) {
    agent.signal(GetParam().signal);
  } else {
    EXPECT_EQ(agent.agfctl({"shutdown"}).status, 0);
  }
  const auto stopped = std::chrono::steady_clock::now();
  // Far less than the 60 seconds the output would wait.
  while (!agent.exited() && std::chrono::steady_clock::now() - stopped < 30s) std::this_thread::sleep_for(20ms);
  const bool ended = agent.exited();
  if (!ended) agent.signal(SIGKILL);  // a held agent goes before the action is waited for
  if (action.joinable()) action.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(ended) << "the stop waits for the pipe";
  EXPECT_EQ(agent.exitStatus(), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(EachStop, ZbnAgentHeldOutput,
                         testing::Values(HeldStop{"SigtermInACommand", false, SIGTERM, 0},
                                         HeldStop{"SigintInACommand", false, SIGINT, 1},
                                         HeldStop{"ShutdownInACommand", false, 0, 0},
                                         HeldStop{"SigtermAtStartUp", true, SIGTERM, 0}),
                         [](const testing::TestParamInfo<HeldStop>& info) { return info.param.name; });

// SIGTERM while the agent makes its basic objects, before anything else is
// set up: the agent traces to its standard error, a pipe that the test has
// filled and does not read until the agent has ended, so that its first trace
// line holds it at the start of main. The stop is taken from the start of main
// and ends the agent in order with status 0, not as a failure to make those
// objects (304), nor by the signal's default action, nor never because a line
// waits for a reader that an operator's tool may never be. The message
// catalogue, a FIFO here, is refused at once and not used.
TEST_F(ZbnAgentE2E, SigtermWhileTheBasicObjectsAreMadeEnds0) {
  const std::string catalogues = installation_.root() + "/fifo-msg";
  ASSERT_EQ(mkdir(catalogues.c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((catalogues + "/ZBNMSGS").c_str(), 0600), 0);
  agf::testing::FullPipe error;
  ASSERT_TRUE(error.full());
  std::optional<BrokerAgent> started;
  started.emplace(installation_.root(), parameterFile(""), groups_,
                  std::vector<std::pair<std::string, std::string>>{{"ZBN_MSG_PATH", catalogues}, {"AGF_TRACE_FILE", ""}},
                  error.writeEnd());
  BrokerAgent& agent = *started;
  const bool held = agent.waitFor([&] { return agftest::waitsForItsStandardError(agent.pid()); });
  if (held) agent.signal(SIGTERM);
  const int status = agent.exitStatus();
  started.reset();  // killed when it still runs
  ASSERT_TRUE(held) << "not held by its standard error";
  EXPECT_EQ(status, 0);
}

// A parent that leaves SIGTERM ignored keeps it ignored in the agent: the
// signal is dropped when sent, and the shutdown request that follows gives
// the agent's status (a SIGTERM taken would have stopped it with 0 first).
TEST_F(ZbnAgentE2E, AnInheritedSigtermIgnoreStays) {
  struct IgnoredSigterm {
    struct sigaction previous {};
    IgnoredSigterm() {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGTERM, &ignore, &previous);
    }
    ~IgnoredSigterm() { sigaction(SIGTERM, &previous, nullptr); }
  };
  startBrokers({"BRK1"});
  std::optional<IgnoredSigterm> ignored(std::in_place);
  BrokerAgent agent(installation_.root(), parameterFile(""), groups_);
  ignored.reset();
  ASSERT_TRUE(agent.serving()) << agent.output();
  agent.signal(SIGTERM);
  EXPECT_EQ(agent.agfctl({"shutdown", "--code", "7"}).status, 0);
  EXPECT_EQ(agent.exitStatus(), 7) << agent.output();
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
