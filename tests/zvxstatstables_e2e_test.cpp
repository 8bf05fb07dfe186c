// End to end: the agent samples a stand-in queue manager with queues (local,
// alias, with messages) and channels (one running, one stopped) on a fast
// clock; the statistics tables are sampled through agfctl, and the
// framework's history collection of the long-term tables is run at once with
// "agfctl history" and read back by name.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"
#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx_agent_process.h"

namespace {

using namespace std::chrono_literals;
using agftest::columnOf;
using agftest::parseRows;
using agftest::Row;

constexpr char kQMgr[] = "QMSTAT";
const std::string kNoTime(16, '0');

constexpr char kObjects[] =
    "DEFINE QLOCAL(APP.IN) MAXDEPTH(5000) DESCR('orders in')\n"
    "DEFINE QLOCAL(APP.OUT)\n"
    "DEFINE QLOCAL(HUB) USAGE(XMITQ)\n"
    "DEFINE QALIAS(APP.ALIAS) TARGET(APP.IN)\n"
    "DEFINE CHANNEL(TO.HUB) CHLTYPE(SDR) TRPTYPE(TCP) CONNAME('hub(1414)') XMITQ(HUB)\n"
    "DEFINE CHANNEL(FROM.HUB) CHLTYPE(RCVR)\n"
    "START CHANNEL(TO.HUB)\n";

// The agent with AGGRHIST and HISTORY as the test says, and the framework's
// history collection of QMQ_LH and QMCH_LH, whose timed samples never come
// within a test: "agfctl history" takes them.
class StatisticsTables : public testing::Test {
 protected:
  void start(int aggrHist, const char* history) {
    installation_.createAndStart(kQMgr);
    ASSERT_EQ(installation_.run("strvxcsv", {kQMgr}).exitCode, 0);
    const vx::test::RunResult defined = installation_.run("runvxsc", {kQMgr}, kObjects);
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    std::string messages;
    for (int i = 0; i < 1234; ++i) messages += "m\n";
    ASSERT_EQ(installation_.run("vxsput", {"APP.IN", kQMgr}, messages).exitCode, 0);

    dir_ = installation_.root() + "/agent";
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    setenv("AGF_HISTORY", "QMQ_LH:2147483647,QMCH_LH:2147483647", 1);
    setenv("QNAGF_HIST_DIR", (dir_ + "/history").c_str(), 1);
    setenv("AGF_TRACE", "zvx_qmqueues_agent:detail,zvx_qmchans_agent:detail", 1);
    const std::string commandFile = dir_ + "/agent.cfg";
    std::ofstream(commandFile) << "SET MANAGER NAME(" << kQMgr << ") AGGRHIST(" << aggrHist
                               << ")\nPERFORM STARTMON SAMPINT(150) HISTORY(" << history << ")\n";
    agent_ = std::make_unique<zvxtest::Agent>(std::vector<std::string>{ZVXLOCAL, commandFile}, dir_);
  }
  void TearDown() override {
    for (const char* name : {"AGF_HISTORY", "QNAGF_HIST_DIR", "AGF_TRACE"}) unsetenv(name);
  }

  agftest::Outcome agfctl(std::vector<std::string> args) {
    args.insert(args.begin(), AGFCTL);
    return agftest::Process(args, agent_->socket()).finish(3000);
  }
  std::vector<Row> sample(const std::string& table, const std::vector<std::string>& options = {}) {
    return agftest::sampleRows(AGFCTL, agent_->socket(), table, options);
  }
  // The rows the framework's history collection wrote, or -1.
  int collect(const std::string& table) {
    const agftest::Outcome outcome = agfctl({"--json", "history", table});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string key = "\"rows\":";
    const size_t at = outcome.out.find(key);
    return at == std::string::npos ? -1 : std::atoi(outcome.out.c_str() + at + key.size());
  }
  // Polls (bounded) until APP.IN's short-term history keeps at least this many intervals.
  std::vector<Row> waitForIntervals(size_t intervals) {
    const auto deadline = agf::deadlineAfterSeconds(6000);
    std::vector<Row> rows;
    while (std::chrono::steady_clock::now() < deadline && !agent_->exited()) {
      // Until the agent serves its socket, agfctl fails.
      const agftest::Outcome outcome = agfctl({"--json", "sample", "QMQ_SH", "--where", "QNAME=APP.IN"});
      rows = outcome.status == 0 ? parseRows(outcome.out) : std::vector<Row>{};
      if (rows.size() > intervals) return rows;
      // A tenth of a real second between two agfctl runs: back to back they
      // take the cores the agent needs for its cycles.
      agf::pollPause(10s);
    }
    ADD_FAILURE() << "APP.IN kept fewer than " << intervals << " intervals; agent: " << agent_->output();
    return rows;
  }

