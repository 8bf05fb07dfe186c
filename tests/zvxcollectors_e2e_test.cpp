// End to end: the agent monitors a stand-in queue manager whose own command
// server answers; known queues and channels are defined with the script
// processor, and the collectors' tables are sampled through agfctl.
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"
#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

using namespace std::chrono_literals;

// Each test gets a fresh queue manager with its command server, scripted objects and four
// messages, then an agent process reached through a socket in a private directory. The fixture
// waits until the agent's tables show the defined objects, so test bodies can sample at once.
// Tests read a table as rows of text columns through agfctl and compare them with literals that
// follow from kObjects, the messages put in SetUp and kParameters. A change to one of those
// therefore moves expectations in several tests. Derived fixtures set the environment and extra
// script commands in their constructors, because SetUp uses both when it starts the agent.
constexpr char kQMgr[] = "QMCOL";

// Two local queues with messages, a transmission queue, an alias, a remote
// queue, a local queue advertised in a cluster; a sender channel that runs, a
// receiver and a server connection.
constexpr char kObjects[] =
    "DEFINE QLOCAL(APP.IN) DESCR('orders in') MAXDEPTH(100)\n"
    "DEFINE QLOCAL(APP.OUT) DESCR('orders out')\n"
    "DEFINE QLOCAL(HUB) USAGE(XMITQ)\n"
    "DEFINE QALIAS(APP.ALIAS) TARGET(APP.IN)\n"
    "DEFINE QREMOTE(APP.REMOTE) RNAME(REMOTE.IN) RQMNAME(QMHUB) XMITQ(HUB)\n"
    "DEFINE QLOCAL(APP.CLUSTERED) CLUSTER(CL1) DESCR('in the cluster')\n"
    "DEFINE CHANNEL(TO.HUB) CHLTYPE(SDR) TRPTYPE(TCP) CONNAME('hub(1414)') XMITQ(HUB) DESCR('to the hub')\n"
    "DEFINE CHANNEL(FROM.HUB) CHLTYPE(RCVR)\n"
    "DEFINE CHANNEL(APP.SVRCONN) CHLTYPE(SVRCONN)\n"
    "START CHANNEL(TO.HUB)\n";

using agftest::byColumn;
using agftest::columnOf;
using agftest::parseRows;
using agftest::Row;

// Members are destroyed in reverse order of declaration, so agent_ goes before installation_,
// whose queue manager it monitors. agent_ stays null until SetUp has defined the objects and put
// the messages.
class CollectorsEndToEnd : public testing::Test {
 protected:
  // The order matters: objects and messages are in place before the agent starts, so its first
  // cycle can already find them. A failed ASSERT returns from SetUp, and googletest then skips the
  // test body, which would otherwise use a null agent_ or an empty model.
  void SetUp() override {
    installation_.createAndStart(kQMgr);
    ASSERT_EQ(installation_.run("strvxcsv", {kQMgr}).exitCode, 0);
    // The extra commands follow the sample objects in the same script, so an ALTER there acts on a
    // queue manager that already has them.
    const vx::test::RunResult defined = installation_.run("runvxsc", {kQMgr}, kObjects + extraObjects_);
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    // Each input line becomes one message: three here and one below give the 4 that the manager
    // row expects in q_msgs.
    ASSERT_EQ(installation_.run("vxsput", {"APP.IN", kQMgr}, "one\ntwo\nthree\n").exitCode, 0);
    ASSERT_EQ(installation_.run("vxsput", {"APP.OUT", kQMgr}, "one\n").exitCode, 0);

    const std::string dir = installation_.root() + "/agent";
    // mkdir fails on a directory that exists already, so this also checks that the installation's
    // root is new for this test.
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    socket_ = dir + "/agf.sock";
    const std::string commandFile = dir + "/agent.cfg";
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the agent is started on it.
    std::ofstream(commandFile) << "SET MANAGER NAME(" << kQMgr << ")\nPERFORM STARTMON SAMPINT(60)\n";
    agent_ = std::make_unique<agftest::Process>(std::vector<std::string>{ZVXLOCAL, commandFile}, socket_);
    // The text after << is evaluated only when the wait fails, so finish() does not end a healthy
    // agent here.
    ASSERT_TRUE(waitForFirstSample()) << "no sample with the defined objects; agent: " << agent_->finish(10).out;
  }

