#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zbn/agent/testing/agent_double.h"
#include "zbn/agent/testing/discovery_root.h"
#include "zbn/agent/zbnasdsc.h"

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::DiscoveryRoot;
using Lines = std::vector<std::string>;

class CommandTest : public ::testing::Test {
 protected:
  // PATH is saved before a test can change it, because useCommands builds on savedPath_ and
  // TearDown puts it back. An unset PATH is kept as an empty string.
  void SetUp() override {
    RAS1_Configure("*:0");
    agent_.install();
    agent_.setParmsDocument("<ZBNAgent agentId=\"BK01\"/>");
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
  }
  void TearDown() override {
    setenv("PATH", savedPath_.c_str(), 1);
    agent_.uninstall();
  }
  // Puts the recording commands ahead of the saved PATH, not of the current one, so a second call
  // would not stack directories. The command named in failing runs but ends in failure.
  void useCommands(const std::string& failing = "") {
    setenv("PATH", (root_.writeRecordingCommands(failing) + ":" + savedPath_).c_str(), 1);
  }
  std::string registry(const char* which) const { return root_.path(std::string("/var/") + which + "/registry"); }

  DiscoveryRoot root_;
  AgentDouble agent_;
  std::string savedPath_;
};

// One row of the table test: the arguments of a VXSICommand call, the code it must return and the
// arguments the command must have received.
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

