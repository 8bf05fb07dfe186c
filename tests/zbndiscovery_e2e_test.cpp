// Self-discovery of a running broker of the stand-in: vxsibrk creates it in
// the version-6 registry, vxsistart runs qfnbroker, and the discovery finds
// its record, its process and its start; the administration commands stop and
// start it again inside the profile named by the install properties.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "agf/ras1.h"
#include "broker/tools/support.h"
#include "testing/broker_test_fixture.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/discovery/testing/discovery_root.h"
#include "zbn/discovery/self_discovery.h"

namespace {

using broker::test::BrokerInstallation;

TEST(ZbnDiscoveryE2E, RunningBrokerIsDiscoveredAndDrivenByItsCommands) {
  RAS1_Configure("*:0");
  BrokerInstallation installation;
  zbn::testing::AgentDouble agent;
  agent.install();
  // The parameters give only an agentId and no default profile path, so the profile checked after
  // the stop command has to come from the install.properties file written below.
  agent.setParmsDocument("<ZBNAgent agentId=\"BK01\"/>");
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\nflow F0\nnode C\n  class=ComOrvComputeNode\n");
  // Everything after this needs a running broker, so a failed start ends the test here and prints
  // the broker's log.
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");

  // The broker's FAD level 4 makes it a version 6.1 broker: its commands run in
  // the profile of the "=6.1" installation, which puts the stand-in's programs
  // on the search path.
  const std::string install = installation.root() + "/opt/vxsi61";
  using zbn::testing::DiscoveryRoot;
  // The key is the word home joined directly to the installation path, and the value is its
  // version. With a root of /tmp/x the line reads home/tmp/x/opt/vxsi61=6.1.0.2.
  DiscoveryRoot::writeFile(installation.root() + "/var/vxsi/install.properties", "home" + install + "=6.1.0.2\n");
  DiscoveryRoot::writeFile(install + "/bin/vxsiprofile",
                           std::string("PATH='") + BROKER_BIN_DIR + "':\"$PATH\"; export PATH\n");

  // The capture has to exist before discoverBrokers runs, because the loop below looks through the
  // messages logged during that call.
  zbn::testing::MessageCapture capture;
  zbn::ZBN_SelfDiscovery discovery;
  EXPECT_EQ(discovery.discoverBrokers(), 1);
  // The second argument goes with the kind of registry: it is 1 for version-6 brokers such as BRK1
  // here and NEW1 in the next test, and 2 for OLD1 and PS1.
  zbn::BrokerDiscoveredData* broker = discovery.getBroker("BRK1", 1);
  ASSERT_NE(broker, nullptr);
  // vxsibrk create writes every value the discovery reads: none is missing.
  for (const zbn::testing::LoggedMessage& message : capture.messages())
    EXPECT_NE(message.id, "ZBNA066W") << message.text;
  EXPECT_EQ(broker->running, 1);
  EXPECT_NE(broker->adminAgentPID, 0);
  EXPECT_STREQ(broker->jobName, "qfnbroker");
  EXPECT_STREQ(broker->asid, "n/a");
  // The real start time cannot be known in advance, so the check only rules out the text of
  // sixteen zeros.
  EXPECT_STRNE(broker->startTime, "0000000000000000");
  EXPECT_STREQ(broker->qmgrName, "QM1");
  EXPECT_STREQ(broker->release, "6.1");
  EXPECT_EQ(broker->registryType, zbn::kVxsi6Registry);

  char name[] = "BRK1";
  // The second argument is 1 for a broker; the configuration manager and user name server in the
  // last test use 0. A result of 0 is success.
  EXPECT_EQ(discovery.VXSICommand(zbn::kRequestStop, 1, name, 0, nullptr), 0);
  // The profile path is read through the pointer fetched before the stop, so the test relies on
  // the record outliving the command.
  EXPECT_EQ(std::string(broker->profilePath), install + "/bin/vxsiprofile");
  // No discoverBrokers call comes in between: the stop command itself has to leave the record with
  // running 0 and process id 0.
  broker = discovery.getBroker("BRK1", 1);
  ASSERT_NE(broker, nullptr);
  EXPECT_EQ(broker->running, 0);
  EXPECT_EQ(broker->adminAgentPID, 0);

  EXPECT_EQ(discovery.VXSICommand(zbn::kRequestStart, 1, name, 0, nullptr), 0);
  // After a start, unlike after the stop, discovery is run again before the running flag is
  // checked.
  EXPECT_EQ(discovery.discoverBrokers(), 1);
  EXPECT_EQ(discovery.getBroker("BRK1", 1)->running, 1);
  EXPECT_EQ(discovery.VXSICommand(zbn::kRequestStop, 1, name, 0, nullptr), 0);
  agent.uninstall();
}

// An installation written by vxsiinst: brokers of both layouts, the other
// components, a profile script, the package list and both toolkits.
TEST(ZbnDiscoveryE2E, InstallationProgramWritesWhatDiscoveryFinds) {
  RAS1_Configure("*:0");
  vx::test::Installation installation;
  const std::string root = installation.root();
  // Takes the arguments by value so that it can put the program path in front: {"toolkit", "6"}
  // runs vxsiinst toolkit 6. A nonzero exit is reported with the program's output, and the test
  // goes on.
  auto install = [](std::vector<std::string> args) {
    args.insert(args.begin(), std::string(BROKER_BIN_DIR) + "/vxsiinst");
    std::string output;
    int rc = broker::tools::runProgram(args, "", &output);
    EXPECT_EQ(rc, 0) << output;
  };
  install({"package", "vxsi.ev.core-5.1.0.2-1.x86_64"});
  install({"package", "vxsi61-6.1.0.2-1.x86_64"});
  install({"broker", "fvxi", "OLD1", "QM1"});
  install({"broker", "fvxps", "PS1", "QM2"});
  // This configuration manager, the user name server on the next line and CM6 below are the three
  // components counted at the end.
  install({"configmgr", "fvxi", "QMC"});
  install({"uns", "fvxi", "QMU"});
  // The profile is written for /opt/v6, the same directory that broker6 and configmgr6 are given
  // below. The script's path is later handed to the agent as its default profile.
  install({"profile", root + "/etc/v6.sh", root + "/opt/v6"});
  install({"broker6", root + "/opt/v6", "NEW1", "QM6"});
  install({"configmgr6", root + "/opt/v6", "CM6", "QM6"});
  install({"release", "6.1", root + "/opt/vxsi61"});
  install({"toolkit", "6"});
  install({"toolkit", "6.1", "6.1.0.2"});
  std::string listed;
  EXPECT_EQ(broker::tools::runProgram({root + "/bin/rpm", "-qa"}, "", &listed), 0);
  // The whole text is compared, so the list must hold both packages in the order they were
  // installed, each ended by a newline.
  EXPECT_EQ(listed, "vxsi.ev.core-5.1.0.2-1.x86_64\nvxsi61-6.1.0.2-1.x86_64\n");
  // No package x was installed, so this query has to end with a nonzero code.
  EXPECT_NE(broker::tools::runProgram({root + "/bin/rpm", "-q", "x"}, "", &listed), 0);

  zbn::testing::AgentDouble agent;
  agent.install();
  agent.setParmsDocument("<ZBNAgent agentId=\"BK01\" defaultVxsiProfilePath=\"" + root + "/etc/v6.sh\"/>");
  zbn::ZBN_SelfDiscovery discovery;
  // The result is 1 although OLD1, PS1 and NEW1 are all installed, so it is not a count of
  // brokers.
  EXPECT_EQ(discovery.discoverBrokers(), 1);
  EXPECT_STREQ(discovery.getVXSIVersion(), "5.1.0.2");
  EXPECT_STREQ(discovery.getRK6Version(), "6.1");
  EXPECT_EQ(discovery.isBrokerInstalled(), 1);
  EXPECT_EQ(discovery.isConfigMgrInstalled(), 1);
  EXPECT_EQ(discovery.isUserNameSvrInstalled(), 1);
  EXPECT_EQ(discovery.isRKv6CtrlCenterInstalled(), 1);
  EXPECT_EQ(discovery.isRKv61CtrlCenterInstalled(), 1);
  EXPECT_STREQ(discovery.getRKToolkitVersion(), "6.1.0.2");
  zbn::BrokerDiscoveredData* old = discovery.getBroker("OLD1", 2);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->registryType, zbn::kFvxiRegistry);
  EXPECT_STREQ(old->qmgrName, "QM1");
  // The test only installs this broker and never starts it, so its record must exist with running
  // 0.
  EXPECT_EQ(old->running, 0);
  ASSERT_NE(discovery.getBroker("PS1", 2), nullptr);
  zbn::BrokerDiscoveredData* v6 = discovery.getBroker("NEW1", 1);
  ASSERT_NE(v6, nullptr);
  // NEW1's profile has to be the defaultVxsiProfilePath from the agent's parameters.
  EXPECT_EQ(std::string(v6->profilePath), root + "/etc/v6.sh");
  EXPECT_EQ(v6->httpListenerPort, 7080);
  // The components form a linked list ended by a null next pointer; brokers are looked up
  // separately through getBroker.
  int components = 0;
  for (zbn::OtherComponentDiscoveredData* c = discovery.getDiscoveredComponents(); c != nullptr; c = c->next)
    ++components;
  EXPECT_EQ(components, 3);
  agent.uninstall();
}

