// One broker with a 64-bit and a 32-bit execution group, each with the test
// plug-in node of its build; the 32-bit group runs through BROKER_EXEC32.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "testing/broker_test_fixture.h"

namespace {

// Starts one broker whose two execution groups run the same flow text, one of them marked bits=32,
// and checks from its processes and its log that both ran it. The test polls the log until both
// groups' exceptions have appeared, stops the broker, then searches the log for the lines expected
// of each build. The counting for both steps is done by occurrences().
size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Polls (real time) until both groups' throwing nodes failed their second
// message, that is each generator's four messages passed the test node.
bool bothGroupsRanTheirMessages(broker::test::BrokerInstallation& installation) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string log = installation.brokerLog("BRK1");
    // With count=4 and every=2 the throw node fails messages 2 and 4, so a finished group has
    // logged its text twice. The offset in front of the text, 1064 or 540, tells the two groups
    // apart in the shared log.
    if (occurrences(log, "text@1064=every-second") >= 2 && occurrences(log, "text@540=every-second") >= 2) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

TEST(Broker32E2ETest, GroupsOfBothBuildsRunTheirPlugins) {
  broker::test::BrokerInstallation installation;
  // Set before the broker starts, because a process gets its environment from the one that
  // launches it.
  setenv("BROKER_EXEC32", "qemu-i386", 1);
  setenv("BROKER_MORVENEX32", BROKER_MORVENEX32, 1);
  installation.createAndStart("QM1");
  const std::string flow =
      "flow F\nnode GEN\n  class=ComOrvGeneratorNode\n  count=4\nnode TEST\n  class=ComOrvTestNode\n"
      "node C\n  class=ComOrvComputeNode\nnode X\n  class=ComOrvThrowNode\n  every=2\n  messageText=every-second\n";
  installation.createBroker("BRK1", "QM1", "group EG64\n" + flow + "group EG32\n  bits=32\n" + flow);
  installation.addPlugin("BRK1", BROKER_TEST_PLUGIN32, 32);
  vx::test::RunResult started = installation.start("BRK1");
  ASSERT_EQ(started.exitCode, 0) << started.output << installation.brokerLog("BRK1");
  long pid = std::stol(broker::readValue(installation.files("BRK1").values, "AdminAgentPID").value_or("0"));
  std::vector<std::string> names;
  for (long child : broker::test::childrenOf(pid)) names.push_back(broker::test::processName(child));
  // The order in which the children are listed does not matter, so the names are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Morvenex", "Morvenex32"}));
  EXPECT_TRUE(bothGroupsRanTheirMessages(installation)) << installation.brokerLog("BRK1");
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
  // Read afresh after the stop, so that lines logged during shutdown are searched too.
  std::string log = installation.brokerLog("BRK1");
  for (const char* expected : {
           "table=88 info=136 names@8 exception=1136",
           "table=48 info=96 names@4 exception=576",
           "exception propagate=64 record=1136 file@1040=builtin_nodes.cpp function@1056=ComOrvThrowNode::evaluate "
           "text@1064=every-second",
           "exception propagate=64 record=576 file@528=builtin_nodes.cpp function@536=ComOrvThrowNode::evaluate "
           "text@540=every-second",
           "brokerInfo longer rc=0 lengths=4,4,1,3 names=BRK1/terminated,EG32/terminated,F/terminated,QM1/terminated",
       })
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  EXPECT_EQ(occurrences(log, "node TEST seen 4 messages"), 2u) << log;
}

}  // namespace
