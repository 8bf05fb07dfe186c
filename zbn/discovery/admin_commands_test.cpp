#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/discovery/testing/discovery_root.h"
#include "zbn/discovery/self_discovery.h"

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::DiscoveryRoot;
using Lines = std::vector<std::string>;

// A file that is missing or empty reads as an empty string, so a failed comparison shows up as a
// difference in text.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The commands that run are the broker stand-in's own, which record their
// argument vectors under the private root.
class CommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RAS1_Configure("*:0");
    agent_.install();
    agent_.setParmsDocument("<ZBNAgent agentId=\"BK01\"/>");
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    DiscoveryRoot::useStandInCommands(BROKER_BIN_DIR);
  }
  void TearDown() override {
    // A component process started by a test ends with it, also after a failure.
    long pid = std::atol(readFile(registry("fvxi") + "/ConfigMgr/AdminAgentPID").c_str());
    // A missing file reads as 0, and so does the process id after a clean stop. Signalling 0 would
    // hit the test's own process group, and 1 is the system's first process, so both are left
    // alone.
    if (pid > 1) kill(static_cast<pid_t>(pid), SIGKILL);
    setenv("PATH", savedPath_.c_str(), 1);
    unsetenv("VXSI_TEST_RECORD");
    agent_.uninstall();
  }
  std::string registry(const char* which) const { return root_.path(std::string("/var/") + which + "/registry"); }
  // Deletes a command's recording. Several cases run the same command, and a stale recording would
  // hide that the latest one did not run. A missing file is no error.
  void forget(const char* command) { unlink(root_.path(std::string("/var/vxsi/record/") + command).c_str()); }

  DiscoveryRoot root_;
  AgentDouble agent_;
  std::string savedPath_;
};

// One call and what it must lead to. The arguments leave out the command's own name, which the
// check puts in front.
struct CommandCase {
  const char* name;
  _RequestType request;
  int componentType;
  const char* component;
  int stopQueueManager;
  const char* options;  // null: none
  int result;
  const char* command;  // the command that ran, null: none
  Lines arguments;
};