  // args is taken by value because the program's path is inserted in front of it; the caller's
  // list stays as it was.
  agftest::Outcome agfctl(std::vector<std::string> args) {
    args.insert(args.begin(), AGFCTL);
    return agftest::Process(args, socket_).finish(3000);
  }

  std::vector<Row> sample(const std::string& table, const std::vector<std::string>& options = {}) {
    return agftest::sampleRows(AGFCTL, socket_, table, options);
  }

  // Polls (on the fast clock, bounded) until the agent's model holds the
  // defined queues and channels and the summary has counted them.
  bool waitForFirstSample() {
    const auto deadline = agf::deadlineAfterSeconds(3000);
    while (std::chrono::steady_clock::now() < deadline) {
      // An agent that has ended cannot fill its tables any more, so the wait gives up at once
      // instead of running to the deadline.
      if (!agent_->running()) return false;
      // Three tables are asked because the manager's summary can lag behind the object tables. A
      // round passes only when each filter finds a row; CH_SENDACT>0 holds once the started sender
      // TO.HUB is counted as active.
      const agftest::Outcome queues = agfctl({"--json", "sample", "QMQUEUE", "--where", "QNAME=APP.REMOTE"});
      const agftest::Outcome channels = agfctl({"--json", "sample", "QMCHANNEL", "--where", "CHNAME=TO.HUB"});
      const agftest::Outcome manager = agfctl({"--json", "sample", "QMANAGER", "--where", "CH_SENDACT>0"});
      if (!parseRows(queues.out).empty() && !parseRows(channels.out).empty() && !parseRows(manager.out).empty()) {
        return true;
      }
      // A tenth of a real second between two rounds of agfctl runs, which
      // would otherwise take the cores the agent's first cycle needs.
      agf::pollPause(10s);
    }
    return false;
  }

  vx::test::Installation installation_;  // first: it sets the clock scale and the root
  std::string extraObjects_;             // script commands after the sample objects
  std::string socket_;
  std::unique_ptr<agftest::Process> agent_;
};

// Compares the column's text exactly. It returns an int, so callers cast a vector's size before
// comparing the two.
int count(const std::vector<Row>& rows, const std::string& column, const std::string& value) {
  int n = 0;
  for (const Row& row : rows) n += row.at(column) == value ? 1 : 0;
  return n;
}

// Fixed numbers are used only where kObjects and the messages decide the value; the queue counts
// are checked against a second table.
TEST_F(CollectorsEndToEnd, ManagerRowCountsTheDefinedObjects) {
  const std::vector<Row> rows = sample("QMANAGER");
  ASSERT_EQ(rows.size(), 1u);
  const Row& m = rows[0];
  EXPECT_EQ(m.at("qmname"), kQMgr);
  EXPECT_EQ(m.at("originnode"), std::string(kQMgr) + "::VX");
  EXPECT_EQ(m.at("status"), "1") << "running";
  EXPECT_EQ(m.at("type"), "L") << "this build's platform letter, then blanks";
  EXPECT_EQ(m.at("commandq"), "SYSTEM.ADMIN.COMMAND.QUEUE");
  EXPECT_EQ(m.at("sys_name"), "") << "off the mainframe";
  EXPECT_EQ(m.at("lm_quiesce"), "0") << "off the mainframe";

  // The queue counts agree with the queues the model holds.
  const std::vector<Row> queues = sample("QMQUEUE");
  // The queue manager brings queues of its own, such as its command queue and the default model
  // queue, so the totals are taken from the rows of QMQUEUE and not written as literals.
  // APP.CLUSTERED has two rows there, one of type 1 and one of type 7, and both are part of
  // q_total.
  EXPECT_EQ(m.at("q_total"), std::to_string(queues.size()));
  EXPECT_EQ(m.at("q_local"), std::to_string(count(queues, "qtype", "1")));
  EXPECT_EQ(m.at("q_alias"), std::to_string(count(queues, "qtype", "3")));
  EXPECT_EQ(m.at("q_remote"), std::to_string(count(queues, "qtype", "6")));
  EXPECT_EQ(m.at("q_cluster"), std::to_string(count(queues, "qtype", "7")));
  EXPECT_EQ(m.at("q_xmit"), std::to_string(count(queues, "qusage", "1")));
  EXPECT_EQ(m.at("q_msgs"), "4") << "three messages on APP.IN, one on APP.OUT";
  EXPECT_EQ(m.at("q_hidep_c"), "0");
  EXPECT_EQ(m.at("q_hidep_p"), "0");

  // One sender running, the receiver and the server connection inactive.
  EXPECT_EQ(m.at("ch_tact"), "1");
  // TO.HUB is the one active channel. FROM.HUB is the 1 in ch_recvina, while APP.SVRCONN shows
  // only in the inactive total: 1 active + 2 inactive = 3.
  EXPECT_EQ(m.at("ch_sendact"), "1");
  EXPECT_EQ(m.at("ch_sendina"), "0");
  EXPECT_EQ(m.at("ch_recvina"), "1");
  EXPECT_EQ(m.at("ch_tinact"), "2");
  EXPECT_EQ(m.at("ch_total"), "3") << "active plus inactive";
}

