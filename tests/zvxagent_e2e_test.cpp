// End to end: the agent monitors a stand-in queue manager whose command queue
// is answered by a test double of the command server; the agent's messages
// tell what its collection thread does, agfctl reaches its framework socket.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agf/exec_args.h"
#include "agf/testing/full_pipe.h"
#include "agf_rows.h"
#include "agf_test_process.h"
#include "zvx_agent_process.h"
#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/model/testing/fake_command_server.h"
#include "zvx/requests/message_man_request.h"
#include "zvx/runtime/system_facts.h"

namespace {

using namespace std::chrono_literals;
using zvxtest::Agent;
using zvxtest::countOf;
using zvxtest::readFile;

struct Build {
  const char* name;
  const char* program;
  bool remote;
};
// Printed by its name: a program path would make the listing differ between builds.
void PrintTo(const Build& build, std::ostream* out) { *out << build.name; }

class AgentEndToEnd : public testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    dir_ = installation_.root() + "/agent";
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
  }
  std::string commandFile(const std::string& text) {
    const std::string path = dir_ + "/agent.cfg";
    std::ofstream(path) << text;
    return path;
  }
  std::string managerStatement(const std::string& name) const {
    return "SET MANAGER NAME(" + name + ")" + (GetParam().remote ? " REMOTE(YES)" : "") + "\n";
  }
  agftest::Outcome agfctl(const Agent& agent, std::vector<std::string> args) {
    args.insert(args.begin(), AGFCTL);
    agftest::Process process(args, agent.socket());
    return process.finish(3000);
  }

  vx::test::Installation installation_;
  std::string dir_;
};