// The cases share one root and build on each other: ConfigMgr must be started before its stop can
// succeed. discoverBrokers is not called, so the version-6 broker's commands run directly, without
// a profile, and the recordings hold nothing but the command and its words.
TEST_F(CommandTest, ArgumentVectorsOfTheAdministrationCommands) {
  // A version-6 broker with a deployment, and a configuration manager of the older layout.
  DiscoveryRoot::writeVersion6Component(registry("vxsi"), "BRK", DiscoveryRoot::requiredValues("QM1"), true);
  // The trace and statistics cases name EG1 and FLOW1, and their effect is looked up in this file
  // afterwards.
  DiscoveryRoot::writeFile(root_.path("/var/vxsi/work/BRK/deployment"), "group EG1\nflow FLOW1\n");
  DiscoveryRoot::writeOlderComponent(registry("fvxi"), "ConfigMgr", DiscoveryRoot::requiredValues("QMC"));
  // A broker named before names beginning with '-' were refused.
  DiscoveryRoot::writeVersion6Component(registry("vxsi"), "-old", DiscoveryRoot::requiredValues("QM2"), true);
  // The expected words show the reordering: options first, then "--", then the name without its
  // quotes. A quoted name with a blank stays one word, whereas the options "; touch y" are split
  // into three plain words. Where kCommandFailed is expected along with a command, the command did
  // start and record its arguments before it failed.
  const CommandCase cases[] = {
      {"start", kRequestStart, 0, "ConfigMgr", 0, nullptr, 0, "vxsistart", {"--", "ConfigMgr"}},
      {"stop", kRequestStop, 0, "ConfigMgr", 0, nullptr, 0, "vxsistop", {"--", "ConfigMgr"}},
      {"stop with queue manager, not running", kRequestStop, 1, "BRK", 1, nullptr, kCommandFailed, "vxsistop",
       {"-q", "--", "BRK"}},
      {"change trace", kRequestChangeTrace, 1, "BRK", 0, "-l debug  -e EG1", 0, "vxsichangetrace",
       {"-l", "debug", "-e", "EG1", "--", "BRK"}},
      {"flow statistics", kRequestChangeFlowStats, 1, "BRK", 0, "-s -e EG1 -f FLOW1 -c active", 0,
       "vxsichangeflowstats", {"-s", "-e", "EG1", "-f", "FLOW1", "-c", "active", "--", "BRK"}},
      {"change broker", kRequestChangeBroker, 0, "BRK", 0, "-g 30", 0, "vxsichangebroker", {"-g", "30", "--", "BRK"}},
      {"change broker with -q", kRequestChangeBroker, 0, "BRK", 1, "-g 40", kCommandFailed, "vxsichangebroker",
       {"-q", "-g", "40", "--", "BRK"}},
      {"change properties", kRequestChangeProperties, 1, "BRK", 0, "-o HTTPConnector -n port -v 7081", 0,
       "vxsichangeproperties", {"-o", "HTTPConnector", "-n", "port", "-v", "7081", "--", "BRK"}},
      {"quoted name", kRequestStart, 1, "\"MY BRK\"", 0, nullptr, kCommandFailed, "vxsistart", {"--", "MY BRK"}},
      {"a name that begins with '-'", kRequestChangeBroker, 1, "\"-old\"", 0, "-k 45", 0, "vxsichangebroker",
       {"-k", "45", "--", "-old"}},
      {"a name that is an option", kRequestStop, 1, "-q", 1, nullptr, kCommandFailed, "vxsistop",
       {"-q", "--", "-q"}},
      {"no request", static_cast<_RequestType>(9), 1, "BRK", 0, nullptr, kNoCommand, nullptr, {}},
      {"shell text as a name", kRequestStart, 1, "'; touch x #", 0, "; touch y", kCommandFailed, "vxsistart",
       {";", "touch", "y", "--", "'; touch x #"}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.command != nullptr) forget(c.command);
    // A new object for each case, so no discovered record carries over from the one before.
    ZBN_SelfDiscovery discovery;
    EXPECT_EQ(discovery.VXSICommand(c.request, c.componentType, const_cast<char*>(c.component), c.stopQueueManager,
                                    const_cast<char*>(c.options)),
              c.result);
    // The unknown request runs nothing, so there is no recording to compare.
    if (c.command == nullptr) continue;
    Lines expected{c.command};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(root_.recorded(c.command), expected);
  }
  // The commands acted on the components.
  const std::string values = registry("vxsi") + "/BRK/CurrentVersion";
  EXPECT_NE(readFile(root_.path("/var/vxsi/work/BRK/deployment")).find("traceLevel=debug"), std::string::npos);
  EXPECT_NE(readFile(root_.path("/var/vxsi/work/BRK/deployment")).find("StatsSnapPublicationOn=active"),
            std::string::npos);
  // Still 30, although a later case asked for 40 with -q: that command failed and must not have
  // changed the value.
  EXPECT_EQ(readFile(values + "/ConfigurationTimeout"), "30\n");
  EXPECT_EQ(readFile(registry("vxsi") + "/-old/CurrentVersion/ConfigurationDelayTimeout"), "45\n");
  EXPECT_EQ(readFile(values + "/HTTPListener/HTTPConnector/port"), "7081\n");
  // The start and stop cases have both run by now, and the stop leaves 0 in place of the process
  // id.
  EXPECT_EQ(readFile(registry("fvxi") + "/ConfigMgr/AdminAgentPID"), "0\n");
  // Nothing but the commands ran: no file appeared in the root's /tmp or here.
  DIR* directory = opendir(root_.path("/tmp").c_str());
  ASSERT_NE(directory, nullptr);
  int entries = 0;
  while (struct dirent* entry = readdir(directory))
    if (entry->d_name[0] != '.') ++entries;
  closedir(directory);
  EXPECT_EQ(entries, 0);
  // A relative path, because touch run by a shell would have created the file in the current
  // directory.
  EXPECT_NE(access("x", F_OK), 0);
  EXPECT_NE(access("y", F_OK), 0);
}

TEST_F(CommandTest, TheArgumentStringIsTraced) {
  // Detail level is needed, as the command line is traced at that level alone, and SetUp has
  // switched tracing off.
  RAS1_Configure("zbnasdsc:detail");
  agf::TraceCapture trace;
  ZBN_SelfDiscovery discovery;
  char name[] = "\"B\"";
  EXPECT_EQ(discovery.VXSICommand(kRequestStop, 1, name, 1, nullptr), kCommandFailed);  // no broker B
  // Three blanks: one joins the command to its arguments, and the argument text itself begins with
  // two. The trace keeps the quotes and puts the name first, while the recording below shows the
  // order that ran.
  EXPECT_TRUE(trace.contains("Command call: vxsistop   \"B\" -q"));
  EXPECT_EQ(root_.recorded("vxsistop"), (Lines{"vxsistop", "-q", "--", "B"}));
}