// The parameter numbers of QMAN_DEF's rows at a command level other than 110.
const std::vector<std::string> kParameters = {
    "1",  "2",  "3",  "4",  "5",   "6",   "7",   "8",   "9",   "10",  "11",  "12",  "13",  "14",  "15",
    "16", "17", "18", "19", "20",  "21",  "22",  "23",  "24",  "27",  "28",  "29",  "30",  "31",  "32",
    "36", "37", "38", "96", "97",  "98",  "99",  "101", "107", "108", "109", "113", "114", "121", "122",
    "123", "129", "130", "131", "133", "134", "135", "136", "137", "138", "139", "140"};

TEST_F(CollectorsEndToEnd, ManagerParameterRowsInTheTablesOrder) {
  const std::vector<Row> rows = sample("QMAN_DEF");
  // Comparing the whole list checks numbers, order and length together; the lookups by number
  // below would not notice a changed order.
  EXPECT_EQ(columnOf(rows, "parm_name"), kParameters);
  const std::map<std::string, Row> parameters = byColumn(rows, "parm_name");
  // The map keeps one row for each name, so equal sizes prove that no parameter number occurs
  // twice.
  ASSERT_EQ(parameters.size(), kParameters.size());
  EXPECT_EQ(parameters.at("1").at("parm_value"), kQMgr);
  EXPECT_EQ(parameters.at("1").at("parm_type"), "") << "a text parameter has no enumeration";
  EXPECT_EQ(parameters.at("4").at("parm_value"), "SYSTEM.ADMIN.COMMAND.QUEUE");
  EXPECT_EQ(parameters.at("5").at("parm_value"), "530") << "the stand-in's command level";
  EXPECT_EQ(parameters.at("5").at("parm_type"), "");
  // The parm_type checks look for text carried over between neighbouring rows. In kParameters 97
  // directly follows the enumerated 96 and must be empty, and 99 follows 98 and must name its own
  // enumeration.
  EXPECT_EQ(parameters.at("2").at("parm_type"), "QMAN_DEF.AUTHOREV");
  EXPECT_EQ(parameters.at("99").at("parm_type"), "QMAN_DEF.ACCTQ") << "nothing of the row before";
  EXPECT_EQ(parameters.at("97").at("parm_type"), "") << "a plain number after an enumerated one";
  for (const Row& row : rows) {
    EXPECT_EQ(row.at("parm_desc"), row.at("parm_name"));
    EXPECT_EQ(row.at("uparm_val"), row.at("parm_value")) << row.at("parm_name");
    EXPECT_EQ(row.at("grouptype"), "1") << row.at("parm_name");
    EXPECT_EQ(row.at("qmname"), kQMgr);
  }
}