TEST_P(AgentEndToEnd, SamplesAndEndsOnInterrupt) {
  installation_.createAndStart("QMA");
  zvx::testing::FakeCommandServer server("QMA");
  zvx::testing::FakeObjects objects;
  objects.queues.push_back({"APP.IN", 1, 1, "", ""});
  server.SetObjects(objects);
  Agent agent({GetParam().program, commandFile(managerStatement("QMA") + "PERFORM STARTMON SAMPINT(60)\n")}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI125I")) << agent.output();
  ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();
  // Samples go on at the interval: the command server keeps being asked.
  const long answered = server.RequestsAnswered();
  agent.eventually([&] { return server.RequestsAnswered() > answered; }, 3000);
  EXPECT_GT(server.RequestsAnswered(), answered);

  // The socket opens once the agent's loader has returned, which a loaded machine
  // may make later than the first samples.
  EXPECT_TRUE(agent.eventually([&] { return agfctl(agent, {"list"}).status == 0; })) << agent.output();

  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

TEST_P(AgentEndToEnd, AgfctlShutdownEndsWithTheLoopsCode) {
  installation_.createAndStart("QMB");
  zvx::testing::FakeCommandServer server("QMB");
  Agent agent({GetParam().program, commandFile(managerStatement("QMB") + "PERFORM STARTMON SAMPINT(60)\n")}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();
  ASSERT_TRUE(agent.eventually([&] { return agfctl(agent, {"list"}).status == 0; })) << agent.output();
  EXPECT_EQ(agfctl(agent, {"shutdown", "--code", "7"}).status, 0);
  EXPECT_EQ(agent.exitStatus(3000), 7) << agent.output();
}

TEST_P(AgentEndToEnd, CommandServerStoppedAndRestarted) {
  installation_.createAndStart("QMC");
  ASSERT_EQ(installation_.run("strvxcsv", {"QMC"}).exitCode, 0);
  Agent agent({GetParam().program, commandFile(managerStatement("QMC") + "PERFORM STARTMON SAMPINT(60)\n")}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();
  ASSERT_EQ(installation_.run("endvxcsv", {"QMC"}).exitCode, 0);
  // The next sample times out, the probe that follows goes unanswered.
  ASSERT_TRUE(agent.waitFor("ZVXMI116E")) << agent.output();
  ASSERT_EQ(installation_.run("strvxcsv", {"QMC"}).exitCode, 0);
  ASSERT_TRUE(agent.waitFor("ZVXMI197I", 2)) << agent.output();
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

TEST_P(AgentEndToEnd, QueueManagerEndedAndRestarted) {
  installation_.createAndStart("QMD");
  auto server = std::make_unique<zvx::testing::FakeCommandServer>("QMD");
  Agent agent({GetParam().program, commandFile(managerStatement("QMD") + "PERFORM STARTMON SAMPINT(60)\n")}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();
  server.reset();
  ASSERT_EQ(installation_.run("endvxm", {"-i", "QMD"}).exitCode, 0);
  ASSERT_TRUE(agent.waitFor("ZVXMI113E")) << agent.output();
  // Written just after message 113, perhaps not yet when that one is read.
  EXPECT_TRUE(agent.waitFor("ZVXMI126I")) << agent.output();
  ASSERT_EQ(installation_.run("strvxm", {"QMD"}).exitCode, 0);
  server = std::make_unique<zvx::testing::FakeCommandServer>("QMD");
  ASSERT_TRUE(agent.waitFor("ZVXMI125I", 2)) << agent.output();
  ASSERT_TRUE(agent.waitFor("ZVXMI197I", 2)) << agent.output();
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

TEST_P(AgentEndToEnd, ReplyQueueBrieflyUnusableIsRecovered) {
  installation_.createAndStart("QMR");
  // A reply queue of a name known here, so that it can be disabled.
  ASSERT_EQ(installation_.run("runvxsc", {"QMR"}, "DEFINE QLOCAL(ZVX.AGF.AGENT.QUEUE)\n").exitCode, 0);
  zvx::testing::FakeCommandServer server("QMR");
  Agent agent({GetParam().program, commandFile(managerStatement("QMR") + "PERFORM STARTMON SAMPINT(60)\n")}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();
  ASSERT_EQ(installation_.run("runvxsc", {"QMR"}, "ALTER QLOCAL(ZVX.AGF.AGENT.QUEUE) GET(DISABLED)\n").exitCode, 0);
  ASSERT_TRUE(agent.waitFor("ZVXMI102E")) << agent.output();
  ASSERT_EQ(installation_.run("runvxsc", {"QMR"}, "ALTER QLOCAL(ZVX.AGF.AGENT.QUEUE) GET(ENABLED)\n").exitCode, 0);
  // The next cycle clears the error, opens the reply queue again and probes.
  ASSERT_TRUE(agent.waitFor("ZVXMI197I", 2)) << agent.output();
  const long answered = server.RequestsAnswered();
  agent.eventually([&] { return server.RequestsAnswered() > answered + 1; }, 3000);
  EXPECT_GT(server.RequestsAnswered(), answered + 1) << "samples go on";
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

TEST_P(AgentEndToEnd, UnknownQueueManagerIsRetried) {
  Agent agent({GetParam().program, commandFile(managerStatement("NOSUCH") + "PERFORM STARTMON SAMPINT(60)\n")},
              dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI113E Unable to connect to QMgr NOSUCH", 2)) << agent.output();
  EXPECT_TRUE(agent.eventually([&] { return agfctl(agent, {"list"}).status == 0; }))
      << "the framework is entered while the retries go on\n" << agent.output();
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

INSTANTIATE_TEST_SUITE_P(Builds, AgentEndToEnd,
                         testing::Values(Build{"local", ZVXLOCAL, false}, Build{"remote", ZVXREMOTE, true}),
                         [](const testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

class AgentStartUp : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = installation_.root() + "/agent";
    std::filesystem::create_directories(dir_);
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
  }
  agftest::Outcome agfctl(const Agent& agent, std::vector<std::string> args) {
    args.insert(args.begin(), AGFCTL);
    agftest::Process process(args, agent.socket());
    return process.finish(3000);
  }
  vx::test::Installation installation_;
  std::string dir_;
};

TEST_F(AgentStartUp, StartTimeFromTheRealProcessListing) {
  // Names of this process's own, as ps -ef lists the whole machine.
  const std::string name = "QT" + std::to_string(getpid());
  installation_.createAndStart("A" + name);
  char date[9], time[9];
  std::string listing;
  ASSERT_EQ(zvx::ReadProcessListing(listing), 0);
  EXPECT_EQ(zvx::ParseVXMStartColumn(listing, name.c_str(), std::time(nullptr), date, time), zvx::kStartNotRunning)
      << "a longer name holding the name is another queue manager\n" << listing;

  installation_.createAndStart(name);
  const time_t started = std::time(nullptr);
  ASSERT_EQ(zvx::ReadProcessListing(listing), 0);
  const time_t now = std::time(nullptr);
  ASSERT_EQ(zvx::ParseVXMStartColumn(listing, name.c_str(), now, date, time), 0) << listing;
  struct tm at {};
  localtime_r(&started, &at);
  char today[9];
  std::strftime(today, sizeof today, "%Y%m%d", &at);
  EXPECT_STREQ(date, today);
  // ps prints the start to the minute (or second): within a few minutes of now.
  const int minutes = std::stoi(std::string(time, 2)) * 60 + std::stoi(std::string(time + 2, 2));
  EXPECT_LE(std::abs(minutes - (at.tm_hour * 60 + at.tm_min)), 5) << time;
}

TEST_F(AgentStartUp, NoQueueManagerAndNoDefaultEndsWithMinusOne) {
  installation_.run("crtvxm", {"QMX"});
  Agent agent({ZVXLOCAL}, dir_);
  EXPECT_EQ(agent.exitStatus(3000), 255);
  EXPECT_NE(agent.output().find("ZVXMI228E"), std::string::npos) << agent.output();
}

// A first SET MANAGER statement whose NAME no queue manager can have (too
// long, with a character no name has) names none: the agent monitors none and
// says so, and never the default queue manager in its place; -n with such a
// name (more than 48 characters before its trailing blanks, empty, all blanks,
// with a leading or inner blank), or with a name glued to it, ends the same
// way. Trailing blanks only pad the name.
TEST_F(AgentStartUp, ARefusedQueueManagerNameMonitorsNone) {
  ASSERT_EQ(installation_.run("crtvxm", {"-q", "QMDF"}).exitCode, 0);
  ASSERT_EQ(installation_.run("strvxm", {"QMDF"}).exitCode, 0);
  const std::string longName(60, 'Q');
  for (const std::string& statement : {std::string("SET MANAGER NAME(QMDF))"), "SET MANAGER NAME(" + longName + ")"}) {
    const std::string config = dir_ + "/agent.cfg";
    std::ofstream(config) << statement << "\nPERFORM STARTMON SAMPINT(60)\n";
    Agent agent({ZVXLOCAL, config}, dir_);
    EXPECT_EQ(agent.exitStatus(3000), 255) << agent.output();
    EXPECT_NE(agent.output().find("ZVXMI132E"), std::string::npos) << agent.output();
    EXPECT_NE(agent.output().find("names no queue manager that can be monitored"), std::string::npos)
        << agent.output();
    EXPECT_EQ(agent.output().find("initialization completed"), std::string::npos) << agent.output();
  }
  // Counted without the trailing blanks that pad a name to its field.
  for (const std::string& name : {longName, std::string(49, 'Q') + " "}) {
    Agent agent({ZVXLOCAL, "-n", name}, dir_);
    EXPECT_EQ(agent.exitStatus(3000), 255) << agent.output();
    const std::string said = "is " + std::to_string(name.find_last_not_of(' ') + 1) + " characters long; at most 48";
    EXPECT_NE(agent.output().find(said), std::string::npos) << agent.output();
  }

  // The default queue manager answers, so an agent that fell back to it would start.
  ASSERT_EQ(installation_.run("runvxsc", {"QMDF"}, "DEFINE QLOCAL(ZVX.AGF.AGENT.QUEUE)\n").exitCode, 0);
  ASSERT_EQ(installation_.run("strvxcsv", {"QMDF"}).exitCode, 0);
  for (const std::string& name : {std::string(" QMOTHER"), std::string(" QMDF"), std::string("QM DF"),
                                  std::string(""), std::string(" "), std::string("   "), std::string("*"),
                                  std::string("* "), std::string("QM-1"), std::string("QM\xC3\xA9")}) {
    Agent refused({ZVXLOCAL, "-n", name}, dir_);
    EXPECT_EQ(refused.exitStatus(3000), 255) << "[" << name << "] " << refused.output();
    EXPECT_NE(refused.output().find("-n names no queue manager that can be monitored (\"" + name +
                                    "\": no queue manager can have this name)"),
              std::string::npos)
        << "[" << name << "] " << refused.output();
    EXPECT_EQ(refused.output().find("initialization completed"), std::string::npos)
        << "[" << name << "] " << refused.output();
  }
  // Trailing blanks pad a name to its field: "QMDF  " is QMDF.
  {
    Agent padded({ZVXLOCAL, "-n", "QMDF  "}, dir_);
    EXPECT_TRUE(padded.waitFor("QMgr QMDF, initialization completed")) << padded.output();
    padded.signal(SIGINT);
    EXPECT_EQ(padded.exitStatus(3000), 0) << padded.output();
  }
  // A name glued to -n is no -n alone (the default queue manager).
  for (const std::vector<std::string>& args : {std::vector<std::string>{ZVXLOCAL, "-nQMOTHER"},
                                               std::vector<std::string>{ZVXLOCAL, "-NQMOTHER", "QMDF"}}) {
    Agent refused(args, dir_);
    EXPECT_EQ(refused.exitStatus(3000), 255) << args[1] << ": " << refused.output();
    EXPECT_NE(refused.output().find(args[1] + " names no queue manager that can be monitored"), std::string::npos)
        << args[1] << ": " << refused.output();
    EXPECT_EQ(refused.output().find("initialization completed"), std::string::npos) << refused.output();
  }
}

// The command file never stops the agent: a file that cannot be opened (a
// missing one, a device, one over the bound, a path longer than the agent
// takes) gives ZVXMI142E and is skipped, an included one too; a file that ends
// inside a continued statement gives ZVXMI143E and that statement is dropped.
// Start-up goes on with what was read: without a SET MANAGER entry the default
// queue manager is monitored (ZVXMI166I), as it is for a first SET MANAGER
// named by a mask (ZVXMI135I).
TEST_F(AgentStartUp, ACommandFileThatCannotBeReadNeverStopsTheAgent) {
  ASSERT_EQ(installation_.run("crtvxm", {"-q", "QMDF"}).exitCode, 0);
  ASSERT_EQ(installation_.run("strvxm", {"QMDF"}).exitCode, 0);
  // Without a SET MANAGER entry there is no model queue to make the reply queue from.
  ASSERT_EQ(installation_.run("runvxsc", {"QMDF"}, "DEFINE QLOCAL(ZVX.AGF.AGENT.QUEUE)\n").exitCode, 0);
  ASSERT_EQ(installation_.run("strvxcsv", {"QMDF"}).exitCode, 0);
  const std::string monitored = "QMgr QMDF, initialization completed";
  const std::string zero = dir_ + "/zero.cfg";
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string big = dir_ + "/big.cfg";
  std::ofstream(big) << "SET MANAGER NAME(QZ9)\nPERFORM STARTMON SAMPINT(60)\n";
  std::filesystem::resize_file(big, (1 << 20) + 1);
  std::string deep = dir_;
  while (deep.size() < 280) deep += "/" + std::string(60, 'd');
  std::filesystem::create_directories(deep);
  const std::string longPath = deep + "/agent.cfg";
  std::ofstream(longPath) << "SET MANAGER NAME(QZ9)\nPERFORM STARTMON SAMPINT(60)\n";
  const std::string cut = dir_ + "/cut.cfg";
  std::ofstream(cut) << "PERFORM STARTMON SAMPINT(60)\nSET MANAGER NAME(QZ9) -\n";
  const std::string include = dir_ + "/include.cfg";
  std::ofstream(include) << "PERFORM INCLUDE LIST(/dev/zero)\nPERFORM STARTMON SAMPINT(60)\n";
  const std::string mask = dir_ + "/mask.cfg";
  std::ofstream(mask) << "SET MANAGER NAME(QZ*)\nPERFORM STARTMON SAMPINT(60)\n";
  const struct {
    std::string file;
    std::vector<std::string> expected;
  } cases[] = {
      {dir_ + "/missing.cfg",
       {"ZVXMI142E Cannot open command file " + dir_ + "/missing.cfg.", "ZVXMI166I", "ZVXMI167I"}},
      {zero, {"ZVXMI142E Cannot open command file " + zero + ".", "ZVXMI166I", "ZVXMI167I"}},
      {big, {"ZVXMI142E Cannot open command file " + big + ".", "ZVXMI166I", "ZVXMI167I"}},
      {longPath, {"ZVXMI142E Cannot open command file " + longPath + ".", "ZVXMI166I", "ZVXMI167I"}},
      {cut, {"ZVXMI143E", "ZVXMI166I", monitored}},
      {include, {"ZVXMI142E Cannot open command file /dev/zero.", "ZVXMI166I", monitored}},
      {mask, {"ZVXMI135I", monitored}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Agent agent({ZVXLOCAL, c.file}, dir_);
    for (const std::string& expected : c.expected) EXPECT_TRUE(agent.waitFor(expected)) << expected;
    EXPECT_EQ(agent.output().find("QMgr QZ9"), std::string::npos) << agent.output();
    // The socket opens once the agent's loader has returned.
    EXPECT_TRUE(agent.eventually([&] { return agfctl(agent, {"list"}).status == 0; })) << agent.output();
    agent.signal(SIGTERM);
    EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
  }
}

// An option given twice is applied where it is met and refuses nothing: the
// queue manager that SET MANAGER NAME(QMG) GROUP(G1) GROUP(G1) names is
// monitored.
TEST_F(AgentStartUp, AnOptionGivenTwiceStillNamesTheQueueManager) {
  installation_.createAndStart("QMG");
  zvx::testing::FakeCommandServer server("QMG");
  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET GROUP NAME(G1)\nSET MANAGER NAME(QMG) GROUP(G1) GROUP(G1)\n"
                           "PERFORM STARTMON SAMPINT(60)\n";
  Agent agent({ZVXLOCAL, config}, dir_);
  EXPECT_TRUE(agent.waitFor("QMgr QMG, initialization completed")) << agent.output();
  EXPECT_EQ(agent.output().find("ZVXMI141E"), std::string::npos) << agent.output();
  agent.signal(SIGTERM);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

// Every way of stopping the agent ends a long QMMSG_SUM browse between two
// messages (the sample gets the rows browsed so far) and ends the agent with
// exit status 0. Ctrl-C and quit write message 4 with their reason and the
// fatal line; SIGTERM and agfctl shutdown print no fatal line.
TEST_F(AgentStartUp, AStopEndsALongBrowseBetweenTwoMessages) {
  installation_.createAndStart("QMT");
  zvx::testing::FakeCommandServer server("QMT");
  constexpr int kMessages = 5000;
  ASSERT_EQ(installation_.run("runvxsc", {"QMT"}, "DEFINE QLOCAL(BIG) MAXDEPTH(10000)\n").exitCode, 0);
  std::string lines;
  for (int i = 0; i < kMessages; ++i) lines += "message " + std::to_string(i) + "\n";
  const vx::test::RunResult put = installation_.run("vxsput", {"BIG", "QMT"}, lines);
  ASSERT_EQ(put.exitCode, 0) << put.output;
  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(QMT)\nPERFORM STARTMON SAMPINT(60)\n";
  // The collector traces the start of its browse.
  setenv("AGF_TRACE", "*:0x80,zvx_qmmsg_sum_agent:flow", 1);
  for (const int stop : {SIGTERM, 0, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(stop == 0 ? "agfctl shutdown" : strsignal(stop));
    Agent agent({ZVXLOCAL, config}, dir_);
    ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();
    ASSERT_TRUE(agent.eventually([&] { return agfctl(agent, {"list"}).status == 0; })) << agent.output();
    agftest::Process sample({AGFCTL, "--json", "sample", "QMMSG_SUM", "--where", "QNAME=BIG"}, agent.socket());
    ASSERT_TRUE(agent.waitFor("sumData.status == 0")) << agent.output();
    if (stop == 0) {
      EXPECT_EQ(agfctl(agent, {"shutdown"}).status, 0);
    } else {
      agent.signal(stop);
    }
    EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
    const agftest::Outcome rows = sample.finish(3000);
    EXPECT_LT(countOf(rows.out, "\"msgid\""), static_cast<size_t>(kMessages)) << "the browse ran to its end";
    // The browse cut short says so, and how far it got: never a complete listing.
    const std::vector<agftest::Row> parsed = agftest::parseRows(rows.out);
    ASSERT_FALSE(parsed.empty()) << rows.out;
    EXPECT_EQ(parsed.back().at("status"), "9030") << rows.out;
    EXPECT_NE(agent.output().find("ZVXMI220W Browse of queue BIG ended by the agent's stop: "), std::string::npos)
        << agent.output();
    const bool quiesce = stop == SIGINT || stop == SIGQUIT;
    EXPECT_EQ(agent.output().find("Fatal Error, Program terminated.") != std::string::npos, quiesce)
        << agent.output();
    if (stop == SIGINT) {
      EXPECT_NE(agent.output().find("ZVXMI104I Monitoring ended because of event: Ctrl-C Detected"), std::string::npos)
          << agent.output();
    }
  }
  unsetenv("AGF_TRACE");
}

// A purge that a stop cuts short answers 9030 and says how many messages it
// deleted; whenever the stop comes, the answer agrees with what is left on
// the queue: never status 0 and "Message deleted" with messages left.
TEST_F(AgentStartUp, AStoppedPurgeSaysHowFarItGot) {
  installation_.createAndStart("QMP");
  zvx::testing::FakeCommandServer server("QMP");
  constexpr int kMessages = 10000;
  ASSERT_EQ(installation_.run("runvxsc", {"QMP"}, "DEFINE QLOCAL(DEEP1) MAXDEPTH(50000)\n"
                                                  "DEFINE QLOCAL(DEEP2) MAXDEPTH(50000)\n").exitCode, 0);
  std::string queue;
  const auto depth = [&] {
    const vx::test::RunResult shown =
        installation_.run("runvxsc", {"QMP"}, "DISPLAY QLOCAL(" + queue + ") CURDEPTH\n");
    // The stand-in shows the current depth by its attribute number, 3.
    const size_t at = shown.output.find("\n   3(");
    return at == std::string::npos ? -1 : std::stoi(shown.output.substr(at + 6));
  };
  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(QMP) MSGACCESS(DELETE)\nPERFORM STARTMON SAMPINT(60)\n";
  for (const int stop : {SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(strsignal(stop));
    queue = stop == SIGTERM ? "DEEP1" : "DEEP2";
    ASSERT_EQ(installation_.run("vxsput", {"-n", std::to_string(kMessages), queue, "QMP"}).exitCode, 0);
    ASSERT_EQ(depth(), kMessages);
    Agent agent({ZVXLOCAL, config}, dir_);
    ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();
    agftest::Process purge(
        {AGFCTL, "--json", "sample", "QMMSG_DEL", "--where", "QNAME=" + queue, "--where",
         "MSGID=ZVX:PURGE-MESSAGES-NO-MAXCHECK"},
        agent.socket());
    // Stopped once the purge is under way (or, on a fast machine, done).
    agent.eventually([&] { return depth() != kMessages; });
    agent.signal(stop);
    EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
    const std::vector<agftest::Row> rows = agftest::parseRows(purge.finish(3000).out);
    ASSERT_EQ(rows.size(), 1u) << agent.output();
    const int left = depth();
    if (rows[0].at("status") == "0") {
      EXPECT_EQ(left, 0) << "a purge answered as done left messages";
      EXPECT_NE(agent.output().find("ZVXMI163I"), std::string::npos) << agent.output();
    } else {
      EXPECT_EQ(rows[0].at("status"), "9030");
      EXPECT_EQ(agent.output().find("ZVXMI163I"), std::string::npos) << agent.output();
      const std::string said = "ZVXMI220W Purge of queue " + queue + " ended by the agent's stop: ";
      const size_t at = agent.output().find(said);
      ASSERT_NE(at, std::string::npos) << agent.output();
      const std::string progress = agent.output().substr(at + said.size());
      if (progress.rfind(zvx::kProgressNotKnown, 0) == 0) {
        // The stop gave the purge up in a call that had not returned (a loaded
        // machine): how far it got is not known, only that it started.
        EXPECT_LT(left, kMessages);
        continue;
      }
      const int deleted = progress.rfind("nothing", 0) == 0 ? 0 : std::stoi(progress);
      // A get under way when the stop came counts too: the count is the depth's fall.
      EXPECT_EQ(left, kMessages - deleted) << "said: " << progress.substr(0, progress.find('\n'));
    }
  }
}

TEST_F(AgentStartUp, NoReplyQueueEndsWithItsNameAndAFailureStatus) {
  // No command file: no model queue, and no queue of the reply queue's name.
  installation_.createAndStart("QMQ");
  ASSERT_EQ(installation_.run("strvxcsv", {"QMQ"}).exitCode, 0);
  Agent agent({ZVXLOCAL, "-n", "QMQ"}, dir_);
  EXPECT_EQ(agent.exitStatus(3000), 1) << agent.output();
  EXPECT_NE(agent.output().find("ZVXMI102E Error accessing queue ZVX.AGF.AGENT.QUEUE Operation=VXOPEN CC=0X2 RS=0X825"),
            std::string::npos)
      << agent.output();
}

TEST_F(AgentStartUp, NameFormsOfTheCommandLine) {
  ASSERT_EQ(installation_.run("crtvxm", {"-q", "QMDF"}).exitCode, 0);
  ASSERT_EQ(installation_.run("strvxm", {"QMDF"}).exitCode, 0);
  installation_.createAndStart("QMOTHER");
  // Without a command file there is no model queue for a dynamic reply queue.
  for (const char* name : {"QMDF", "QMOTHER"}) {
    ASSERT_EQ(installation_.run("runvxsc", {name}, "DEFINE QLOCAL(ZVX.AGF.AGENT.QUEUE)\n").exitCode, 0);
    ASSERT_EQ(installation_.run("strvxcsv", {name}).exitCode, 0);
  }
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  } cases[] = {
      {{ZVXLOCAL, "-N"}, "ZVXMI168W"},
      {{ZVXLOCAL, "-"}, "ZVXMI168W"},
      {{ZVXLOCAL}, "QMgr QMDF, initialization completed"},
      {{ZVXLOCAL, "-n", "QMOTHER", "ignored"}, "QMgr QMOTHER, initialization completed"},
  };
  for (const Case& c : cases) {
    Agent agent(c.args, dir_);
    EXPECT_TRUE(agent.waitFor(c.expected)) << c.args.back() << ": " << agent.output();
    EXPECT_TRUE(agent.waitFor("ZVXMI125I")) << c.args.back() << ": " << agent.output();
    agent.signal(SIGINT);
    EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
  }
}

TEST_F(AgentStartUp, FirstSampleLongerThanTheIntervalRaisesItByHalf) {
  installation_.createAndStart("QMS");
  zvx::testing::FakeCommandServer server("QMS");
  zvx::testing::FakeObjects objects;
  // Enough queues that one sample outlasts a one-second interval.
  for (int i = 0; i < 3000; ++i) objects.queues.push_back({"APP.Q" + std::to_string(i), 1, 1, "", ""});
  server.SetObjects(objects);
  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(QMS)\nPERFORM STARTMON SAMPINT(1)\n";
  Agent agent({ZVXLOCAL, config}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI207W")) << agent.output();
  EXPECT_NE(agent.output().find("because value specified in configuration file (1) is too small"), std::string::npos);
  EXPECT_EQ(countOf(agent.output(), "ZVXMI207W"), 1u) << "at most once per process";
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

TEST_F(AgentStartUp, AnIntervalBeyondTheLargestExpiryStillSendsCommands) {
  installation_.createAndStart("QME");
  zvx::testing::FakeCommandServer server("QME");
  const std::string config = dir_ + "/agent.cfg";
  // Ten times the interval, in tenths of a second, no longer fits 32 bits.
  std::ofstream(config) << "SET MANAGER NAME(QME)\nPERFORM STARTMON SAMPINT(214748365)\n";
  Agent agent({ZVXLOCAL, config}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();
  agent.eventually([&] { return server.RequestsAnswered() >= 2; }, 3000);
  EXPECT_GE(server.RequestsAnswered(), 2) << agent.output();
  EXPECT_EQ(agent.output().find("ZVXMI102E"), std::string::npos) << agent.output();
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

TEST_F(AgentStartUp, InterruptSendsTheHeartbeatRowOffline) {
  installation_.createAndStart("QMH");
  zvx::testing::FakeCommandServer server("QMH");
  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(QMH)\nPERFORM STARTMON SAMPINT(60)\n";
  Agent agent({ZVXLOCAL, config}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();
  // The socket may not be up yet at the first try.
  ASSERT_TRUE(agent.eventually([&] { return agfctl(agent, {"list"}).status == 0; })) << agent.output();
  // agfctl run like the agent, its output in a file of the same directory, on the agent's socket.
  Agent watch({AGFCTL, "--json", "watch", "RNODESTS", "--interval", "600"}, dir_);
  // The first row: the heartbeat request is open and sampled.
  ASSERT_TRUE(watch.waitFor("\"o4online\":\"Y\"")) << watch.output() << agent.output();
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
  EXPECT_TRUE(watch.waitFor("\"o4online\":\"N\"")) << watch.output() << agent.output();
}

TEST_F(AgentStartUp, WithoutStartmonTheFrameworkRunsAndInterruptEndsIt) {
  installation_.createAndStart("QMN");
  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(QMN)\n";
  Agent agent({ZVXLOCAL, config}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI167I")) << agent.output();
  // The socket may not be up yet at the first try.
  EXPECT_TRUE(agent.eventually([&] { return agfctl(agent, {"list"}).status == 0; })) << agent.output();
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

// A stop asked for while the agent still starts (here: while it reads a long
// command file, before its collection thread and its framework run) ends it
// in order with status 0: neither left waiting for an initiation that never
// comes, nor killed by the signal's default action.
TEST_F(AgentStartUp, AStopWhileStartingEndsInOrder) {
  installation_.createAndStart("QMS");
  const std::string config = dir_ + "/agent.cfg";
  {
    std::ofstream file(config);
    file << "SET MANAGER NAME(QMS)\n";
    for (int i = 0; i < 4000; ++i) file << "SET QUEUE NAME(APP.Q" << i << ") MGRNAME(QMS)\n";
    file << "PERFORM STARTMON SAMPINT(60)\n";
  }
  for (const int stop : {SIGTERM, SIGINT}) {
    Agent agent({ZVXLOCAL, config}, dir_);
    ASSERT_TRUE(agent.waitFor("SET MANAGER NAME(QMS)")) << agent.output();
    agent.signal(stop);
    EXPECT_EQ(agent.exitStatus(3000), 0) << "signal " << stop << ": " << agent.output();
  }
}

// Nobody reads the agent's standard output (the operator's tool stopped
// reading, the pipe is full), or it was started with its standard streams
// closed (as a service manager may start it): the agent still starts, reads
// its command file, monitors the queue manager it names and serves its
// framework socket, and a stop still ends it in order. Its banner waits for
// room only so long; the lines after it are dropped at once until the pipe
// takes bytes again. Closed streams are /dev/null from its start, so no
// descriptor it opens (its signal pipe, its socket) takes their numbers.
TEST_F(AgentStartUp, NobodyReadingItsStandardOutputHoldsNothingUp) {
  installation_.createAndStart("QMO");
  zvx::testing::FakeCommandServer server("QMO");
  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(QMO)\nPERFORM STARTMON SAMPINT(60)\n";
  agf::testing::FullPipe fullPipe;
  ASSERT_TRUE(fullPipe.full());
  const struct {
    const char* name;
    int output;
  } cases[] = {{"a full pipe", fullPipe.writeEnd()}, {"streams closed", zvxtest::kClosedStreams}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const long answered = server.RequestsAnswered();
    Agent agent({ZVXLOCAL, config}, dir_, "", c.output);
    EXPECT_TRUE(agent.eventually([&] { return server.RequestsAnswered() > answered; })) << agent.output();
    EXPECT_TRUE(agent.eventually([&] { return agfctl(agent, {"list"}).status == 0; })) << agent.output();
    agent.signal(SIGTERM);
    EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
  }
}

// A stop while the queue manager is stopped (SIGSTOP): the agent's calls to
// it are given up by the middleware only after its heartbeat (300 clock
// seconds); the agent ends within its bound for its threads (10 clock seconds,
// at least 30 real ones) with status 0. On the real clock, where the
// heartbeat is five minutes.
TEST_F(AgentStartUp, AStopEndsTheAgentWhileItsQueueManagerIsStopped) {
  vx::test::ScopedTimeScale realClock("1");
  installation_.createAndStart("QMP");
  zvx::testing::FakeCommandServer server("QMP");
  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(QMP)\nPERFORM STARTMON SAMPINT(60)\n";
  Agent agent({ZVXLOCAL, config}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI125I")) << agent.output();
  long qm = 0;
  std::ifstream(installation_.files("QMP").pidFile) >> qm;
  ASSERT_GT(qm, 1);
  vx::test::StoppedProcesses stopped({static_cast<pid_t>(qm)});
  ASSERT_TRUE(stopped.inForce());
  const auto begun = std::chrono::steady_clock::now();
  agent.signal(SIGTERM);
  // Real time: this process's clock keeps the installation's scale.
  while (!agent.exited() && std::chrono::steady_clock::now() - begun < 150s) agf::pollPause(20ms);
  const auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_EQ(agent.exitStatus(0), 0) << agent.output();
  EXPECT_LT(took, 100s) << "the stop waited for the middleware to give its call up";
}

TEST_F(AgentStartUp, LauncherPicksTheBuildFromTheCommandFile) {
  installation_.createAndStart("QML");
  zvx::testing::FakeCommandServer server("QML");
  const std::string bin = dir_ + "/bin";
  std::filesystem::create_directories(bin);
  std::filesystem::create_symlink(ZVXLOCAL, bin + "/zvxlocal");
  std::filesystem::create_symlink(ZVXREMOTE, bin + "/zvxremote");
  for (const bool remote : {false, true}) {
    const std::string config = dir_ + (remote ? "/remote.cfg" : "/local.cfg");
    std::ofstream(config) << "SET MANAGER NAME(QML)" << (remote ? " REMOTE(YES)" : "")
                          << "\nPERFORM STARTMON SAMPINT(60)\n";
    Agent agent({ZVXMAIN, config}, dir_, bin);
    ASSERT_TRUE(agent.waitFor("ZVXMI125I")) << agent.output();
    const std::string exe = std::filesystem::read_symlink("/proc/" + std::to_string(agent.pid()) + "/exe");
    EXPECT_EQ(exe, remote ? std::string(ZVXREMOTE) : std::string(ZVXLOCAL));
    agent.signal(SIGINT);
    EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
  }
}

TEST_F(AgentStartUp, ErrorLogMonitorTurnedOff) {
  installation_.createAndStart("QML");
  zvx::testing::FakeCommandServer server("QML");
  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(QML) ERRLOGCYCLE(0)\nPERFORM STARTMON SAMPINT(60)\n";
  Agent agent({ZVXLOCAL, config}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI208I Error Log monitoring feature turned off")) << agent.output();
  ASSERT_TRUE(agent.waitFor("ZVXMI197I")) << agent.output();
  EXPECT_EQ(countOf(agent.output(), "ZVXMI208I"), 1u);
  EXPECT_EQ(agent.output().find("ZVXMI184E"), std::string::npos);
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

TEST_F(AgentStartUp, ErrorLogDirectoryMissingIsReportedAtEveryCycle) {
  installation_.createAndStart("QML");
  zvx::testing::FakeCommandServer server("QML");
  std::filesystem::remove_all(installation_.files("QML").errorDir);
  const std::string config = dir_ + "/agent.cfg";
  std::ofstream(config) << "SET MANAGER NAME(QML) ERRLOGCYCLE(2)\nPERFORM STARTMON SAMPINT(60)\n";
  Agent agent({ZVXLOCAL, config}, dir_);
  ASSERT_TRUE(agent.waitFor("ZVXMI184E Error in opening /var/vxm/qmgrs/QML/errors/AVXERR01.LOG file", 3))
      << agent.output();
  agent.signal(SIGINT);
  EXPECT_EQ(agent.exitStatus(3000), 0) << agent.output();
}

}  // namespace