// Each row fixes one rule of the argument vector: "-q" comes straight after the name and before
// the options, two blanks between options make no empty argument, and a double-quoted name stays
// one argument without its quotes.
TEST_F(CommandTest, ArgumentVectorsOfTheAdministrationCommands) {
  useCommands();
  const CommandCase cases[] = {
      {"start", kRequestStart, 1, "BRK", 0, nullptr, 0, "vxsistart", {"BRK"}},
      {"stop with queue manager", kRequestStop, 1, "BRK", 1, nullptr, 0, "vxsistop", {"BRK", "-q"}},
      {"change trace", kRequestChangeTrace, 1, "BRK", 0, "-l debug  -s 2", 0, "vxsichangetrace",
       {"BRK", "-l", "debug", "-s", "2"}},
      {"flow statistics", kRequestChangeFlowStats, 1, "BRK", 0, "-f FLOW1 -on", 0, "vxsichangeflowstats",
       {"BRK", "-f", "FLOW1", "-on"}},
      {"change broker", kRequestChangeBroker, 0, "BRK", 1, "-t 30", 0, "vxsichangebroker", {"BRK", "-q", "-t", "30"}},
      {"change properties", kRequestChangeProperties, 1, "BRK", 0, "-p x", 0, "vxsichangeproperties",
       {"BRK", "-p", "x"}},
      {"quoted name", kRequestStart, 1, "\"MY BRK\"", 0, nullptr, 0, "vxsistart", {"MY BRK"}},
      {"no request", static_cast<_RequestType>(9), 1, "BRK", 0, nullptr, kNoCommand, nullptr, {}},
      {"shell text as a name", kRequestStart, 1, "'; touch x #", 0, "; touch y", 0, "vxsistart",
       {"'; touch x #", ";", "touch", "y"}},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Several rows run vxsistart, so the record of an earlier row has to go before it can be taken
    // for this one's.
    if (c.command != nullptr) unlink(root_.path(std::string("/record/") + c.command).c_str());
    ZBN_SelfDiscovery discovery;
    EXPECT_EQ(discovery.VXSICommand(c.request, c.componentType, const_cast<char*>(c.component), c.stopQueueManager,
                                    const_cast<char*>(c.options)),
              c.result);
    if (c.command == nullptr) continue;
    // A record holds the command's name first and then one entry per argument, which tells the
    // single argument "MY BRK" from two arguments.
    Lines expected{c.command};
    expected.insert(expected.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(root_.recorded(c.command), expected);
  }
  // Nothing but the commands ran: no file appeared in the root's /tmp or here.
  DIR* directory = opendir(root_.path("/tmp").c_str());
  ASSERT_NE(directory, nullptr);
  int entries = 0;
  while (struct dirent* entry = readdir(directory))
    if (entry->d_name[0] != '.') ++entries;
  closedir(directory);
  EXPECT_EQ(entries, 0);
  // A shell reading the last row would have run touch with relative names, so the files are looked
  // for in the working directory.
  EXPECT_NE(access("x", F_OK), 0);
  EXPECT_NE(access("y", F_OK), 0);
}

// The trace shows the name still in its quotes, while the table test shows that the command gets
// it without them.
TEST_F(CommandTest, TheArgumentStringIsTraced) {
  useCommands();
  RAS1_Configure("zbnasdsc:detail");
  agf::TraceCapture trace;
  ZBN_SelfDiscovery discovery;
  char name[] = "\"B\"";
  EXPECT_EQ(discovery.VXSICommand(kRequestStop, 1, name, 1, nullptr), 0);
  EXPECT_TRUE(trace.contains("Command call: vxsistop   \"B\" -q"));
}

TEST_F(CommandTest, FailingAndMissingCommandsGive9605) {
  useCommands("vxsistop");
  ZBN_SelfDiscovery discovery;
  char name[] = "BRK";
  EXPECT_EQ(discovery.VXSICommand(kRequestStop, 1, name, 0, nullptr), kCommandFailed);
  // The whole PATH is replaced here, not extended, so that no directory with a vxsistart is left
  // to search. TearDown restores it.
  setenv("PATH", root_.path("/nowhere").c_str(), 1);
  EXPECT_EQ(discovery.VXSICommand(kRequestStart, 1, name, 0, nullptr), kCommandFailed);
}

// A product of version 2: the publish/subscribe family, ambiguous names.
TEST_F(CommandTest, Version2ProductFamilies) {
  useCommands();
  root_.writePackageList({"vxsi.ev.core-2.0.1-1"});
  // DUP is registered in both families and PS in fvxps alone, which gives one ambiguous and one
  // unique name.
  DiscoveryRoot::writeOlderComponent(registry("fvxi"), "DUP", DiscoveryRoot::requiredValues("QM1"));
  DiscoveryRoot::writeOlderComponent(registry("fvxps"), "DUP", DiscoveryRoot::requiredValues("QM2"));
  DiscoveryRoot::writeOlderComponent(registry("fvxps"), "PS", DiscoveryRoot::requiredValues("QM3"));
  ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  char dup[] = "DUP";
  char ps[] = "\"ps\"";
  // Component type 0 leaves the family open. DUP then fits two brokers and nothing is run, while
  // "ps" finds PS whatever its case and is passed on as typed.
  EXPECT_EQ(discovery.VXSICommand(kRequestStart, 0, dup, 0, nullptr), kAmbiguousName);
  EXPECT_TRUE(root_.recorded("vxsistart").empty());
  EXPECT_TRUE(root_.recorded("fvxpsstart").empty());
  EXPECT_EQ(discovery.VXSICommand(kRequestStart, 0, ps, 0, nullptr), 0);
  EXPECT_EQ(root_.recorded("fvxpsstart"), (Lines{"fvxpsstart", "ps"}));
  // With type 2 the publish/subscribe family is meant, which has no command for changing
  // properties; type 1 settles DUP on the other family, so vxsistop runs.
  EXPECT_EQ(discovery.VXSICommand(kRequestChangeProperties, 2, dup, 0, nullptr), kNoCommand);
  EXPECT_EQ(discovery.VXSICommand(kRequestStop, 1, dup, 1, nullptr), 0);
  EXPECT_EQ(root_.recorded("vxsistop"), (Lines{"vxsistop", "DUP", "-q"}));
}

// A version-6 broker's command runs inside its profile; a broker without a
// profile takes the install directory of install.properties and keeps it.
TEST_F(CommandTest, Version6CommandsRunInsideTheProfile) {
  useCommands();
  const std::string v6 = root_.path("/v6");
  // The mark exported by a profile turns up in the record as "profile=own", which proves that the
  // command ran in that profile's environment.
  DiscoveryRoot::writeProfile(root_.path("/prof/v6.sh"), v6, "PROFILE_MARK=own; export PROFILE_MARK\n");
  auto values = DiscoveryRoot::requiredValues("QM6");
  values["FADLevel"] = "3";
  DiscoveryRoot::writeVersion6Component(v6 + "/registry", "B60", values, true);
  auto values61 = DiscoveryRoot::requiredValues("QM61");
  values61["FADLevel"] = "4";
  DiscoveryRoot::writeVersion6Component(registry("vxsi"), "B61", values61, true);
  agent_.setParmsDocument("<ZBNAgent agentId=\"BK01\"><MonitorBroker name=\"B60\" vxsiProfilePath=\"" +
                          root_.path("/prof/v6.sh") + "\"/></ZBNAgent>");
  const std::string install61 = root_.path("/opt/vxsi61");
  // Both homes are listed so that the choice is tested: B61 has release 6.1 and must get the
  // second one, as its profilePath shows further down.
  DiscoveryRoot::writeFile(root_.path("/var/vxsi/install.properties"),
                           "# installations\nhome" + root_.path("/opt/vxsi60") + "=6.0.0.1\nhome" + install61 +
                               "=6.1.0.2\n");
  DiscoveryRoot::writeFile(install61 + "/bin/vxsiprofile", "PROFILE_MARK=installed61; export PROFILE_MARK\n");
  ZBN_SelfDiscovery discovery;
  discovery.discoverBrokers();
  BrokerDiscoveredData* b60 = discovery.getBrokerWithoutUpdate("B60", 1);
  BrokerDiscoveredData* b61 = discovery.getBrokerWithoutUpdate("B61", 1);
  ASSERT_NE(b60, nullptr);
  ASSERT_NE(b61, nullptr);
  EXPECT_STREQ(b60->release, "6.0");
  EXPECT_STREQ(b61->release, "6.1");

  char name60[] = "B60";
  EXPECT_EQ(discovery.VXSICommand(kRequestStart, 1, name60, 0, nullptr), 0);
  EXPECT_EQ(root_.recorded("vxsistart"), (Lines{"vxsistart", "B60", "profile=own"}));
  char name61[] = "\"B61\"";
  EXPECT_EQ(discovery.VXSICommand(kRequestStop, 1, name61, 1, nullptr), 0);
  EXPECT_EQ(root_.recorded("vxsistop"), (Lines{"vxsistop", "B61", "-q", "profile=installed61"}));
  EXPECT_EQ(std::string(b61->profilePath), install61 + "/bin/vxsiprofile");

  // A profile that fails ends the command with 9605 before it runs.
  DiscoveryRoot::writeFile(install61 + "/bin/vxsiprofile", "false\n");
  // The record of the successful stop above would otherwise still be there and hide that the
  // command did not run.
  unlink(root_.path("/record/vxsistop").c_str());
  EXPECT_EQ(discovery.VXSICommand(kRequestStop, 1, name61, 0, nullptr), kCommandFailed);
  EXPECT_TRUE(root_.recorded("vxsistop").empty());
}

}  // namespace
}  // namespace zbn
