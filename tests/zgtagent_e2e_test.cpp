// End to end: the configuration agent zgtagent under the framework stand-in,
// in a private installation root on a fast clock, driven through agfctl: its
// registration, tables, discovery, properties, shutdown command and SIGABRT.
#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

using agftest::Outcome;
using agftest::Process;
using agftest::Row;

// The settings a test below gives values that read leniently.
constexpr const char* kLenientSettings[][2] = {
    {"ZDW_RECOVERY", "no"},
    {"ZDW_AGENT_COMPONENT_TRACE", "no"},
    {"ZGT_AGENT_VXSERIES_TRACE", "no"},
    {"ZDW_INTERNAL_TRACE", "verbose"},
    {"ZDW_INTERNAL_TRACE_SIZE", "abc"},
    {"ZDW_MAX_TM_THREADS", "abc"},
    {"ZGT_VX_MAXROWS", "abc"},
    {"ZGT_VX_MAXAUTHCACHE", "none"},
};
constexpr const char* kVariables[] = {"ZGT_NODENAME", "ZQR_FAMILIES", "ZGT_VX_LOG_NAME", "AGF_TRACE"};

// The pid of this process's child running zgtagent, or 0.
pid_t agentChild() {
  DIR* proc = opendir("/proc");
  pid_t found = 0;
  while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line) || line.find("(zgtagent)") == std::string::npos) continue;
    const size_t close = line.rfind(')');
    int parent = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid() && state != 'Z')
      found = pid;
  }
  if (proc != nullptr) closedir(proc);
  return found;
}

class ZgtAgentEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& setting : kLenientSettings) unsetenv(setting[0]);
    // The installation sets a fast clock for its programs; this process waits
    // for the agent in real time (the agent gets its fast clock from agftest).
    unsetenv("AGF_TIME_SCALE");
    // The audit file goes to the private root, never to the working directory.
    setenv("ZGT_VX_LOG_NAME", (installation_.root() + "/RZGTVXLG").c_str(), 1);
    setenv("ZGT_NODENAME", "zgt-e2e-node", 1);
  }
  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
    for (const auto& setting : kLenientSettings) unsetenv(setting[0]);
  }
  void start() {
    std::string why;
    ASSERT_TRUE(agent_.start(ZGTAGENT, why)) << why;
  }
  Outcome agfctl(std::vector<std::string> args) { return agent_.agfctl(AGFCTL, std::move(args)); }
  Outcome stop() {
    const Outcome shutdown = agfctl({"shutdown"});
    EXPECT_EQ(shutdown.status, 0) << shutdown.err;
    return agent_.process().finish(3000);
  }
  std::vector<Row> sample(const std::string& table, const std::vector<std::string>& options = {}) {
    return agftest::sampleRows(AGFCTL, agent_.socket(), table, options);
  }

  vx::test::Installation installation_;
  agftest::AgentUnderTest agent_;
};

TEST_F(ZgtAgentEndToEnd, RegistersLogsItsStartAndListsItsTables) {
  start();
  const Outcome info = agfctl({"--json", "info"});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("\"product\":\"GT\",\"version\":\"06.01.01\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"affinities\":[\"0000000000000000000000000000000000000008000\","
                          "\"AFF_FEAT_AGENT_MGMT\",\"AFF_VX_AGENT\"]"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("\"hostname\":\"zgt-e2e-node\""), std::string::npos) << info.out;
  const Outcome list = agfctl({"list"});
  ASSERT_EQ(list.status, 0) << list.err;
  for (const char* table : {"RNODESTS", "ZGTCONN", "ZGTPRCA", "ZGTSRCA", "ZGTGRCAC", "ZGTURCAC", "ZGTACT"})
    EXPECT_NE(list.out.find(table), std::string::npos) << table << "\n" << list.out;
  EXPECT_EQ(list.out.find("ZDWUENV"), std::string::npos) << list.out;
  const Outcome agent = stop();
  EXPECT_NE(agent.err.find("ZGTRCA002I Pellam VXSeries Configuration Agent Starting up."), std::string::npos)
      << agent.err;
  EXPECT_EQ(agent.status, 0) << agent.err;
}

// Switches, words and numbers of the agent's settings are read as they are
// defined ("no" is not "NO", "abc" reads as 0): none of them keeps the agent
// from starting and answering.
TEST_F(ZgtAgentEndToEnd, StartsWhateverItsSettingsHold) {
  for (const auto& setting : kLenientSettings) setenv(setting[0], setting[1], 1);
  start();
  const auto properties = sample("ZGTPRCA", {"--where", "REQTYPE=1"});
  ASSERT_EQ(properties.size(), 1u);
  EXPECT_EQ(properties[0].at("rc"), "0");
  const Outcome agent = stop();
  EXPECT_EQ(agent.status, 0) << agent.err;
  EXPECT_EQ(agent.err.find("refused"), std::string::npos) << agent.err;
}