// Two failures with the same result: a command that runs and fails leaves a recording, one that is
// not found leaves none.
TEST_F(CommandTest, FailingAndMissingCommandsGive9605) {
  ZBN_SelfDiscovery discovery;
  char name[] = "BRK";
  EXPECT_EQ(discovery.VXSICommand(kRequestStop, 1, name, 0, nullptr), kCommandFailed);  // no broker BRK
  EXPECT_EQ(root_.recorded("vxsistop"), (Lines{"vxsistop", "--", "BRK"}));
  // Points the search path at a directory without the commands, so the lookup comes back empty and
  // no program is started.
  setenv("PATH", root_.path("/nowhere").c_str(), 1);
  EXPECT_EQ(discovery.VXSICommand(kRequestStart, 1, name, 0, nullptr), kCommandFailed);
  EXPECT_TRUE(root_.recorded("vxsistart").empty());
}

// A product of version 2: the publish/subscribe family, ambiguous names.
TEST_F(CommandTest, Version2ProductFamilies) {
  // The package's version 2.0.1 makes the product version begin with 2, without which VXSICommand
  // would not consider the fvxps family.
  root_.writePackageList({"vxsi.ev.core-2.0.1-1"});
  DiscoveryRoot::writeOlderComponent(registry("fvxi"), "DUP", DiscoveryRoot::requiredValues("QM1"));
  DiscoveryRoot::writeOlderComponent(registry("fvxps"), "DUP", DiscoveryRoot::requiredValues("QM2"));
  DiscoveryRoot::writeOlderComponent(registry("fvxps"), "PS", DiscoveryRoot::requiredValues("QM3"));
  ZBN_SelfDiscovery discovery;
  // Needed here because the family is chosen from the registry type in the discovered broker
  // records.
  discovery.discoverBrokers();
  char dup[] = "DUP";
  char ps[] = "\"ps\"";
  char quotedPs[] = "\"PS\"";
  // Type 0 leaves the family open, and DUP is found in both registries. The call must return
  // before either start command runs, as the two empty recordings confirm.
  EXPECT_EQ(discovery.VXSICommand(kRequestStart, 0, dup, 0, nullptr), kAmbiguousName);
  EXPECT_TRUE(root_.recorded("vxsistart").empty());
  EXPECT_TRUE(root_.recorded("fvxpsstart").empty());
  // The family is chosen ignoring case; the stand-in's names are exact, so "ps" is not found.
  EXPECT_EQ(discovery.VXSICommand(kRequestStart, 0, ps, 0, nullptr), kCommandFailed);
  EXPECT_EQ(root_.recorded("fvxpsstart"), (Lines{"fvxpsstart", "--", "ps"}));
  EXPECT_EQ(discovery.VXSICommand(kRequestChangeBroker, 0, quotedPs, 0, const_cast<char*>("-g 60")), 0);
  EXPECT_EQ(root_.recorded("fvxpschangebroker"), (Lines{"fvxpschangebroker", "-g", "60", "--", "PS"}));
  EXPECT_EQ(readFile(registry("fvxps") + "/PS/ConfigurationTimeout"), "60\n");
  // Type 2 settles the family without a lookup, so DUP is not ambiguous here. The fvxps table has
  // no command for this request, hence kNoCommand.
  EXPECT_EQ(discovery.VXSICommand(kRequestChangeProperties, 2, dup, 0, nullptr), kNoCommand);
  // Type 1 likewise goes straight to vxsi and reaches the DUP of that registry.
  EXPECT_EQ(discovery.VXSICommand(kRequestStop, 1, dup, 1, nullptr), kCommandFailed);  // not running
  EXPECT_EQ(root_.recorded("vxsistop"), (Lines{"vxsistop", "-q", "--", "DUP"}));
}

