// The administration commands on a running broker of the stand-in: trace and
// flow-statistics changes reach the running broker's deployment, a change of
// its registry values waits until it is stopped, and "vxsistop -q" ends its
// queue manager after it.
#include <gtest/gtest.h>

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
  EXPECT_FALSE(broker::brokerRunning(f.lockFile));
  EXPECT_EQ(readFile(installation.Installation::files("QM1").statusFile), "Ended normally\n");
  run("vxsichangebroker", {"BRK1", "-s", "30"}, 0);
  EXPECT_EQ(readFile(f.values + "/StatisticsMajorInterval"), "30\n");
}

}  // namespace