TEST_F(ZgtAgentEndToEnd, DiscoveryInInstallationOrderAndPropertiesOfTheAgent) {
  for (const char* name : {"QMC", "QMA", "QMB"}) ASSERT_EQ(installation_.run("crtvxm", {name}).exitCode, 0);
  start();
  const auto discovered = sample("ZGTCONN");
  EXPECT_EQ(agftest::columnOf(discovered, "mgsys"), (std::vector<std::string>{"QMC", "QMA", "QMB"}));
  for (const Row& row : discovered) EXPECT_EQ(row.at("cappl"), "GT");
  const auto unknown = sample("ZGTCONN", {"--where", "MGSYS=QM1"});
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(unknown[0].at("rc"), "4");

  const auto properties = sample("ZGTPRCA", {"--where", "REQTYPE=1"});
  ASSERT_EQ(properties.size(), 1u);
  EXPECT_EQ(properties[0].at("rc"), "0");
  const std::string& text = properties[0].at("attrblob");
  EXPECT_NE(text.find("<28;0;1;06.01.01;>"), std::string::npos) << text;
  EXPECT_NE(text.find("<27;0;1;13;>"), std::string::npos) << text;
  EXPECT_TRUE(sample("ZGTPRCA", {"--where", "REQTYPE=2"}).empty());
  // Reads take a term that is no equality as its value, as they take any:
  // REQTYPE>=1 asks for type 1, REQTYPE>0 for type 0 (no set, no row);
  // MGSYS!=QM1 checks QM1, whose row the term then hides, and CAPPL!=ZZ
  // discovers, the rows holding GT.
  const auto atLeast = sample("ZGTPRCA", {"--where", "REQTYPE>=1"});
  ASSERT_EQ(atLeast.size(), 1u);
  EXPECT_EQ(atLeast[0].at("rc"), "0");
  EXPECT_NE(atLeast[0].at("attrblob").find("<28;0;1;06.01.01;>"), std::string::npos) << atLeast[0].at("attrblob");
  EXPECT_TRUE(sample("ZGTPRCA", {"--where", "REQTYPE>0"}).empty());
  EXPECT_TRUE(sample("ZGTCONN", {"--where", "MGSYS!=QM1"}).empty());
  EXPECT_EQ(agftest::columnOf(sample("ZGTCONN", {"--where", "CAPPL!=ZZ"}), "mgsys"),
            (std::vector<std::string>{"QMC", "QMA", "QMB"}));
  stop();
}

TEST_F(ZgtAgentEndToEnd, ShutdownCommandTakesTheNodeStatusOffline) {
  start();
  ASSERT_EQ(agfctl({"list", "RNODESTS"}).status, 0);  // the layout probe comes first
  Process watch({AGFCTL, "--json", "watch", "RNODESTS", "--count", "1"}, agent_.socket());
  // The offline row goes to the heartbeat request built last: once the watch
  // has opened its request, a SHUTDOWN reaches it and ends the watch.
  // The watch's process opens its request in its own time (real time, bounded generously).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (watch.running() && std::chrono::steady_clock::now() < deadline) {
    const Outcome shutdown = agfctl({"action", "SHUTDOWN"});
    ASSERT_EQ(shutdown.status, 0) << shutdown.err;
    EXPECT_NE(shutdown.out.find("rc:      0"), std::string::npos) << shutdown.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const Outcome watched = watch.finish(3000);
  ASSERT_EQ(watched.status, 0) << watched.err;
  const auto rows = agftest::parseRows(watched.out);
  ASSERT_EQ(rows.size(), 1u) << watched.out;
  EXPECT_EQ(rows[0].at("o4online"), "N");
  const Outcome other = agfctl({"action", "shutdown"});
  EXPECT_NE(other.out.find("rc:      0"), std::string::npos) << "any other command is taken and ignored";
  const Outcome agent = stop();
  EXPECT_NE(agent.err.find("ZGTAgent is shutting down"), std::string::npos) << agent.err;
}

TEST_F(ZgtAgentEndToEnd, AbortSignalEndsTheAgentWithStatusZero) {
  start();
  ASSERT_EQ(agfctl({"list", "ZGTCONN"}).status, 0);
  const pid_t pid = agentChild();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGPIPE), 0);
  ASSERT_EQ(agfctl({"list", "ZGTCONN"}).status, 0) << "SIGPIPE: the agent goes on";
  ASSERT_EQ(kill(pid, SIGABRT), 0);
  const Outcome agent = agent_.process().finish(3000);
  EXPECT_EQ(agent.status, 0) << agent.err;
  EXPECT_NE(agent.err.find("Signal captured: SIGPIPE"), std::string::npos) << agent.err;
  EXPECT_NE(agent.err.find("Signal captured: 6"), std::string::npos) << agent.err;
  EXPECT_NE(agent.err.find("Signal SIGABRT cause agent quiescence. "), std::string::npos) << agent.err;
}

}  // namespace