// Walks through one queue of each kind with a table of expectations, then takes the clustered
// queue and a model queue separately because their rows follow other rules.
TEST_F(CollectorsEndToEnd, QueueRowsPerQueueType) {
  std::map<std::string, Row> queues;
  // The type is part of the key because a name alone is not unique: APP.CLUSTERED appears as
  // APP.CLUSTERED/1 and APP.CLUSTERED/7, and the later row would replace the earlier one.
  for (const Row& row : sample("QMQUEUE")) queues[row.at("qname") + "/" + row.at("qtype")] = row;
  // Sixteen zeros are how a time column says that there is no time.
  const std::string none(16, '0');
  struct Expected {
    const char* name;
    const char* qtype;
    const char* qusage;
    const char* qdeftype;
    bool created;
    const char* qdesc;
  };
  // The values follow from kObjects: HUB has usage 1 through USAGE(XMITQ) and no description
  // because none is given. Alias and remote queues have no usage, definition type or creation
  // time, so they show -1, -1 and zeros.
  const Expected cases[] = {
      {"APP.IN", "1", "0", "1", true, "orders in"},
      {"APP.OUT", "1", "0", "1", true, "orders out"},
      {"HUB", "1", "1", "1", true, ""},
      {"APP.ALIAS", "3", "-1", "-1", false, ""},
      {"APP.REMOTE", "6", "-1", "-1", false, ""},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = std::string(c.name) + "/" + c.qtype;
    // Stops with a clear failure under the traced name; at() below would throw for a missing key.
    ASSERT_EQ(queues.count(key), 1u);
    const Row& q = queues.at(key);
    EXPECT_EQ(q.at("qtype"), c.qtype);
    EXPECT_EQ(q.at("qusage"), c.qusage);
    EXPECT_EQ(q.at("qdeftype"), c.qdeftype);
    // Both sides are truth values: a creation time must be present exactly when the case says so,
    // whatever the time is.
    EXPECT_EQ(q.at("qcrdat_tim") != none, c.created) << q.at("qcrdat_tim");
    EXPECT_EQ(q.at("qdesc"), c.qdesc);
    EXPECT_EQ(q.at("uqdesc"), c.qdesc);
    EXPECT_EQ(q.at("qdefstate"), "1");
    EXPECT_EQ(q.at("clqtype"), "255") << "not a cluster queue";
    EXPECT_EQ(q.at("cldat_tim"), none);
    EXPECT_EQ(q.at("qclusqmgr"), "");
    EXPECT_EQ(q.at("qsgdisp"), "0") << "off the mainframe";
    // The alteration time differs from run to run, so only its width is checked.
    EXPECT_EQ(q.at("altdat_tim").size(), 16u);
  }
  // A clustered local queue is also listed as the cluster queue it advertises.
  const Row& local = queues.at("APP.CLUSTERED/1");
  EXPECT_EQ(local.at("qcluster"), "CL1");
  EXPECT_EQ(local.at("clqtype"), "255");
  const Row& cluster = queues.at("APP.CLUSTERED/7");
  EXPECT_EQ(cluster.at("qcluster"), "CL1");
  EXPECT_EQ(cluster.at("qclusqmgr"), kQMgr);
  EXPECT_EQ(cluster.at("clqtype"), "1") << "a local queue in the cluster";
  EXPECT_NE(cluster.at("cldat_tim"), none);
  EXPECT_EQ(cluster.at("qcrdat_tim"), none);
  EXPECT_EQ(cluster.at("qdeftype"), "-1");
  EXPECT_EQ(cluster.at("qusage"), "-1");

  // This queue is not in kObjects; it comes with the queue manager and is the test's only example
  // of type 2.
  const Row& model = queues.at("SYSTEM.DEFAULT.MODEL.QUEUE/2");
  EXPECT_EQ(model.at("qtype"), "2");
  EXPECT_NE(model.at("qcrdat_tim"), none) << "a model queue has a creation time";
  EXPECT_NE(model.at("qdeftype"), "-1");
}

TEST_F(CollectorsEndToEnd, FilterTermsKeepTheMatchingRows) {
  const std::vector<Row> all = sample("QMQUEUE");
  const std::vector<Row> locals = sample("QMQUEUE", {"--where", "QTYPE=1"});
  // The two checks complement each other: the first shows that no local queue is lost, the second
  // that no other queue slips through.
  EXPECT_EQ(static_cast<int>(locals.size()), count(all, "qtype", "1"));
  EXPECT_EQ(count(locals, "qtype", "1"), static_cast<int>(locals.size()));
  EXPECT_EQ(columnOf(sample("QMQUEUE", {"--where", "QNAME=APP.IN"}), "qname"), std::vector<std::string>{"APP.IN"});
  // --or starts a new group, and the terms inside a group must all hold: type 3, or type 6 with
  // the name APP.REMOTE. Were the name applied to both types, APP.ALIAS would be missing from the
  // result.
  EXPECT_EQ(columnOf(sample("QMQUEUE", {"--where", "QTYPE=3", "--or", "--where", "QTYPE=6", "--where", "QNAME=APP.REMOTE"}),
                     "qname"),
            (std::vector<std::string>{"APP.ALIAS", "APP.REMOTE"}));
  // Type 7 is APP.SVRCONN, so the two other channels remain, in the table's own order.
  EXPECT_EQ(columnOf(sample("QMCHANNEL", {"--where", "CHTYPE!=7"}), "chname"),
            (std::vector<std::string>{"FROM.HUB", "TO.HUB"}));
  EXPECT_TRUE(sample("QMCHANNEL", {"--where", "CHNAME=NO.SUCH"}).empty());
}