  vx::test::Installation installation_;  // first: it sets the clock scale and the root
  std::string dir_;
  std::unique_ptr<zvxtest::Agent> agent_;
};

std::map<std::string, int> countBy(const std::vector<Row>& rows, const std::string& column) {
  std::map<std::string, int> counts;
  for (const Row& row : rows) ++counts[row.at(column)];
  return counts;
}

TEST_F(StatisticsTables, LatestIntervalPerQueueAndChannelInstance) {
  start(15, "YES");
  waitForIntervals(1);

  const std::vector<Row> queues = sample("QMQUEUES");
  for (const auto& [name, rows] : countBy(queues, "qname")) EXPECT_EQ(rows, 1) << name;
  std::map<std::string, Row> byName;
  for (const Row& row : queues) byName[row.at("qname")] = row;
  for (const char* name : {"APP.IN", "APP.OUT", "HUB", "APP.ALIAS"}) ASSERT_EQ(byName.count(name), 1u) << name;
  const Row& in = byName.at("APP.IN");
  EXPECT_EQ(in.at("qcurdep"), "1234");
  EXPECT_EQ(in.at("qmaxdep"), "5000");
  EXPECT_EQ(in.at("qpctfull"), "246");
  EXPECT_EQ(in.at("qtype"), "1");
  EXPECT_EQ(in.at("uqdesc"), "orders in");
  EXPECT_EQ(in.at("qsgdisp"), "-2") << "off the mainframe";
  EXPECT_EQ(in.at("pageset_id"), "");
  const Row& alias = byName.at("APP.ALIAS");
  EXPECT_EQ(alias.at("qtype"), "3");
  EXPECT_EQ(alias.at("qcurdep"), "1234") << "the base queue's figures";

  const std::vector<Row> channels = sample("QMCHANS");
  std::set<std::string> instances;
  for (const Row& row : channels) {
    EXPECT_TRUE(instances.insert(row.at("chname") + "/" + row.at("chconnam") + "/" + row.at("mcajobnm")).second)
        << row.at("chname");
  }
  std::map<std::string, Row> channelByName;
  for (const Row& row : channels) channelByName[row.at("chname")] = row;
  ASSERT_EQ(channelByName.count("TO.HUB"), 1u);
  ASSERT_EQ(channelByName.count("FROM.HUB"), 1u);
  EXPECT_NE(channelByName.at("TO.HUB").at("chstatus"), "101") << "running";
  EXPECT_EQ(channelByName.at("TO.HUB").at("chxmitqn"), "HUB");
  EXPECT_EQ(channelByName.at("FROM.HUB").at("chstatus"), "101");
  EXPECT_EQ(channelByName.at("FROM.HUB").at("chindoubt"), "255");
  EXPECT_EQ(channelByName.at("FROM.HUB").at("chsdat_tim"), kNoTime);

  // First and last rows of the walk (sample type 3), compared on the name
  // column: two samples may see different intervals.
  const std::vector<std::string> names = columnOf(queues, "qname");
  ASSERT_GT(names.size(), 3u);
  auto limited = [&](const std::string& table, const std::string& parameter, const std::string& column) {
    return columnOf(sample(table, {"--sample-type", "3", "--where", "PARMA=" + parameter}), column);
  };
  EXPECT_EQ(limited("QMQUEUES", "FIRST;ROWS;2", "qname"), std::vector<std::string>(names.begin(), names.begin() + 2));
  EXPECT_EQ(limited("QMQUEUES", "LAST;ROWS;3", "qname"), std::vector<std::string>(names.end() - 3, names.end()));
  EXPECT_EQ(limited("QMCHANS", "LAST;ROWS;1", "chname"),
            std::vector<std::string>{columnOf(channels, "chname").back()});

  // Sample type 3 without counts: the framework allocates the list's rows at once.
  EXPECT_EQ(sample("QMQUEUES", {"--sample-type", "3"}).size(), queues.size());
  EXPECT_TRUE(agent_->waitFor("Set allocation default: ")) << agent_->output();
}

TEST_F(StatisticsTables, ShortTermHistoryOfOneQueueAndEveryChannel) {
  start(15, "YES");
  const std::vector<Row> rows = waitForIntervals(4);
  ASSERT_GE(rows.size(), 5u);
  ASSERT_LE(rows.size(), 16u) << "the summary and at most AGGRHIST intervals";
  EXPECT_EQ(rows[0].at("sdate_time"), kNoTime) << "the summary first";
  long sum = 0;
  for (size_t i = 1; i < rows.size(); ++i) {
    if (i > 1) {
      EXPECT_GT(rows[i - 1].at("sdate_time"), rows[i].at("sdate_time")) << "newest first, row " << i;
    }
    EXPECT_NE(rows[i].at("sdate_time"), kNoTime);
    EXPECT_EQ(rows[i].at("qpctfull"), "246");
    sum += std::stol(rows[i].at("int_time"));
  }
  EXPECT_EQ(std::stol(rows[0].at("int_time")), sum) << "the summary spans the listed intervals";
  for (const Row& row : rows) EXPECT_EQ(row.at("qname"), "APP.IN");

  EXPECT_TRUE(sample("QMQ_SH").empty()) << "no queue named";
  EXPECT_TRUE(sample("QMQ_SH", {"--where", "QNAME=APP.IN", "--where", "QNAME=APP.IN"}).empty()) << "named twice";
  for (int again = 0; again < 2; ++again) {
    const std::vector<Row> alias = sample("QMQ_SH", {"--where", "QNAME=APP.ALIAS"});
    ASSERT_GE(alias.size(), 2u) << "sample " << again;
    for (const Row& row : alias) {
      EXPECT_EQ(row.at("qname"), "APP.ALIAS") << "sample " << again;
      EXPECT_EQ(row.at("qmaxdep"), "5000") << "the base queue's figures";
    }
  }

  // Every channel instance that kept intervals: the running sender; the
  // receiver never ran and keeps none.
  std::set<std::string> instances;
  for (const Row& row : sample("QMCHANS")) instances.insert(row.at("chname"));
  std::set<std::string> histories;
  for (const Row& row : sample("QMCH_SH")) histories.insert(row.at("chname"));
  EXPECT_EQ(histories, std::set<std::string>{"TO.HUB"}) << "without CHNAME every channel instance with intervals";
  EXPECT_EQ(instances.count("FROM.HUB"), 1u);
}

TEST_F(StatisticsTables, LongTermHistoryCollectedOnceAndReadBackByName) {
  start(15, "YES");
  waitForIntervals(2);
  ASSERT_GT(collect("QMQ_LH"), 0) << agent_->output();
  ASSERT_GT(collect("QMCH_LH"), 0) << agent_->output();

  // Three SDATE_TIME terms: the range is cleared, so it runs from sixteen "0"
  // to the time the request was opened; OR-ed, the framework keeps every row.
  const std::vector<std::string> anyTime = {"--where", "QNAME=APP.IN", "--where", "SDATE_TIME>=1000000000000000",
                                            "--or",    "--where",      "SDATE_TIME<=2000000000000000",
                                            "--or",    "--where",      "SDATE_TIME=1"};
  const std::vector<Row> stored = sample("QMQ_LH", anyTime);
  ASSERT_EQ(stored.size(), 1u) << "one collection so far";
  EXPECT_EQ(stored[0].at("qname"), "APP.IN");
  EXPECT_EQ(stored[0].at("qpctfull"), "246");
  EXPECT_NE(stored[0].at("sdate_time"), kNoTime);
  EXPECT_GT(std::stol(stored[0].at("int_time")), 0);
  EXPECT_FALSE(stored[0].at("int_timec").empty());
  std::vector<std::string> aliasOptions = anyTime;
  aliasOptions[1] = "QNAME=APP.ALIAS";
  const std::vector<Row> alias = sample("QMQ_LH", aliasOptions);
  ASSERT_EQ(alias.size(), 1u) << "the base queue's stored rows";
  EXPECT_EQ(alias[0].at("qname"), "APP.ALIAS");
  EXPECT_EQ(alias[0].at("sdate_time"), stored[0].at("sdate_time"));

  const std::vector<Row> channel = sample("QMCH_LH", {"--where", "CHNAME=TO.HUB"});
  ASSERT_EQ(channel.size(), 1u);
  EXPECT_EQ(channel[0].at("chname"), "TO.HUB");

  EXPECT_TRUE(sample("QMQ_LH").empty());
  EXPECT_TRUE(sample("QMCH_LH").empty());
  EXPECT_TRUE(agent_->waitFor("ZVXMI161E Component zvx_qmq_lh_agent is missing required table index values"))
      << agent_->output();
  EXPECT_TRUE(agent_->waitFor("ZVXMI161E Component zvx_qmch_lh_agent is missing required table index values"));

  // Without its queue manager the agent samples nothing more: one collection
  // takes what came since, the next one finds no new interval.
  ASSERT_EQ(installation_.run("endvxm", {"-i", kQMgr}).exitCode, 0);
  ASSERT_TRUE(agent_->waitFor("ZVXMI113E")) << agent_->output();
  collect("QMQ_LH");
  collect("QMCH_LH");
  EXPECT_EQ(collect("QMQ_LH"), 0);
  EXPECT_EQ(collect("QMCH_LH"), 0);
}

TEST_F(StatisticsTables, TwoKeptIntervalsAndNoHistoryCollection) {
  start(2, "NO");
  const std::vector<Row> rows = waitForIntervals(2);
  EXPECT_EQ(rows.size(), 3u) << "the summary and AGGRHIST intervals";
  EXPECT_EQ(collect("QMQ_LH"), 0) << "with HISTORY NO every interval counts as taken";
  EXPECT_EQ(collect("QMCH_LH"), 0);
}

}  // namespace
