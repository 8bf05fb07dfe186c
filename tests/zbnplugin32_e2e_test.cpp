// A broker with a 64-bit and a 32-bit execution group, each with the plug-in
// node of its build, writing into one segment; the 64-bit reader and zbndebug
// read both groups. The 32-bit group runs under the emulator qemu-i386.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "agf/child_wait.h"
#include "broker/paths.h"
#include "testing/broker_test_fixture.h"
#include "zbn/model/zbncbrkr.h"

namespace {

namespace fs = std::filesystem;
using namespace zbn;

int64_t count(ZBN_Broker& broker, const std::string& group, const std::string& node) {
  ZBN_String g(group.c_str()), f("F"), n(node.c_str());
  ZBN_Resource_ID gid(nullptr, &g), fid(nullptr, &f), nid(nullptr, &n);
  ZBN_Execution_Group* eg = broker.findExecutionGroup(&gid);
  auto* mf = eg != nullptr ? static_cast<ZBN_Message_Flow*>(eg->findMessageFlow(&fid)) : nullptr;
  auto* found = mf != nullptr ? static_cast<ZBN_Node*>(mf->findNode(&nid)) : nullptr;
  return found != nullptr ? found->getStatsRecord()->getMessageCount() : -1;
}

TEST(ZbnPlugin32E2E, GroupsOfBothBuildsWriteIntoOneSegment) {
  broker::test::BrokerInstallation installation;
  setenv("BROKER_EXEC32", "qemu-i386", 1);
  setenv("BROKER_MORVENEX32", BROKER_MORVENEX32, 1);
  std::string temp = installation.root() + "/zbntmp/";
  fs::create_directories(temp);
  fs::create_directories(installation.root() + "/opt/fvxi/lil");
  std::ofstream(installation.root() + "/opt/fvxi/lil/zbnpnode.cfg") << "ZBNTempDirectory " << temp << "\n";
  installation.createAndStart("QM1");
  installation.createBroker("BRK1", "QM1", "group EG64\nflow F0\nnode C\n  class=ComOrvComputeNode\n");
  installation.addPlugin("BRK1", ZBNPNODE64, 64);
  installation.addPlugin("BRK1", ZBNPNODE32, 32);
  // Generators that keep going: the last node to initialise resets every
  // count of the broker, so the counts are compared by what each record holds.
  // The compute node paces each flow (half a second a message on the clock,
  // 5 ms of real time): unpaced, the two groups took every cycle two cores
  // had, and zbndebug and the tests beside this one starved.
  auto flow = [](const std::string& node) {
    return "flow F\nnode GEN\n  class=ComOrvGeneratorNode\n  count=1000000000\n  data=same size\nnode " + node +
           "\n  class=ComPellamMonitorNode\n  type=input\n  eventMessage=\n  collectQueueTime=yes\n"
           "  subFlowName=\n  activateNode=yes\nnode C\n  class=ComOrvComputeNode\n  delay=500\n";
  };
  vx::test::RunResult deployed =
      installation.deploy("BRK1", "group EG64\n" + flow("MON64") + "group EG32\n  bits=32\n" + flow("MON32"));
  ASSERT_EQ(deployed.exitCode, 0) << deployed.output;
  ASSERT_EQ(installation.start("BRK1").exitCode, 0) << installation.brokerLog("BRK1");
  {
    std::string uuid = broker::readValue(installation.files("BRK1").values, "BrokerUUID").value_or("");
    ZBN_String u(uuid.c_str()), l("BRK1");
    ZBN_Resource_ID id(&u, &l);
    ZBN_Broker reader(&id);
    ASSERT_TRUE(reader.OK());
    bool done = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      reader.flush();
      reader.readStatsArea(0);
      done = count(reader, "EG64", "MON64") >= 50 && count(reader, "EG32", "MON32") >= 50;
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(done) << installation.brokerLog("BRK1");
    // Each group's record read whole by the 64-bit reader while the generators
    // run (the groups' records go when the broker stops): both builds saw
    // messages of one size.
    int32_t sizes[2] = {};
    int k = 0;
    for (const char* group : {"EG64", "EG32"}) {
      ZBN_String g(group), f("F"), n(k == 0 ? "MON64" : "MON32");
      ZBN_Resource_ID gid(nullptr, &g), fid(nullptr, &f), nid(nullptr, &n);
      ZBN_Execution_Group* eg = reader.findExecutionGroup(&gid);
      ASSERT_NE(eg, nullptr) << group;
      auto* mf = static_cast<ZBN_Message_Flow*>(eg->findMessageFlow(&fid));
      ASSERT_NE(mf, nullptr) << group;
      auto* node = static_cast<ZBN_Node*>(mf->findNode(&nid));
      ASSERT_NE(node, nullptr) << group;
      ZBN_STIR* stats = node->getStatsRecord();
      EXPECT_GT(stats->getMessageCount(), 0) << group;
      EXPECT_EQ(stats->getMinSize(), stats->getMaxSize()) << group;
      EXPECT_NE(stats->getfirstCollection(), 0u) << group;
      EXPECT_NE(eg->getProcessId(), 0) << group;
      sizes[k++] = stats->getMinSize();
    }
    EXPECT_EQ(sizes[0], sizes[1]);

    std::string trace = installation.root() + "/zbndebug.trace";
    pid_t child = fork();
    if (child == 0) {
      setenv("AGF_TRACE_FILE", trace.c_str(), 1);
      char program[] = ZBNDEBUG;
      char* argv[] = {program, nullptr};
      execv(program, argv);
      _exit(127);
    }
    int status = 0;
    EXPECT_TRUE(agf::reapBy(child, std::chrono::steady_clock::now() + std::chrono::seconds(120), status))
        << "zbndebug did not end within two minutes: killed";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(trace);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Broker     : BRK1"), std::string::npos) << text.str().substr(0, 2000);
    ASSERT_EQ(installation.stop("BRK1").exitCode, 0);
  }
  for (const auto& entry : fs::directory_iterator(temp)) EXPECT_NE(entry.path().extension(), ".zbncshme");
}

}  // namespace