// Sample type 3 with a "PARMA" term asks for the first or last n rows that pass the filter.
TEST_F(CollectorsEndToEnd, FirstAndLastRows) {
  const std::vector<std::string> all = columnOf(sample("QMQUEUE"), "qname");
  // The slices below reach two rows from the front and three from the back; with too few rows
  // their iterators would leave the vector.
  ASSERT_GT(all.size(), 4u);
  // Returns the queue names of a limited sample. The PARMA term comes first and the test's own
  // filter terms follow it in the same group; PARMA sets the limit and does not itself exclude
  // rows by value.
  auto limited = [&](const std::string& parameter, std::vector<std::string> filter = {}) {
    std::vector<std::string> options = {"--sample-type", "3", "--where", "PARMA=" + parameter};
    options.insert(options.end(), filter.begin(), filter.end());
    return columnOf(sample("QMQUEUE", options), "qname");
  };
  EXPECT_EQ(limited("FIRST;ROWS;2"), std::vector<std::string>(all.begin(), all.begin() + 2));
  EXPECT_EQ(limited("LAST;ROWS;3"), std::vector<std::string>(all.end() - 3, all.end()));
  EXPECT_EQ(limited("FIRST;ROWS;1000"), all) << "fewer rows than asked for";
  // Equality with the full list holds only while the queue manager has at most 200 queue rows.
  // With more, the default limit would cut this list and the next.
  EXPECT_EQ(limited("FIRST;ROWS;0"), all) << "no positive number: the first 200";
  EXPECT_EQ(limited("LAST;ROWS;-4"), all) << "no positive number: the last 200";
  // The leading digits count and the rest is ignored, so 2x means 2.
  EXPECT_EQ(limited("FIRST;ROWS;2x"), std::vector<std::string>(all.begin(), all.begin() + 2));

  std::vector<std::string> locals;
  for (const Row& row : sample("QMQUEUE", {"--where", "QTYPE=1"})) locals.push_back(row.at("qname"));
  ASSERT_GT(locals.size(), 2u);
  // The limit counts rows after filtering. Two local queues come back even when the first two rows
  // of the whole table are of another type.
  EXPECT_EQ(limited("FIRST;ROWS;2", {"--where", "QTYPE=1"}), std::vector<std::string>(locals.begin(), locals.begin() + 2));
  EXPECT_EQ(limited("LAST;ROWS;2", {"--where", "QTYPE=1"}), std::vector<std::string>(locals.end() - 2, locals.end()));

  const std::vector<Row> lastChannel =
      sample("QMCHANNEL", {"--sample-type", "3", "--where", "PARMA=LAST;ROWS;1"});
  EXPECT_EQ(columnOf(lastChannel, "chname"), std::vector<std::string>{"TO.HUB"});
}

TEST_F(CollectorsEndToEnd, ChannelRowsPerChannelType) {
  const std::map<std::string, Row> channels = byColumn(sample("QMCHANNEL"), "chname");
  // The queue table contains the queue manager's own objects, but here exactly the three channels
  // of kObjects are expected.
  ASSERT_EQ(channels.size(), 3u);
  const Row& sender = channels.at("TO.HUB");
  EXPECT_EQ(sender.at("chtype"), "1");
  EXPECT_EQ(sender.at("chconnam"), "hub(1414)");
  EXPECT_EQ(sender.at("chdesc"), "to the hub");
  EXPECT_EQ(sender.at("uchdesc"), "to the hub");
  EXPECT_EQ(sender.at("chtrtype"), "2") << "TCP";
  EXPECT_EQ(channels.at("FROM.HUB").at("chtype"), "3");
  EXPECT_EQ(channels.at("APP.SVRCONN").at("chtype"), "7");
  for (const auto& [name, channel] : channels) {
    SCOPED_TRACE(name);
    EXPECT_EQ(channel.at("qmname"), kQMgr);
    EXPECT_EQ(channel.at("chdefstate"), "1");
    EXPECT_EQ(channel.at("clqmtype"), "255") << "not a cluster channel";
    EXPECT_EQ(channel.at("cldat_tim"), std::string(16, '0'));
    EXPECT_EQ(channel.at("qsgname"), "");
  }
}

