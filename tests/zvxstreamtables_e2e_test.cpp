// End to end: the tables over events (QMEVENTC, QMEVENTH, QMEV_DET, QMEVENTP),
// accounting and statistics (QMQ_STAT, QMQ_ACCT, QMVXIMDET, QMVXICDET ...) and
// the error log (QMERRLOG). A stand-in queue manager under a private root
// raises events, writes accounting and statistics messages and error-log
// entries; zvxlocal reads them on a fast clock; agfctl samples and watches.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"
#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx_agent_process.h"

namespace {

using namespace std::chrono_literals;
using agftest::parseRows;
using agftest::Row;

const std::string kNoTime(16, '0');
constexpr char kPerf[] = "SYSTEM.ADMIN.PERFM.EVENT";
constexpr char kChannel[] = "SYSTEM.ADMIN.CHANNEL.EVENT";

std::string hex(const std::string& bytes) {
  std::string out;
  char pair[3];
  for (unsigned char c : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", c);
    out += pair;
  }
  return out;
}

// The stand-in queue manager, an agent on it and agfctl against the agent.
class StreamTables : public testing::Test {
 protected:
  void createManager(const char* name, const std::string& setup) {
    qmgr_ = name;
    installation_.createAndStart(name);
    ASSERT_EQ(installation_.run("strvxcsv", {name}).exitCode, 0);
    script(setup);
  }
  void script(const std::string& text) {
    const vx::test::RunResult r = installation_.run("runvxsc", {qmgr_}, text);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  void control(std::vector<std::string> args) {
    args.insert(args.begin(), {"-m", qmgr_});
    const vx::test::RunResult r = installation_.run("vxtestsw", args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  // Starts an agent with the SET MANAGER options in a directory of its own and
  // waits (real time, generous) until it serves its socket.
  void startAgent(const std::string& managerOptions) {
    agent_.reset();
    dir_ = installation_.root() + "/agent" + std::to_string(++agents_);
    ASSERT_EQ(mkdir(dir_.c_str(), 0700), 0);
    const std::string commandFile = dir_ + "/agent.cfg";
    std::ofstream(commandFile) << "SET MANAGER NAME(" << qmgr_ << ") " << managerOptions << "\n"
                               << "SET EVENTLOG DIR(" << dir_ << ")\n"
                               << "PERFORM STARTMON SAMPINT(60)\n";
    agent_ = std::make_unique<zvxtest::Agent>(std::vector<std::string>{ZVXLOCAL, commandFile}, dir_);
    ASSERT_TRUE(agent_->waitFor("ZVXMI125I")) << agent_->output();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (agfctl({"list", "QMERRLOG"}).status != 0) {
      ASSERT_FALSE(agent_->exited()) << agent_->output();
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << agent_->output();
      std::this_thread::sleep_for(100ms);
    }
  }
  agftest::Outcome agfctl(std::vector<std::string> args) {
    args.insert(args.begin(), AGFCTL);
    return agftest::Process(args, agent_->socket()).finish(3000);
  }
  std::unique_ptr<agftest::Process> watch(std::vector<std::string> args) {
    args.insert(args.begin(), {AGFCTL, "--json", "watch"});
    return std::make_unique<agftest::Process>(args, agent_->socket());
  }
  std::vector<Row> sample(const std::string& table, const std::vector<std::string>& options = {}) {
    return agftest::sampleRows(AGFCTL, agent_->socket(), table, options);
  }
  // Samples (bounded, real time) until the check holds; the last rows.
  template <class Check>
  std::vector<Row> sampleUntil(const std::string& table, const std::vector<std::string>& options, Check check) {
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    std::vector<Row> rows = sample(table, options);
    while (!check(rows) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(200ms);
      rows = sample(table, options);
    }
    return rows;
  }
  // Repeats the step (real time, bounded) until every watcher has ended.
  template <class Step>
  bool repeatUntilEnded(const std::vector<agftest::Process*>& watchers, Step step) {
    const auto deadline = std::chrono::steady_clock::now() + 90s;
    for (;;) {
      bool running = false;
      for (agftest::Process* w : watchers) running = running || w->running();
      if (!running) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      step();
      std::this_thread::sleep_for(500ms);
    }
  }

  vx::test::Installation installation_;  // first: it sets the clock scale and the root
  std::string qmgr_, dir_;
  int agents_ = 0;
  std::unique_ptr<zvxtest::Agent> agent_;
};

Row only(const std::vector<Row>& rows, const std::string& column, const std::string& value) {
  for (const Row& row : rows)
    if (row.at(column) == value) return row;
  ADD_FAILURE() << "no row with " << column << " " << value;
  return {};
}

TEST_F(StreamTables, EventsOpenLoggedPushedAndInDetail) {
  createManager("QMEVT",
                "ALTER QMGR PERFMEV(ENABLED) CHLEV(ENABLED)\n"
                "DEFINE QLOCAL(APP.Q) MAXDEPTH(3)\n");
  startAgent("EVENTS(REMOVE)");
  // The node status request brings the agent online: pushed events are
  // delivered from 120 (scaled) seconds later.
  auto heartbeat = watch({"RNODESTS", "--situation", "HEARTBEAT", "--interval", "600"});
  auto first = watch({"QMEVENTP", "--situation", "EVENT_SIT_1", "--count", "1"});
  auto second = watch({"QMEVENTP", "--situation", "EVENT_SIT_2", "--count", "1"});
  // An event naming another queue manager, with an integer list and a UTF-8
  // text of 300 bytes, raised until both situations received a row.
  std::string utf8(35, 'a');
  for (int i = 0; i < 132; ++i) utf8 += "\xC3\xA9";
  utf8 += "b";
  const std::vector<std::string> remote = {"event", kPerf,           "2224",          "bare",
                                           "s:2015=OTHER.QM", "s:2016=REMOTE.Q", "l:1019=1,2,3", "x:3152=" + hex(utf8) + "@1208"};
  int raised = 0;
  ASSERT_TRUE(repeatUntilEnded({first.get(), second.get()}, [&] {
    control(remote);
    ++raised;
  })) << agent_->output();
  for (agftest::Process* watcher : {first.get(), second.get()}) {
    const std::vector<Row> pushed = parseRows(watcher->finish(3000).out);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].at("ev_resrc"), "REMOTE.Q");
    EXPECT_EQ(pushed[0].at("event_name"), "2224");
  }

  installation_.run("vxsput", {"APP.Q", qmgr_}, "1\n2\n3\n4\n");
  control({"event", kChannel, "2283", "s:3501=TO.QM2"});

  const std::vector<Row> open = sampleUntil("QMEVENTC", {}, [&](const std::vector<Row>& rows) {
    return static_cast<int>(rows.size()) >= raised + 2;
  });
  ASSERT_GE(static_cast<int>(open.size()), raised + 2) << agent_->output();
  const Row full = only(open, "ev_resrc", "APP.Q");
  const Row stopped = only(open, "ev_resrc", "TO.QM2");
  const Row foreign = only(open, "ev_resrc", "REMOTE.Q");
  EXPECT_EQ(full.at("event_name"), "2053");
  EXPECT_EQ(stopped.at("event_name"), "2283");
  EXPECT_NE(full.at("orig_host"), "REMOTE");
  EXPECT_EQ(full.at("orig_host"), full.at("host_name"));
  EXPECT_EQ(foreign.at("orig_host"), "REMOTE");
  EXPECT_EQ(foreign.at("orig_qmgr"), "OTHER.QM");
  EXPECT_EQ(foreign.at("event_id").substr(0, 1), "C");

  // The event log: without a range, with one, and with three terms ORed, which
  // the collector reads as no range while the framework's filter keeps every row.
  const std::vector<Row> logged = sampleUntil("QMEVENTH", {}, [&](const std::vector<Row>& rows) {
    return static_cast<int>(rows.size()) >= raised + 2;
  });
  ASSERT_GE(static_cast<int>(logged.size()), raised + 2) << agent_->output();
  const std::string from = logged[1].at("evdat_time"), to = logged[logged.size() - 2].at("evdat_time");
  size_t inRange = 0;
  for (const Row& row : logged) inRange += row.at("evdat_time") >= from && row.at("evdat_time") <= to ? 1 : 0;
  EXPECT_EQ(sample("QMEVENTH", {"--where", "EVDAT_TIME>=" + from, "--where", "EVDAT_TIME<=" + to}).size(), inRange);
  EXPECT_EQ(sample("QMEVENTH", {"--where", "EVDAT_TIME>=9999999999999999", "--or", "--where",
                                "EVDAT_TIME<=0000000000000001", "--or", "--where", "EVDAT_TIME>=" + kNoTime})
                .size(),
            logged.size())
      << "the whole log up to now";
  EXPECT_TRUE(sample("QMEVENTH", {"--situation", "UADVISOR_QMEVENTH"}).empty());

  // Details of the open foreign event: the event-type row, then one row per value.
  const std::vector<Row> details = sample("QMEV_DET", {"--where", "EVENT_ID=" + foreign.at("event_id")});
  ASSERT_GE(details.size(), 6u);
  EXPECT_EQ(details[0].at("parm_name"), "0");
  EXPECT_EQ(details[0].at("parm_value"), "2224");
  std::vector<std::string> list;
  std::string text;
  for (const Row& row : details) {
    EXPECT_EQ(row.at("evdat_time"), kNoTime);
    if (row.at("parm_name") == "1019") list.push_back(row.at("parm_value"));
    if (row.at("parm_name") == "3152") text = row.at("parm_value");
  }
  EXPECT_EQ(list, (std::vector<std::string>{"00000001", "00000002", "00000003"}));
  EXPECT_EQ(text, utf8.substr(37)) << "the last 264 bytes from a character boundary";

  // A logged event needs its time; another form of id is refused.
  const Row loggedForeign = only(logged, "ev_resrc", "REMOTE.Q");
  EXPECT_TRUE(sample("QMEV_DET", {"--where", "EVENT_ID=" + loggedForeign.at("event_id")}).empty());
  EXPECT_TRUE(agent_->waitFor("ZVXMI161E")) << agent_->output();
  const std::vector<Row> loggedDetails =
      sample("QMEV_DET", {"--where", "EVENT_ID=" + loggedForeign.at("event_id"), "--where",
                          "EVDAT_TIME=" + loggedForeign.at("evdat_time")});
  ASSERT_FALSE(loggedDetails.empty());
  EXPECT_EQ(loggedDetails[0].at("evdat_time"), loggedForeign.at("evdat_time"));
  EXPECT_TRUE(sample("QMEV_DET", {"--where", "EVENT_ID=X1"}).empty());
  EXPECT_TRUE(agent_->waitFor("ZVXMI160E")) << agent_->output();
}

// Accounting and statistics records of three queues; the statistics of six
// intervals, the accounting of one connection per put. Recent statistics
// reads give the 3 newest records.
TEST_F(StreamTables, AccountingAndStatisticsRequests) {
  createManager("QMACS",
                "ALTER QMGR CMDLEVEL(600) ACCTVXI(ON) ACCTQ(ON) STATVXI(ON) STATQ(ON) STATINT(99999999)\n"
                "DEFINE QLOCAL(Q1)\nDEFINE QLOCAL(Q2)\nDEFINE QLOCAL(Q3)\n");
  // Lines are read 79 characters at a time: the statement goes on on a continuation line.
  startAgent("ACCOUNTINGINFO(REMOVE) STATISTICSINFO(REMOVE) -\n  RECENTSTATISTICSSAMPLES(3)");
  constexpr size_t kIntervals = 6, kRecent = 3;
  // The history collections read first, so that the containers keep every
  // record for them beyond the recent ones.
  const std::vector<std::string> twoQueues = {"--situation", "UADVISOR_QMQ_ACCT", "--where", "QNAME=Q1",
                                              "--or",        "--where",           "QNAME=Q3"};
  std::vector<Row> history = sample("QMVXISTAT", {"--situation", "UADVISOR_QMVXISTAT"});
  std::vector<Row> two = sample("QMQ_ACCT", twoQueues);
  // Records older than 30 (scaled) minutes go even when history has not read
  // them: the history collections read after every interval, as they would.
  auto collectHistory = [&] {
    const std::vector<Row> statistics = sample("QMVXISTAT", {"--situation", "UADVISOR_QMVXISTAT"});
    history.insert(history.end(), statistics.begin(), statistics.end());
    const std::vector<Row> accounting = sample("QMQ_ACCT", twoQueues);
    two.insert(two.end(), accounting.begin(), accounting.end());
  };
  for (size_t interval = 0; interval < kIntervals; ++interval) {
    for (const char* queue : {"Q1", "Q2", "Q3"})
      ASSERT_EQ(installation_.run("vxsput", {queue, qmgr_}, "m\n").exitCode, 0);
    control({"interval"});
    collectHistory();
  }
  // Records told apart by their intervals (each group of a record has a handle of its own).
  auto records = [](const std::vector<Row>& rows) {
    std::set<std::string> seen;
    for (const Row& row : rows) seen.insert(row.at("intst_dttm") + "-" + row.at("inted_dttm"));
    return seen.size();
  };
  auto dump = [](const std::vector<Row>& rows) {
    std::string text;
    for (const Row& row : rows) text += row.at("qname") + " " + row.at("samphdl") + " " + row.at("intst_dttm") + "-" + row.at("inted_dttm") + " " + row.at("querytype") + "\n";
    return text;
  };
  // Until the statistics of every interval were read.
  const auto deadline = std::chrono::steady_clock::now() + 90s;
  while ((history.size() < kIntervals || two.size() < 2 * kIntervals) && std::chrono::steady_clock::now() < deadline) {
    collectHistory();
    std::this_thread::sleep_for(200ms);
  }
  ASSERT_EQ(history.size(), kIntervals) << agent_->output();
  EXPECT_TRUE(sample("QMVXISTAT", {"--situation", "UADVISOR_QMVXISTAT"}).empty()) << "each record once";
  for (const Row& row : history) EXPECT_EQ(row.at("querytype"), "2");

  const std::vector<Row> recent = sample("QMQ_STAT", {"--where", "QUERYTYPE=1"});
  EXPECT_EQ(records(recent), kRecent) << "the newest records, as many as the recent-sample count\n" << dump(recent);
  std::set<std::string> queues;
  for (const Row& row : recent) queues.insert(row.at("qname"));
  for (const char* queue : {"Q1", "Q2", "Q3"}) EXPECT_EQ(queues.count(queue), 1u) << queue;
  EXPECT_EQ(records(sample("QMQ_STAT", {"--where", "QUERYTYPE!=1"})), 1u) << "only the newest";
  EXPECT_TRUE(sample("QMQ_STAT", {"--where", "QUERYTYPE=5"}).empty());
  const std::vector<Row> one = sample("QMQ_STAT", {"--where", "QUERYTYPE=1", "--where", "QNAME=Q2"});
  ASSERT_FALSE(one.empty());
  for (const Row& row : one) EXPECT_EQ(row.at("qname"), "Q2");

  // Two queue names ORed: the collector reads every queue, the framework keeps
  // the two. The history collection reads every record not read yet.
  std::set<std::string> named;
  for (const Row& row : two) named.insert(row.at("qname"));
  EXPECT_EQ(named, (std::set<std::string>{"Q1", "Q3"})) << dump(two);
  ASSERT_EQ(two.size(), 2 * kIntervals) << dump(two);

  // The message detail of the newest queue accounting record (only the recent
  // records keep theirs), by handle and type. A sample lists the newest first,
  // and one read can span two intervals: the last row read is not always the newest.
  const Row& newest = *std::max_element(two.begin(), two.end(), [](const Row& a, const Row& b) {
    return a.at("inted_dttm") < b.at("inted_dttm");
  });
  const std::string handle = newest.at("samphdl");
  const std::vector<Row> detail = sample("QMVXIMDET", {"--where", "SAMPTYPE=2", "--where", "SAMPHDL=" + handle});
  ASSERT_FALSE(detail.empty()) << handle << "\n" << dump(two);
  for (const Row& row : detail) {
    EXPECT_EQ(row.at("samphdl"), handle);
    EXPECT_EQ(row.at("samptype"), "2");
  }
  EXPECT_TRUE(sample("QMVXICDET", {"--where", "SAMPTYPE=3", "--where", "SAMPHDL=" + handle}).empty());
}

TEST_F(StreamTables, ErrorLogEntriesPushedAndKept) {
  createManager("QMERR", "DEFINE QLOCAL(APP.Q)\n");
  startAgent("ERRLOGMAX(10) ERRLOGCYCLE(1)");
  auto first = watch({"QMERRLOG", "--count", "1"});
  auto second = watch({"QMERRLOG", "--situation", "ERRLOG_SIT", "--count", "1"});
  ASSERT_TRUE(repeatUntilEnded({first.get(), second.get()}, [&] { control({"errlog", "write", "PUSH0001", "pushed"}); }));
  for (agftest::Process* watcher : {first.get(), second.get()}) {
    const std::vector<Row> pushed = parseRows(watcher->finish(3000).out);
    ASSERT_EQ(pushed.size(), 1u);
    EXPECT_EQ(pushed[0].at("msg_id"), "PUSH0001");
  }
  for (int i = 1; i <= 25; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "KEPT%04d", i);
    control({"errlog", "write", id, "kept", "entry"});
  }
  const std::vector<Row> kept = sampleUntil("QMERRLOG", {}, [](const std::vector<Row>& rows) {
    return !rows.empty() && rows.back().at("msg_id") == "KEPT0025";
  });
  ASSERT_EQ(kept.size(), 10u) << agent_->output();
  for (int i = 0; i < 10; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "KEPT%04d", 16 + i);
    EXPECT_EQ(kept[static_cast<size_t>(i)].at("msg_id"), id);
  }

  // Nothing kept: samples return nothing while pushes still arrive.
  startAgent("ERRLOGMAX(0) ERRLOGCYCLE(1)");
  auto watcher = watch({"QMERRLOG", "--count", "1"});
  ASSERT_TRUE(repeatUntilEnded({watcher.get()}, [&] { control({"errlog", "write", "PUSH0002", "pushed"}); }));
  EXPECT_EQ(parseRows(watcher->finish(3000).out).size(), 1u);
  EXPECT_TRUE(sample("QMERRLOG").empty());

  // No error-log monitor at all.
  startAgent("ERRLOGCYCLE(0)");
  EXPECT_TRUE(agent_->waitFor("ZVXMI208I")) << agent_->output();
  control({"errlog", "write", "NONE0001", "unread"});
  EXPECT_TRUE(sample("QMERRLOG").empty());
}

}  // namespace
