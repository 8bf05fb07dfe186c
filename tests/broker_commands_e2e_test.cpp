// The administration commands on a running broker of the stand-in: trace and
// flow-statistics changes reach the running broker's deployment, a change of
// its registry values waits until it is stopped, and "vxsistop -q" ends its
// queue manager after it.
#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "broker/control.h"
#include "broker/testing/broker_test_fixture.h"

namespace {

using broker::test::BrokerInstallation;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(BrokerAdminE2E, ChangesReachARunningBrokerAndStopEndsItsQueueManager) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\nflow F0\nnode C\n  class=ComOrvComputeNode\nflow F1\n");
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  const broker::BrokerFiles f = installation.files("BRK1");

  auto run = [&](const std::string& program, const std::vector<std::string>& args, int expected) {
    vx::test::RunResult r = installation.runBroker(program, args);
    EXPECT_EQ(r.exitCode, expected) << program << ": " << r.output << installation.brokerLog("BRK1");
  };
  run("vxsichangetrace", {"BRK1", "-l", "debug"}, 0);
  EXPECT_EQ(readFile(f.values + "/traceLevel"), "debug\n");
  run("vxsichangetrace", {"BRK1", "-e", "EG1", "-f", "F0", "-u", "-l", "debug"}, 0);
  run("vxsichangeflowstats", {"BRK1", "-s", "-e", "EG1", "-j", "-c", "active", "-n", "basic"}, 0);
  const std::string deployment = readFile(f.deployment);
  EXPECT_NE(deployment.find("userTraceLevel=debug"), std::string::npos) << deployment;
  EXPECT_NE(deployment.find("StatsSnapNodeDataLevel=basic"), std::string::npos) << deployment;
  // The broker took the changed deployment and runs on.
  auto status = broker::sendControl(f.socket, "status");
  ASSERT_TRUE(status && status->ok);
  EXPECT_EQ(status->lines, std::vector<std::string>{"group EG1 ready"});
  run("vxsichangebroker", {"BRK1", "-s", "30"}, 1);

  vx::test::RunResult stopped = installation.runBroker("vxsistop", {"BRK1", "-q"});
  EXPECT_EQ(stopped.exitCode, 0) << stopped.output;
  EXPECT_NE(stopped.output.find("Queue manager 'QM1' ended."), std::string::npos) << stopped.output;
  EXPECT_FALSE(broker::brokerRunning(f));
  EXPECT_EQ(readFile(installation.Installation::files("QM1").statusFile), "Ended normally\n");
  run("vxsichangebroker", {"BRK1", "-s", "30"}, 0);
  EXPECT_EQ(readFile(f.values + "/StatisticsMajorInterval"), "30\n");
}

// A broker whose name begins with '-' (made before such names were refused) is
// started, changed, stopped and deleted: "--" ends the options of every command,
// and a name that is none of a command's options is taken as it is.
TEST(BrokerAdminE2E, ANameThatBeginsWithADashIsNoOption) {
  BrokerInstallation installation;
  installation.createAndStart("QM1");
  installation.createBroker("OLD", "QM1", "group EG1\nflow F0\nnode C\n  class=ComOrvComputeNode\n");
  // As an earlier vxsibrk made it.
  const broker::BrokerFiles made = installation.files("OLD");
  const broker::BrokerFiles f = installation.files("-old");
  ASSERT_EQ(rename(made.registryEntry.c_str(), f.registryEntry.c_str()), 0);
  ASSERT_EQ(rename(made.workDir.c_str(), f.workDir.c_str()), 0);
  struct Step {
    const char* program;
    std::vector<std::string> args;
    bool running;  // afterwards
  };
  const Step steps[] = {
      {"vxsistart", {"--", "-old"}, true},
      {"vxsichangetrace", {"-e", "EG1", "-l", "debug", "--", "-old"}, true},
      {"vxsistop", {"--", "-old"}, false},
      {"vxsistart", {"-old"}, true},
      {"vxsistop", {"-old"}, false},
      {"vxsibrk", {"delete", "--", "-old"}, false},
  };
  for (const Step& s : steps) {
    vx::test::RunResult r = installation.runBroker(s.program, s.args);
    EXPECT_EQ(r.exitCode, 0) << s.program << " " << s.args.front() << ": " << r.output
                             << installation.brokerLog("-old");
    EXPECT_EQ(broker::brokerRunning(f), s.running) << s.program;
  }
  EXPECT_EQ(readFile(f.values + "/QueueManagerName"), "") << "deleted";
}

}  // namespace