// A version-6 broker's command runs inside its profile, which names its
// registry to the command; a broker without a profile takes the install
// directory of install.properties and keeps it.
TEST_F(CommandTest, Version6CommandsRunInsideTheProfile) {
  // B60 lives in a registry of its own, outside the default place. A command can change it only if
  // the profile has told it where to look.
  const std::string v6 = root_.path("/v6");
  DiscoveryRoot::writeProfile(root_.path("/prof/v6.sh"), v6);
  auto values = DiscoveryRoot::requiredValues("QM6");
  // Level 3 must be discovered as release 6.0 and level 4, set for B61 below, as 6.1; the releases
  // are checked before any command runs.
  values["FADLevel"] = "3";
  DiscoveryRoot::writeVersion6Component(v6 + "/registry", "B60", values, true);
  auto values61 = DiscoveryRoot::requiredValues("QM61");
  values61["FADLevel"] = "4";
  DiscoveryRoot::writeVersion6Component(registry("vxsi"), "B61", values61, true);
  // Gives B60 a profile path through the agent's parameters. B61 gets none, which forces the
  // lookup in install.properties.
  agent_.setParmsDocument("<ZBNAgent agentId=\"BK01\"><MonitorBroker name=\"B60\" vxsiProfilePath=\"" +
                          root_.path("/prof/v6.sh") + "\"/></ZBNAgent>");
  const std::string install61 = root_.path("/opt/vxsi61");
  // Both installations are listed, so the lookup has to pick by version: B61 is at 6.1 and must
  // get the vxsi61 directory, not the first entry.
  DiscoveryRoot::writeFile(root_.path("/var/vxsi/install.properties"),
                           "# installations\nhome" + root_.path("/opt/vxsi60") + "=6.0.0.1\nhome" + install61 +
                               "=6.1.0.2\n");
  DiscoveryRoot::writeFile(install61 + "/bin/vxsiprofile",
                           "VXSI_REGISTRY='" + root_.path("/var/vxsi") + "'; export VXSI_REGISTRY\n");
  ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  BrokerDiscoveredData* b60 = discovery.getBrokerWithoutUpdate("B60", 1);
  BrokerDiscoveredData* b61 = discovery.getBrokerWithoutUpdate("B61", 1);
  // The records are dereferenced from here on, so a missing one has to end the test.
  ASSERT_NE(b60, nullptr);
  ASSERT_NE(b61, nullptr);
  EXPECT_STREQ(b60->release, "6.0");
  EXPECT_STREQ(b61->release, "6.1");

  char name60[] = "B60";
  EXPECT_EQ(discovery.VXSICommand(kRequestChangeTrace, 1, name60, 0, const_cast<char*>("-l normal")), 0);
  // The last recorded line is the registry variable. It reaches the command only if the profile
  // was sourced first in the same shell.
  EXPECT_EQ(root_.recorded("vxsichangetrace"),
            (Lines{"vxsichangetrace", "-l", "normal", "--", "B60", "VXSI_REGISTRY=" + v6}));
  EXPECT_EQ(readFile(v6 + "/registry/B60/CurrentVersion/traceLevel"), "normal\n");
  char name61[] = "\"B61\"";
  EXPECT_EQ(discovery.VXSICommand(kRequestChangeBroker, 1, name61, 0, const_cast<char*>("-s 120")), 0);
  EXPECT_EQ(root_.recorded("vxsichangebroker"),
            (Lines{"vxsichangebroker", "-s", "120", "--", "B61", "VXSI_REGISTRY=" + root_.path("/var/vxsi")}));
  // The path found for B61 is now in its record. The rest of the test rewrites the file at that
  // path to change how later commands behave.
  EXPECT_EQ(std::string(b61->profilePath), install61 + "/bin/vxsiprofile");
  EXPECT_EQ(readFile(registry("vxsi") + "/B61/CurrentVersion/StatisticsMajorInterval"), "120\n");

  // Output past what the log keeps is counted in a line that names the
  // command, not the shell that runs it inside the profile.
  DiscoveryRoot::writeFile(install61 + "/bin/vxsiprofile", "VXSI_REGISTRY='" + root_.path("/var/vxsi") +
                                                               "'; export VXSI_REGISTRY\nhead -c 70000 /dev/zero\n");
  ::testing::internal::CaptureStdout();
  // The surplus output must not turn into a failure, so the result is checked apart from the log
  // text.
  const int changed = discovery.VXSICommand(kRequestChangeTrace, 1, name61, 0, const_cast<char*>("-l none"));
  const std::string logged = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(changed, 0);
  const std::string note = " more bytes of its output left out\n";
  // Has to hold before going on, because the next lines subtract the note's length from the log's.
  ASSERT_TRUE(logged.ends_with(note)) << logged.substr(logged.size() - std::min<size_t>(logged.size(), 200));
  // Finds the start of the last line. The search begins before the note, so the newline that ends
  // the note is not the one found; with no earlier newline, npos + 1 gives 0, the start of the
  // log.
  const size_t line = logged.rfind('\n', logged.size() - note.size()) + 1;
  // A search from the back limited to position 0 tests for a prefix: the line must begin with the
  // command's name.
  EXPECT_EQ(logged.substr(line, logged.size() - note.size() - line).rfind("vxsichangetrace: ", 0), 0u)
      << logged.substr(line);

  // A profile that fails ends the command with 9605 before it runs.
  DiscoveryRoot::writeFile(install61 + "/bin/vxsiprofile", "false\n");
  // With any older recording gone, an empty result below can only mean that the command did not
  // run.
  forget("vxsistop");
  EXPECT_EQ(discovery.VXSICommand(kRequestStop, 1, name61, 0, nullptr), kCommandFailed);
  EXPECT_TRUE(root_.recorded("vxsistop").empty());
}

}  // namespace
}  // namespace zbn