// Configuration managers and user name servers are processes: started through
// VXSICommand, discovery finds them running under their own process names.
TEST(ZbnDiscoveryE2E, ComponentsRunAsProcessesThatDiscoveryFinds) {
  RAS1_Configure("*:0");
  vx::test::Installation installation;
  const std::string root = installation.root();
  for (std::vector<std::string> args : {std::vector<std::string>{"configmgr", "fvxi", "QMC"},
                                        std::vector<std::string>{"uns", "fvxi", "QMU"}}) {
    args.insert(args.begin(), std::string(BROKER_BIN_DIR) + "/vxsiinst");
    std::string output;
    // The start commands below need both components installed, so a failed installation ends the
    // test.
    ASSERT_EQ(broker::tools::runProgram(args, "", &output), 0) << output;
  }
  // The component processes end with the test, also after a failure.
  struct KillOnExit {
    std::string registry;
    // Locals are destroyed in reverse order, so this runs before the destructor of installation,
    // declared earlier, and reads the process id files first.
    ~KillOnExit() {
      for (const char* name : {"ConfigMgr", "UserNameServer"}) {
        std::ifstream in(registry + "/" + name + "/AdminAgentPID");
        long pid = 0;
        // A missing or unreadable file makes the extraction fail and nothing is killed. The bound
        // matters because kill treats 0 as the caller's process group and -1 as every process it
        // may signal.
        if (in >> pid && pid > 1) kill(static_cast<pid_t>(pid), SIGKILL);
      }
    }
  } killOnExit{root + "/var/fvxi/registry"};
  zbn::testing::DiscoveryRoot::useStandInCommands(BROKER_BIN_DIR);
  zbn::testing::AgentDouble agent;
  agent.install();
  agent.setParmsDocument("<ZBNAgent agentId=\"BK01\"/>");
  zbn::ZBN_SelfDiscovery discovery;
  char configMgr[] = "ConfigMgr";
  char uns[] = "UserNameServer";
  ASSERT_EQ(discovery.VXSICommand(zbn::kRequestStart, 0, configMgr, 0, nullptr), 0);
  EXPECT_EQ(discovery.VXSICommand(zbn::kRequestStart, 0, uns, 0, nullptr), 0);
  // The result is not checked, because this test installs no broker; only the component list
  // matters here.
  discovery.discoverBrokers();
  struct Expected {
    const char* name;
    const char* job;
  };
  // Each component is looked up by its registry name but must report the job name of its own
  // process, for example qfnuns for UserNameServer.
  for (const Expected& e : {Expected{"ConfigMgr", "qfnconfigmgr"}, Expected{"UserNameServer", "qfnuns"}}) {
    SCOPED_TRACE(e.name);
    zbn::OtherComponentDiscoveredData* found = nullptr;
    for (zbn::OtherComponentDiscoveredData* c = discovery.getDiscoveredComponents(); c != nullptr; c = c->next)
      if (std::string(c->name) == e.name) found = c;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->running, 1);
    EXPECT_STREQ(found->jobName, e.job);
    EXPECT_STRNE(found->startTime, "0000000000000000");
  }
  EXPECT_EQ(discovery.VXSICommand(zbn::kRequestStop, 0, configMgr, 0, nullptr), 0);
  EXPECT_EQ(discovery.VXSICommand(zbn::kRequestStop, 0, uns, 0, nullptr), 0);
  // Discovery runs again after both stops, so the loop checks freshly discovered states.
  discovery.discoverBrokers();
  for (zbn::OtherComponentDiscoveredData* c = discovery.getDiscoveredComponents(); c != nullptr; c = c->next)
    EXPECT_EQ(c->running, 0) << c->name;
  unsetenv("VXSI_TEST_RECORD");
  agent.uninstall();
}

}  // namespace
