// End to end at scale: a stand-in queue manager holding 20,000 queues and
// 5,000 channels, defined in bulk with the script processor, monitored by
// zvxlocal with its default settings; the first sample must be complete, and
// a table sample asked while the first cycle runs must be answered during it.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agf_test_process.h"
#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/tools/control.h"

namespace {

using namespace std::chrono_literals;

constexpr char kQMgr[] = "QMSCALE";
constexpr int kQueues = 20000;
constexpr int kChannels = 5000;
constexpr char kScale[] = "0.5";

std::string queueName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "SCALE.Q.%05d", i);
  return name;
}

std::string channelName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "SCALE.C.%04d", i);
  return name;
}

// One script: the queues, then the channels (receivers, which need no partner).
std::string definitions() {
  std::string script;
  script.reserve(static_cast<size_t>(kQueues + kChannels) * 48);
  for (int i = 0; i < kQueues; ++i) script += "DEFINE QLOCAL(" + queueName(i) + ")\n";
  for (int i = 0; i < kChannels; ++i) script += "DEFINE CHANNEL(" + channelName(i) + ") CHLTYPE(RCVR)\n";
  return script;
}

// The text value of one column in one JSON line of agfctl, or of an integer column.
std::string column(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  size_t at = line.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  if (line[at] == '"') {
    const size_t end = line.find('"', at + 1);
    return line.substr(at + 1, end - at - 1);
  }
  return line.substr(at, line.find_first_of(",}", at) - at);
}

std::vector<std::string> lines(const std::string& out) {
  std::vector<std::string> all;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    if (end > start) all.push_back(out.substr(start, end - start));
  return all;
}

class ScaleEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    // The queue manager's and the agent's own time-outs (a sample interval for
    // the first cycle) must outlast a cycle of 25,000 replies in a sanitizer
    // build on a loaded machine: their clocks run at half of real time, not a
    // hundredth.
    setenv("AGF_TIME_SCALE", kScale, 1);
    installation_.createAndStart(kQMgr);
    ASSERT_EQ(installation_.run("strvxcsv", {kQMgr}).exitCode, 0);
    const vx::test::RunResult defined = installation_.run("runvxsc", {kQMgr}, definitions());
    ASSERT_EQ(defined.exitCode, 0) << defined.output.substr(0, 2000);

    const std::string dir = installation_.root() + "/agent";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    socket_ = dir + "/agf.sock";
    const std::string commandFile = dir + "/agent.cfg";
    // The default sample interval, written out: the statement needs an option.
    std::ofstream(commandFile) << "SET MANAGER NAME(" << kQMgr << ")\nPERFORM STARTMON SAMPINT(300)\n";
    agent_ = std::make_unique<agftest::Process>(std::vector<std::string>{ZVXLOCAL, commandFile}, socket_, kScale);
  }

  // One agfctl run with a generous limit (clock seconds: 60 real seconds).
  agftest::Outcome agfctl(std::vector<std::string> args) {
    args.insert(args.begin(), AGFCTL);
    return agftest::Process(args, socket_).finish(6000);
  }

  std::vector<std::string> sample(const std::string& table, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {"--json", "sample", table};
    args.insert(args.end(), options.begin(), options.end());
    const agftest::Outcome outcome = agfctl(args);
    EXPECT_EQ(outcome.status, 0) << table << ": " << outcome.err;
    return lines(outcome.out);
  }

  bool hasQueue(int i) { return !sample("QMQUEUE", {"--where", "QNAME=" + queueName(i)}).empty(); }
  bool hasChannel(int i) { return !sample("QMCHANNEL", {"--where", "CHNAME=" + channelName(i)}).empty(); }

  // Waits (real time, generously: the agent is a sanitizer build on a loaded
  // machine) until the agent answers on its socket.
  bool waitUntilServing() {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (!agent_->running()) return false;
      if (agfctl({"--json", "sample", "QMANAGER"}).status == 0) return true;
      agf::sleepFor(100ms);
    }
    return false;
  }

  vx::test::Installation installation_;  // first: it sets the clock scale and the root
  std::string socket_;
  std::unique_ptr<agftest::Process> agent_;
};

