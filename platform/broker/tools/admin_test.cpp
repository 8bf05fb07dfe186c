// The administration commands of the simulated installation, on registry
// entries written by vxsiinst (no queue manager needed): the change commands,
// configuration managers and user name servers as processes, the fvxps family
// and the argument-recording switch.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "broker/paths.h"
#include "broker/testing/broker_test_fixture.h"
#include "vx/files.h"

namespace broker {
namespace {

// A file that cannot be opened reads as empty text, which atol turns into 0; the process checks
// below count on that.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether a line of the text, without its leading blanks, is that line.
bool hasLine(const std::string& text, const std::string& line) {
  std::istringstream lines(text);
  // A line of blanks only makes find_first_not_of return npos, which substr would answer with an
  // exception; the minimum turns it into an empty line. The rest must match as a whole, so "7081"
  // is not found in "70810".
  for (std::string l; std::getline(lines, l);)
    if (l.substr(std::min(l.find_first_not_of(' '), l.size())) == line) return true;
  return false;
}

// Each test gets an installation of its own, as googletest builds a new fixture for every test.
// Tests that start components list their registry value directories in started_, where TearDown
// looks for the process ids.
class AdminTest : public ::testing::Test {
 protected:
  // A value inherited from the caller's environment would send the commands to another registry.
  void SetUp() override { unsetenv("VXSI_REGISTRY"); }
  void TearDown() override {
    // Components started here end with the test, also after a failure.
    for (const std::string& values : started_) {
      long pid = std::atol(readFile(values + "/AdminAgentPID").c_str());
      // A stopped component leaves 0 and a missing file reads as 0; kill with 0 would hit the
      // test's own process group, and a negative number whole groups of processes.
      if (pid > 1) kill(static_cast<pid_t>(pid), SIGKILL);
    }
  }
  vx::test::RunResult run(const std::string& program, const std::vector<std::string>& args) {
    return installation_.runBroker(program, args);
  }
  // The assertion leaves only this helper, not the test that called it.
  void install(const std::vector<std::string>& args) {
    vx::test::RunResult r = run("vxsiinst", args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  std::string root(const std::string& path) const { return installation_.root() + path; }

  test::BrokerInstallation installation_;
  std::vector<std::string> started_;
};

// Runs the change commands one after another on the same entries and checks the exit code and,
// where one is named, the file that had to change. The cases build on one another's files, and the
// counts after the loop look at what all of them left.
TEST_F(AdminTest, ChangeCommandsEditTheRegistryAndTheDeployment) {
  const std::string v6 = root("/var/vxsi");
  install({"broker6", v6, "BRK", "QM1"});
  install({"broker", "fvxps", "PS", "QM2"});
  // Names from before brokers beginning with '-' were refused; "-u" is an option too.
  install({"broker6", v6, "-old", "QM3"});
  // "-u" is also the user trace option of vxsichangetrace, so this broker can be named there only
  // after "--".
  install({"broker6", v6, "-u", "QM4"});
  std::filesystem::create_directories(v6 + "/work/BRK");
  // F1 is in both groups, so a command that picked a flow by its name alone would change the wrong
  // one as well.
  vx::replaceFile(v6 + "/work/BRK/deployment", "group EG1\nflow F1\nflow F2\ngroup EG2\nflow F1\n", 0644);
  const std::string values = v6 + "/registry/BRK/CurrentVersion";
  const std::string deployment = v6 + "/work/BRK/deployment";
  // One command line and what it must lead to. Cases that must fail name no file, and their null
  // contains is never read.
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    int exitCode;
    std::string file;      // checked when not empty
    const char* contains;  // a line the file then holds
  };
  // The exit codes expected here follow a pattern: 1 when a value, a name or the set of settings
  // is refused, 2 when the words do not fit together, such as a flow without its group or both
  // kinds of statistics at once.
  const Case cases[] = {
      {"broker trace", "vxsichangetrace", {"BRK", "-l", "debug"}, 0, values + "/traceLevel", "debug"},
      {"broker user trace", "vxsichangetrace", {"BRK", "-u", "-l", "normal"}, 0, values + "/userTraceLevel", "normal"},
      {"group trace", "vxsichangetrace", {"BRK", "-l", "normal", "-e", "EG2"}, 0, deployment, "traceLevel=normal"},
      {"flow user trace", "vxsichangetrace", {"BRK", "-e", "EG1", "-f", "F2", "-u", "-l", "debug"}, 0, deployment,
       "userTraceLevel=debug"},
      {"unknown level", "vxsichangetrace", {"BRK", "-l", "loud"}, 1, "", nullptr},
      {"flow without group", "vxsichangetrace", {"BRK", "-l", "none", "-f", "F1"}, 2, "", nullptr},
      {"unknown flow", "vxsichangetrace", {"BRK", "-l", "none", "-e", "EG1", "-f", "F9"}, 1, "", nullptr},
      {"snapshot of one flow", "vxsichangeflowstats", {"BRK", "-s", "-e", "EG1", "-f", "F1", "-c", "active", "-n", "advanced"},
       0, deployment, "StatsSnapNodeDataLevel=advanced"},
      {"archive of every flow", "vxsichangeflowstats",
       {"BRK", "-a", "-g", "-j", "-c", "active", "-t", "basic", "-o", "usertrace,xml", "-r", "-b", "basic"}, 0, deployment,
       "StatsArchiveOutputFormat=usertrace,xml"},
      {"snapshot without reset", "vxsichangeflowstats", {"BRK", "-s", "-g", "-j", "-r"}, 1, "", nullptr},
      {"no setting", "vxsichangeflowstats", {"BRK", "-s", "-g", "-j"}, 1, "", nullptr},
      {"both kinds", "vxsichangeflowstats", {"BRK", "-s", "-a", "-g", "-j", "-c", "active"}, 2, "", nullptr},
      {"broker values", "vxsichangebroker", {"BRK", "-s", "300", "-a", "yes"}, 0, values + "/StatisticsMajorInterval",
       "300"},
      {"interval out of range", "vxsichangebroker", {"BRK", "-s", "5"}, 1, "", nullptr},
      {"listener port", "vxsichangeproperties", {"BRK", "-o", "HTTPConnector", "-n", "port", "-v", "7081"}, 0,
       values + "/HTTPListener/HTTPConnector/port", "7081"},
      {"unknown property", "vxsichangeproperties", {"BRK", "-o", "HTTPListener", "-n", "colour", "-v", "x"}, 1, "",
       nullptr},
      {"older layout has no properties", "vxsichangeproperties",
       {"PS", "-o", "HTTPListener", "-n", "traceLevel", "-v", "x"}, 1, "", nullptr},
      {"publish/subscribe broker", "fvxpschangebroker", {"PS", "-g", "60"}, 0,
       root("/var/fvxps/registry/PS/ConfigurationTimeout"), "60"},
      {"not in the other family", "vxsichangebroker", {"PS", "-g", "60"}, 1, "", nullptr},
      {"unknown broker", "vxsichangetrace", {"NOPE", "-l", "debug"}, 1, "", nullptr},
      {"a name that is no option", "vxsichangebroker", {"-old", "-g", "90"}, 0,
       v6 + "/registry/-old/CurrentVersion/ConfigurationTimeout", "90"},
      {"a name after --", "vxsichangebroker", {"-k", "70", "--", "-old"}, 0,
       v6 + "/registry/-old/CurrentVersion/ConfigurationDelayTimeout", "70"},
      {"a name that is an option, after --", "vxsichangetrace", {"-l", "normal", "--", "-u"}, 0,
       v6 + "/registry/-u/CurrentVersion/traceLevel", "normal"},
      {"words after -- are names", "vxsichangetrace", {"--", "-old", "-l", "debug"}, 2, "", nullptr},
  };
  for (const Case& c : cases) {
    // Names the case in each failure message, as all cases share the same checks.
    SCOPED_TRACE(c.name);
    vx::test::RunResult r = run(c.program, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    if (c.file.empty()) continue;
    // Settings in the deployment may be indented below their group or flow, which hasLine ignores.
    EXPECT_TRUE(hasLine(readFile(c.file), c.contains)) << readFile(c.file);
  }
  // Every flow got the archive settings; only EG1/F1 the snapshot ones.
  std::string text = readFile(deployment);
  // Counts the flows that "archive of every flow" reached with -g and -j: F1 and F2 of EG1 and F1
  // of EG2 make three.
  size_t archived = 0;
  for (size_t at = text.find("StatsArchivalOn=active"); at != std::string::npos;
       at = text.find("StatsArchivalOn=active", at + 1))
    ++archived;
  EXPECT_EQ(archived, 3u) << text;
  // The first and the last occurrence being at the same place means there is no second one.
  EXPECT_EQ(text.find("StatsSnapPublicationOn=active"), text.rfind("StatsSnapPublicationOn=active")) << text;
  // Set by "-a yes" in the case "broker values", which itself checks only the interval.
  EXPECT_EQ(readFile(values + "/PubSubAccessControl"), "yes\n");
}

// Starts and stops one component of each kind and follows it through its process id file: the id
// names the expected program while it runs, and the file goes back to 0 when it is stopped.
TEST_F(AdminTest, ConfigurationManagersAndUserNameServersRunAsProcesses) {
  const std::string v6 = root("/opt/v6");
  // No name is given for the configuration manager; its entry is "ConfigMgr", the name the
  // commands below use.
  install({"configmgr", "fvxi", "QMC"});
  install({"uns6", v6, "UNS6", "QMU"});
  const std::string cm = root("/var/fvxi/registry/ConfigMgr");
  const std::string uns = v6 + "/registry/UNS6/CurrentVersion";
  // Listed before anything is started, so that a failed assertion further down still leaves
  // nothing running.
  started_ = {cm, uns};

  vx::test::RunResult r = run("vxsistart", {"ConfigMgr"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Kept for the check after the stop, because the file no longer holds the id by then.
  long pid = std::atol(readFile(cm + "/AdminAgentPID").c_str());
  EXPECT_EQ(test::processName(pid), "qfnconfigmgr");
  // A second start must notice the running process and fail instead of starting another.
  r = run("vxsistart", {"ConfigMgr"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("is running already"), std::string::npos) << r.output;

  // A version-6 user name server is found through the registry its profile names.
  EXPECT_EQ(run("vxsistart", {"UNS6"}).exitCode, 1);
  // The commands run from here inherit the variable and look in this registry alone, so it is
  // removed again before ConfigMgr, which lies elsewhere, is stopped.
  setenv("VXSI_REGISTRY", v6.c_str(), 1);
  r = run("vxsistart", {"UNS6"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(test::processName(std::atol(readFile(uns + "/AdminAgentPID").c_str())), "qfnuns");
  r = run("vxsistop", {"UNS6"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFile(uns + "/AdminAgentPID"), "0\n");
  unsetenv("VXSI_REGISTRY");

  r = run("vxsistop", {"ConfigMgr"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(readFile(cm + "/AdminAgentPID"), "0\n");
  // The file alone would not prove the end; no process may be left under the old id either.
  EXPECT_EQ(test::processName(pid), "");
  // Stopping once more must say that nothing runs; only the message is checked here, not the exit
  // code.
  r = run("vxsistop", {"ConfigMgr"});
  EXPECT_NE(r.output.find("is not running"), std::string::npos) << r.output;
  // -q ends the queue manager after the component; a queue manager that does not exist fails.
  ASSERT_EQ(run("vxsistart", {"ConfigMgr"}).exitCode, 0);
  r = run("vxsistop", {"ConfigMgr", "-q"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // The order matters: the component is reported as stopped although the command as a whole fails
  // on the queue manager.
  EXPECT_NE(r.output.find("Component 'ConfigMgr' stopped."), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("queue manager 'QMC' did not end"), std::string::npos) << r.output;
}

// A component whose lock file is not a regular file (a folder, a FIFO) cannot
// be told to run or not: vxsistart starts nothing and vxsistop does not say
// "not running", each says why and fails. A FIFO there once let vxsistart
// start a component that every vxsistop then took for stopped.
TEST_F(AdminTest, AComponentWhoseLockFileIsNotAFileIsNeitherStartedNorStopped) {
  install({"configmgr", "fvxi", "QMC"});
  const std::string cm = root("/var/fvxi/registry/ConfigMgr");
  const std::string lock = root("/var/fvxi/work/ConfigMgr/qfnbroker.lock");
  started_ = {cm};
  // Nothing has been started yet in this test, so the work directory is made here to hold the
  // false lock.
  std::filesystem::create_directories(root("/var/fvxi/work/ConfigMgr"));
  for (const char* what : {"folder", "fifo"}) {
    // The second round has to clear the folder of the first, or mkfifo would fail on the existing
    // name.
    std::filesystem::remove_all(lock);
    ASSERT_EQ(std::string(what) == "folder" ? mkdir(lock.c_str(), 0700) : mkfifo(lock.c_str(), 0600), 0) << what;
    for (const char* program : {"vxsistart", "vxsistop"}) {
      vx::test::RunResult r = run(program, {"ConfigMgr"});
      EXPECT_EQ(r.exitCode, 1) << what << " " << program << ": " << r.output;
      EXPECT_NE(r.output.find(lock + " is not a regular file"), std::string::npos)
          << what << " " << program << ": " << r.output;
    }
    // No process id may have been recorded by the refused start; a missing file or a 0 both give
    // an empty process name.
    EXPECT_EQ(test::processName(std::atol(readFile(cm + "/AdminAgentPID").c_str())), "") << what;
  }
}

// Checks that the record holds the program's name and then every argument unchanged on a line of
// its own, and that it is written only while the switch is set.
TEST_F(AdminTest, TheTestSwitchRecordsArgumentVectors) {
  install({"broker", "fvxps", "PS", "QM2"});
  setenv("VXSI_TEST_RECORD", "1", 1);
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  // The arguments include a blank, a quote and shell characters, which must arrive as one word
  // each, and an empty list, which leaves just the program's name.
  const Case cases[] = {{"vxsistart", {"A B"}},
                        {"fvxpsstop", {"PS", "-q"}},
                        {"vxsichangetrace", {"'; touch x #", "-l", "debug"}},
                        {"fvxpschangeflowstats", {"PS", "-s"}},
                        {"vxsichangeproperties", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // The result is ignored, since several of these commands name no installed component and only
    // the record matters.
    run(c.program, c.args);
    std::string expected = std::string(c.program) + "\n";
    for (const std::string& a : c.args) expected += a + "\n";
    // Commands of both families are recorded in the same directory, under the name they were
    // called by.
    EXPECT_EQ(readFile(root("/var/vxsi/record/") + c.program), expected);
  }
  // With a registry set, the record must end with one more line that names it, even though no
  // component "X" exists there.
  setenv("VXSI_REGISTRY", root("/opt/v6").c_str(), 1);
  run("vxsistop", {"X"});
  EXPECT_EQ(readFile(root("/var/vxsi/record/vxsistop")), "vxsistop\nX\nVXSI_REGISTRY=" + root("/opt/v6") + "\n");
  unsetenv("VXSI_REGISTRY");
  unsetenv("VXSI_TEST_RECORD");
  // With the switch off this run must leave the record alone, so the file still shows "A B" from
  // the first case.
  run("vxsistart", {"other"});
  EXPECT_EQ(readFile(root("/var/vxsi/record/vxsistart")), "vxsistart\nA B\n");
}

}  // namespace
}  // namespace broker
