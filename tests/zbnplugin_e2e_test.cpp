// The plug-in node in a running broker stand-in: flows with monitoring nodes
// write the broker's tree, statistics and events into its segment; a reader
// as the broker agent builds it and zbndebug find them; the segment goes with
// the last process, and so do the lock files.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "agf/child_wait.h"
#include "broker/paths.h"
#include "testing/broker_test_fixture.h"
#include "vx/testing/vx_test_client.h"
#include "zbn/model/zbncbrkr.h"

namespace {

namespace fs = std::filesystem;
using broker::test::BrokerInstallation;
using vx::test::Client;
using namespace zbn;

// The plug-in's configuration file with a private temporary directory.
std::string configure(const BrokerInstallation& installation) {
  // The trailing slash is needed, because the lock directory's name is later appended to this path
  // as it stands.
  std::string temp = installation.root() + "/zbntmp/";
  fs::create_directories(temp);
  // An ofstream does not create directories, so the folder must exist before the configuration
  // file is opened.
  fs::create_directories(installation.root() + "/opt/fvxi/lil");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the broker is started.
  std::ofstream(installation.root() + "/opt/fvxi/lil/zbnpnode.cfg") << "ZBNTempDirectory " << temp << "\n";
  return temp;
}

// Without an eventMessage the property is still written, with nothing after the equals sign. Only
// MON2 passes a text, and the event count in the test depends on that.
std::string monitor(const std::string& name, const std::string& type, const std::string& eventMessage = "") {
  return "node " + name + "\n  class=ComPellamMonitorNode\n  type=" + type + "\n  eventMessage=" + eventMessage +
         "\n  collectQueueTime=yes\n  subFlowName=\n  activateNode=yes\n";
}

// Call this only after createBroker: the UUID comes from the values stored for the broker, and a
// missing one becomes an empty string.
std::unique_ptr<ZBN_Broker> reader(BrokerInstallation& installation, const std::string& name) {
  std::string uuid = broker::readValue(installation.files(name).values, "BrokerUUID").value_or("");
  ZBN_String u(uuid.c_str()), l(name.c_str());
  ZBN_Resource_ID id(&u, &l);
  return std::make_unique<ZBN_Broker>(&id);
}

// Looks up group, flow and node in turn by name alone, with the first part of each id null. The
// result is -1 when one of them is absent, which keeps a missing node apart from one that has
// counted 0 messages.
int64_t count(ZBN_Broker& broker, const std::string& group, const std::string& flow, const std::string& node) {
  ZBN_String g(group.c_str()), f(flow.c_str()), n(node.c_str());
  ZBN_Resource_ID gid(nullptr, &g), fid(nullptr, &f), nid(nullptr, &n);
  ZBN_Execution_Group* eg = broker.findExecutionGroup(&gid);
  auto* mf = eg != nullptr ? static_cast<ZBN_Message_Flow*>(eg->findMessageFlow(&fid)) : nullptr;
  auto* node1 = mf != nullptr ? static_cast<ZBN_Node*>(mf->findNode(&nid)) : nullptr;
  return node1 != nullptr ? node1->getStatsRecord()->getMessageCount() : -1;
}

// Waits (bounded, real time) until the reader counts the messages.
bool waitCount(ZBN_Broker& broker, const std::string& group, const std::string& flow, const std::string& node,
               int64_t expected) {
  // The steady clock keeps the limit at 120 seconds even if the system time is changed.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    // Each round flushes the reader and reads the statistics area again before counting, so the
    // comparison uses new data.
    broker.flush();
    broker.readStatsArea(0);
    broker.initStatistics();
    // The match is exact, so a count that passes the expected number fails. Callers therefore give
    // the final total, or 0 to wait until the node appears, since an absent node gives -1.
    if (count(broker, group, flow, node) == expected) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// This iterator throws if the directory is missing, so configure must have created it.
bool keyFilesIn(const std::string& directory) {
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() == ".zbncshme") return true;
  }
  return false;
}

// The lock files in the lock directory, by name.
std::string lockFilesIn(const std::string& directory) {
  std::string names;
  // With an error code the iterator does not throw on a directory that cannot be opened; the loop
  // is skipped and the result is empty.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (entry.path().extension() == ".zbnmutx") names += entry.path().filename().string() + " ";
  }
  return names;
}