TEST_F(ScaleEndToEnd, FirstSampleIsCompleteAndSamplesAreAnsweredDuringTheCycle) {
  // The replies arrive in name order: the first queue in the model and the
  // last one not yet means the sample was answered in the middle of the cycle.
  ASSERT_TRUE(waitUntilServing()) << "the agent never served its socket";
  bool answeredDuringCycle = false;
  bool complete = false;
  // Waits while the cycle makes progress: the command server puts replies, the
  // agent gets them or works on them (a CPU second more), or the model gains
  // its last queue. A cycle that stalls for two minutes fails; one that never
  // ends is stopped by the test's own time limit.
  const vx::QMgrFiles files = installation_.files(kQMgr);
  vx::control::ServerCounters counters;
  long long agentTicks = 0;
  bool lastQueue = false;
  auto progressed = std::chrono::steady_clock::now();
  while (!complete && std::chrono::steady_clock::now() - progressed < 120s) {
    ASSERT_TRUE(agent_->running()) << agent_->finish(10).err;
    const bool first = hasQueue(0);
    const bool lastQueueNow = hasQueue(kQueues - 1);
    if (first && !lastQueueNow) answeredDuringCycle = true;
    // The channels are asked for after the queues.
    complete = lastQueueNow && hasChannel(kChannels - 1);
    const vx::control::ServerCounters countersNow = vx::control::serverCounters(files);
    const long long agentTicksNow = agent_->cpuTicks();
    if (countersNow.replies != counters.replies || countersNow.gets != counters.gets || lastQueueNow != lastQueue ||
        agentTicksNow >= agentTicks + sysconf(_SC_CLK_TCK)) {
      progressed = std::chrono::steady_clock::now();
      agentTicks = agentTicksNow;
    }
    counters = countersNow;
    lastQueue = lastQueueNow;
    // A quarter of a real second between two rounds: back to back, the agfctl
    // runs and the agent's filtering of 20,000 rows for each take the cores its
    // first cycle needs, which takes many seconds, so rounds still fall within it.
    if (!complete) agf::pollPause(500ms);
  }
  if (!complete) {
    const agftest::Outcome agent = agent_->finish(10);
    FAIL() << "the last queue or channel never reached the agent's model (replies put " << counters.replies
           << ", messages got " << counters.gets << ", last queue " << lastQueue << ", agent CPU ticks " << agentTicks
           << "); the agent's last output:\n"
           << agent.out.substr(agent.out.size() > 4000 ? agent.out.size() - 4000 : 0) << "\n"
           << agent.err.substr(agent.err.size() > 4000 ? agent.err.size() - 4000 : 0);
  }
  EXPECT_TRUE(answeredDuringCycle) << "no sample was answered while the first cycle ran";

  // Every defined queue and channel is in the tables.
  const std::vector<std::string> queues = sample("QMQUEUE");
  std::map<std::string, int> queueTypes;
  int scaleQueues = 0;
  for (const std::string& row : queues) {
    ++queueTypes[column(row, "qtype")];
    if (column(row, "qname").rfind("SCALE.Q.", 0) == 0) ++scaleQueues;
  }
  EXPECT_EQ(scaleQueues, kQueues);
  const std::vector<std::string> channels = sample("QMCHANNEL");
  int scaleChannels = 0;
  for (const std::string& row : channels)
    if (column(row, "chname").rfind("SCALE.C.", 0) == 0) ++scaleChannels;
  EXPECT_EQ(scaleChannels, kChannels);

  // The summary counts what the tables hold, once the cycle that filled them has ended.
  std::string summary;
  for (int attempt = 0; attempt < 600; ++attempt) {
    const std::vector<std::string> rows = sample("QMANAGER");
    if (rows.size() == 1 && column(rows[0], "q_total") == std::to_string(queues.size())) {
      summary = rows[0];
      break;
    }
    agf::sleepFor(1s);
  }
  ASSERT_FALSE(summary.empty()) << "the summary never counted " << queues.size() << " queues";
  EXPECT_EQ(column(summary, "q_local"), std::to_string(queueTypes["1"]));
  EXPECT_EQ(column(summary, "q_alias"), std::to_string(queueTypes["3"]));
  EXPECT_EQ(column(summary, "q_remote"), std::to_string(queueTypes["6"]));
  EXPECT_EQ(column(summary, "ch_total"), std::to_string(channels.size()));
  EXPECT_EQ(column(summary, "ch_recvina"), std::to_string(kChannels)) << "every receiver inactive";
}

}  // namespace