TEST_F(CollectorsEndToEnd, HeartbeatRowOfEachRequestCountsItsSamples) {
  const std::vector<Row> rows = sample("RNODESTS");
  ASSERT_EQ(rows.size(), 1u);
  // The number belongs to the request and not to the agent. The watch below is a second request,
  // and its three samples start again at 1; an agent-wide count would go on from 2.
  EXPECT_EQ(rows[0].at("sampleno"), "1") << "a new request's first sample";
  EXPECT_EQ(rows[0].at("nodetype"), "V");
  EXPECT_EQ(rows[0].at("o4online"), "Y");
  EXPECT_EQ(rows[0].at("product"), "VX");
  EXPECT_EQ(rows[0].at("expirytime"), "9") << "no QNAGF_HEARTBEAT";
  EXPECT_EQ(rows[0].at("timestamp").size(), 16u);

  const agftest::Outcome watched = agfctl({"--json", "watch", "RNODESTS", "--interval", "60", "--count", "3"});
  ASSERT_EQ(watched.status, 0) << watched.err;
  EXPECT_EQ(columnOf(parseRows(watched.out), "sampleno"), (std::vector<std::string>{"1", "2", "3"}));
}

// The agent started with a heartbeat setting and the queue manager at command level 110.
class CollectorsWithSettings : public CollectorsEndToEnd {
 protected:
  // Done in the constructor because googletest runs it before SetUp: the agent inherits the
  // environment at its start, and SetUp appends extraObjects_ to the script.
  CollectorsWithSettings() {
    setenv("QNAGF_HEARTBEAT", "99999999", 1);
    extraObjects_ = "ALTER QMGR CMDLEVEL(110)\n";
  }
  // All tests share this process, so a variable left set would reach the agents of later tests,
  // which expect the default of 9. The agent already running has its own copy.
  ~CollectorsWithSettings() override { unsetenv("QNAGF_HEARTBEAT"); }
};

TEST_F(CollectorsWithSettings, HeartbeatIntervalIsHeldAtTheLongestThatFits) {
  const std::vector<Row> rows = sample("RNODESTS");
  ASSERT_EQ(rows.size(), 1u);
  // The setting of 99999999 is cut down to this bound. As a check of the arithmetic, 35791394 * 60
  // = 2147483640 still fits a signed 32-bit integer, and one more would give 2147483700, which
  // does not.
  EXPECT_EQ(rows[0].at("expirytime"), "*INT: 35791394");
}

// The agent started with a heartbeat setting that is not a positive number.
class CollectorsWithABadHeartbeat : public CollectorsEndToEnd, public testing::WithParamInterface<const char*> {
 protected:
  // An empty parameter still sets the variable, to an empty text, which is a different case from
  // the unset variable of the base fixture.
  CollectorsWithABadHeartbeat() { setenv("QNAGF_HEARTBEAT", GetParam(), 1); }
  ~CollectorsWithABadHeartbeat() override { unsetenv("QNAGF_HEARTBEAT"); }
};

// The default interval is kept, and no message is logged for it (only a trace line tells).
TEST_P(CollectorsWithABadHeartbeat, KeepsTheDefaultWithoutAMessage) {
  // Two requests are made so that the default is also seen to hold for a request after the first.
  for (int request = 0; request < 2; ++request) {
    const std::vector<Row> rows = sample("RNODESTS");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("expirytime"), "9") << GetParam();
  }
  // The agent is ended before its output is searched, so a message written late or at shutdown is
  // covered too.
  agent_->signal(SIGTERM);
  const std::string said = agent_->finish(60).out;
  EXPECT_EQ(said.find("QNAGF_HEARTBEAT"), std::string::npos) << said;
}

// Not a number, empty, zero and negative. Each value is a test of its own, with a new queue
// manager and agent.
INSTANTIATE_TEST_SUITE_P(Values, CollectorsWithABadHeartbeat, testing::Values("abc", "", "0", "-5"));

TEST_F(CollectorsWithSettings, CommandLevel110PutsTheTwoNamesFirst) {
  std::vector<std::string> expected = {"25", "26"};
  // 25 and 26 are absent from kParameters. At this command level they come in front, and the
  // remaining rows keep their order.
  expected.insert(expected.end(), kParameters.begin(), kParameters.end());
  const std::vector<Row> rows = sample("QMAN_DEF");
  EXPECT_EQ(columnOf(rows, "parm_name"), expected);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].at("grouptype"), "1");
}

}  // namespace