std::string runZbndebug(const std::string& root) {
  std::string trace = root + "/zbndebug.trace";
  pid_t child = fork();
  if (child == 0) {
    // Set after the fork, so the trace file applies to zbndebug alone and the test's own
    // environment is unchanged.
    setenv("AGF_TRACE_FILE", trace.c_str(), 1);
    char program[] = ZBNDEBUG;
    char* argv[] = {program, nullptr};
    execv(program, argv);
    // Reached only if execv fails. _exit ends the child without running the exit handlers or
    // flushing the stream buffers copied from the test process.
    _exit(127);
  }
  int status = 0;
  EXPECT_TRUE(agf::reapBy(child, std::chrono::steady_clock::now() + std::chrono::seconds(120), status))
      << "zbndebug did not end within two minutes: killed";
  // The trace is read after the wait, when zbndebug has ended or has been killed.
  std::ifstream in(trace);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ZbnPluginE2E, MonitoringNodesCountEveryMessageAndTheSegmentGoesWithTheBroker) {
  BrokerInstallation installation;
  std::string temp = configure(installation);
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG1\nflow F0\nnode C\n  class=ComOrvComputeNode\n");
  installation.addPlugin("BRK1", ZBNPNODE64, 64);
  // A message through F1 passes two monitors, so 1000 messages give 1000 on MON_IN and 1000 on
  // MON_OUT. F2 has the single monitor MON2, of type other and with an event text.
  std::string flows =
      "group EG1\nflow F1\n  state=started\n  additionalInstances=1\n"
      "node IN\n  class=ComOrvVXInputNode\n  queueName=IN.Q\n  failureQueueName=FAIL.Q\n" +
      monitor("MON_IN", "input") + "node C1\n  class=ComOrvComputeNode\n" + monitor("MON_OUT", "output") +
      "node OUT\n  class=ComOrvVXOutputNode\n  queueName=OUT.Q\n"
      "group EG2\nflow F2\n  state=started\n"
      "node IN\n  class=ComOrvVXInputNode\n  queueName=IN2.Q\n  failureQueueName=FAIL.Q\n" +
      monitor("MON2", "other", "passed") + "node OUT\n  class=ComOrvVXOutputNode\n  queueName=OUT2.Q\n";
  vx::test::RunResult deployed = installation.deploy("BRK1", flows);
  ASSERT_EQ(deployed.exitCode, 0) << deployed.output;
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  {
    // The reader lives only in this block, so it is destroyed before the broker is stopped and the
    // key files are looked for.
    auto broker = reader(installation, "BRK1");
    ASSERT_TRUE(broker->OK());
    // Expecting 0 waits for MON_OUT to appear in the tree, as the count is -1 until then. No
    // message is put before that.
    ASSERT_TRUE(waitCount(*broker, "EG1", "F1", "MON_OUT", 0)) << installation.brokerLog("BRK1");
    ZBN_Ordered_Record_Set events;
    ASSERT_EQ(broker->getEvents(&events).getCode(), 0);
    // Events from before the messages are dropped here, so the later count covers only those read
    // by the second getEvents.
    events.clearAndDestroy();
    {
      Client client("QM1");
      client.put("IN.Q", 1000);
      client.put("IN2.Q", 10);
    }
    EXPECT_TRUE(waitCount(*broker, "EG1", "F1", "MON_IN", 1000)) << installation.brokerLog("BRK1");
    EXPECT_TRUE(waitCount(*broker, "EG1", "F1", "MON_OUT", 1000));
    EXPECT_TRUE(waitCount(*broker, "EG2", "F2", "MON2", 10));
    ZBN_STIR input(0), output(0), other(0);
    // The three records receive totals by monitor type: input from MON_IN, output from MON_OUT and
    // other from MON2.
    broker->getStatistics(&input, &output, &other);
    EXPECT_EQ(input.getMessageCount(), 1000);
    EXPECT_EQ(output.getMessageCount(), 1000);
    EXPECT_EQ(other.getMessageCount(), 10);
    EXPECT_NE(broker->lastResetTime(), 0u);
    ASSERT_EQ(broker->getEvents(&events).getCode(), 0);
    // Ten messages through MON2 give ten events; the 1000 messages through F1 add none, because
    // its monitors have no event text.
    EXPECT_EQ(events.entries(), 10u);
    // The check above does not end the test on failure, so this keeps at(0) away from an empty
    // set.
    if (events.entries() > 0) {
      auto* event = static_cast<ZBN_EVIR*>(events.at(0));
      EXPECT_TRUE(event->getEventMsg() == "passed");
      EXPECT_TRUE(event->getNode() == "MON2");
      EXPECT_TRUE(event->getExecGroup() == "EG2");
    }
    events.clearAndDestroy();
    // The dump is taken while the broker still runs, since the segment goes with the last process.
    std::string dump = runZbndebug(installation.root());
    for (const char* line : {"Broker     : BRK1", "Statistics area", "Events area", "Event templates", "Event data"}) {
      EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump.substr(0, 2000);
    }
  }
  ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
  EXPECT_FALSE(keyFilesIn(temp));
  // The lock files of the groups, the reader and zbndebug went with them.
  runZbndebug(installation.root());
  // The lock directory's name ends in the effective user id, for example zbnmutx.1000 for user
  // 1000. Comparing names with an empty string makes a failure show which files were left.
  EXPECT_EQ(lockFilesIn(temp + "zbnmutx." + std::to_string(geteuid())), "");
  // Checked again because zbndebug has since run with the broker stopped, and that run must not
  // leave a key file either.
  EXPECT_FALSE(keyFilesIn(temp));
}

}  // namespace
