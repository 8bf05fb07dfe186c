// End to end: the on-demand tables (QMQ_DATA, QMCH_DATA, QMNAMELS,
// QMQ_HDL_ST, QMQ_QU_ST, QMCHAN_ST, QMCONNAPP, QMCONNOBJ, QMCURSTAT,
// QMLSSTATUS) and QMCH_DEF, sampled through agfctl from zvxlocal monitoring a
// stand-in queue manager with queues, channels in several states, cluster
// queue managers, namelists, listeners and a program holding a queue open.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

using namespace std::chrono_literals;
using agftest::columnOf;
using agftest::parseRows;
using agftest::Row;

constexpr char kQMgr[] = "QMOND";
// Agent seconds are real seconds divided by this scale, so the sample interval of 300 set in SetUp
// lasts 300 * 0.1 = 30 real seconds.
constexpr double kAgentScale = 0.1;

// Two such names and the comma between them take 127 + 1 + 127 = 255 characters.
// ChannelParameterRows relies on that length to see the exits spread over several rows.
std::string exitName(char letter) { return std::string(127, letter); }

// Built at run time because the exit names are computed. The tests count what is defined here:
// seven channels, two of them in cluster CL1, and two listeners of which only L1 is started.
// Adding or removing an object changes the expected sets below.
std::string objects() {
  return "DEFINE QLOCAL(APP.IN) DESCR('orders in')\n"
         "DEFINE QLOCAL(APP.EMPTY)\n"
         "DEFINE CHANNEL(TO.HUB) CHLTYPE(SDR) CONNAME('hub(1414)') XMITQ(APP.IN)\n"
         "DEFINE CHANNEL(FROM.HUB) CHLTYPE(RCVR)\n"
         "DEFINE CHANNEL(TO.SPOKE) CHLTYPE(SDR) CONNAME('spoke(1414)') XMITQ(APP.IN)\n"
         "DEFINE CHANNEL(SVR.PLAIN) CHLTYPE(SVRCONN) TRPTYPE(TCP)\n"
         "DEFINE CHANNEL(SVR.EXITS) CHLTYPE(SVRCONN) TRPTYPE(TCP) SENDEXIT('" +
         exitName('A') + "','" + exitName('B') + "','" + exitName('C') + "','" + exitName('D') + "','" +
         exitName('E') +
         "')\n"
         "DEFINE CHANNEL(TO.CL1.QMOND) CHLTYPE(CLUSRCVR) CLUSTER(CL1) CONNAME('me(1414)')\n"
         "DEFINE CHANNEL(TO.CL1.QMREPOS) CHLTYPE(CLUSSDR) CLUSTER(CL1) QMNAME(QMREPOS) CONNAME('repos(1414)')\n"
         "DEFINE NAMELIST(NL.SMALL) NAMES(APP.IN,APP.EMPTY) DESCR('two queues')\n"
         "DEFINE LISTENER(L1) TRPTYPE(TCP) PORT(1414)\n"
         "DEFINE LISTENER(L2) TRPTYPE(TCP) PORT(1415)\n"
         "START LISTENER(L1)\n";
}

// Each test gets a fresh queue manager, a program holding APP.EMPTY and an agent, because gtest
// runs SetUp once per test. The tests themselves only read: they sample tables through agfctl and
// compare the rows with the state SetUp created.
class OnDemandEndToEnd : public testing::Test {
 protected:
  // The order matters: the objects must exist before messages are put and channel states are set,
  // and the agent starts last so that it finds all of it. A failed ASSERT leaves SetUp at once;
  // gtest then skips the test body but still calls TearDown.
  void SetUp() override {
    installation_.createAndStart(kQMgr);
    ASSERT_EQ(installation_.run("strvxcsv", {kQMgr}).exitCode, 0);
    const vx::test::RunResult defined = installation_.run("runvxsc", {kQMgr}, objects());
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    ASSERT_EQ(installation_.run("vxsput", {"APP.IN", kQMgr}, "one\ntwo\n").exitCode, 0);
    // The three states differ so that each channel shows its own status number in QMCHAN_ST:
    // RUNNING is expected as 3, RETRYING as 5 and STOPPED as 6. Channels not listed here are
    // expected to have no status row at all.
    for (const std::vector<std::string>& state :
         {std::vector<std::string>{"channel", "FROM.HUB", "status", "RUNNING"},
          std::vector<std::string>{"channel", "TO.HUB", "status", "RETRYING"},
          std::vector<std::string>{"channel", "TO.SPOKE", "status", "STOPPED"}}) {
      std::vector<std::string> args = {"-m", kQMgr};
      args.insert(args.end(), state.begin(), state.end());
      ASSERT_EQ(installation_.run("vxtestsw", args).exitCode, 0);
    }
    // A program holding APP.EMPTY open while it waits for a message.
    holder_ = fork();
    // Only the child enters this branch, and it never returns to the test: it either becomes
    // vxsget or exits. The parent goes on with the child's process id in holder_.
    if (holder_ == 0) {
      const std::string vxsget = std::string(VX_BIN_DIR) + "/vxsget";
      // The argument list is variadic, so the terminator is cast to make sure a null pointer is
      // passed and not a plain integer.
      execl(vxsget.c_str(), "vxsget", "-w", "80000", "APP.EMPTY", kQMgr, static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit skips the exit handlers and the flushing of stdio
      // buffers copied from the parent, which exit would run a second time in the child.
      _exit(127);
    }

    const std::string dir = installation_.root() + "/agent";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    socket_ = dir + "/agf.sock";
    const std::string commandFile = dir + "/agent.cfg";
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // and closed before the agent is started with it.
    std::ofstream(commandFile) << "SET MANAGER NAME(" << kQMgr << ")\nPERFORM STARTMON SAMPINT(300)\n";
    agent_ = std::make_unique<agftest::Process>(std::vector<std::string>{ZVXLOCAL, commandFile}, socket_,
                                                std::to_string(kAgentScale));
    // One query waits for two things: until the agent answers and until vxsget has opened the
    // queue, the result has no rows and the query is repeated. Without this wait the handle and
    // connection tests would race with both processes.
    ASSERT_TRUE(waitUntil([&] {
      const agftest::Outcome handles =
          agftest::Process({AGFCTL, "--json", "sample", "QMQ_HDL_ST", "--where", "QNAME=APP.EMPTY"}, socket_)
              .finish(3000);
      return !parseRows(handles.out).empty();
    }))
        << "the agent does not answer, or nobody holds APP.EMPTY; agent: " << agent_->finish(10).out;
  }
  // Runs before the members are destroyed, so the holder has ended before the installation it uses
  // goes away.
  void TearDown() override {
    // Besides skipping the case where SetUp stopped before the fork, this keeps a failed fork's -1
    // away from kill, which would signal every process the user may signal.
    if (holder_ > 0) {
      kill(holder_, SIGKILL);
      // Reaps the child so that no zombie stays behind in the test process.
      waitpid(holder_, nullptr, 0);
    }
  }

  std::vector<Row> sample(const std::string& table, const std::vector<std::string>& options = {}) {
    return agftest::sampleRows(AGFCTL, socket_, table, options);
  }

  // Real time, bounded generously.
  template <class Condition>
  bool waitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
      // An agent that has exited can no longer satisfy a condition, so the wait ends here instead
      // of using up the 120 seconds.
      if (!agent_->running()) return false;
      if (condition()) return true;
      std::this_thread::sleep_for(200ms);
    }
    return false;
  }

  vx::test::Installation installation_;  // first: it sets the clock scale and the root
  pid_t holder_ = -1;
  std::string socket_;
  // Declared after installation_ and therefore destroyed before it, while the installation still
  // exists.
  std::unique_ptr<agftest::Process> agent_;
};

// Drops order and duplicates. Tables such as QMCH_DEF give many rows per channel, and comparing
// sets asks only which names appear.
std::set<std::string> setOf(const std::vector<std::string>& values) { return {values.begin(), values.end()}; }

TEST_F(OnDemandEndToEnd, QueueTables) {
  // The expected depth of 2 comes from the two lines SetUp put on the queue.
  const std::vector<Row> data = sample("QMQ_DATA", {"--where", "QNAME=APP.IN"});
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0].at("qcurdep"), "2");
  EXPECT_EQ(data[0].at("uqdesc"), "orders in");
  EXPECT_EQ(data[0].at("qmname"), kQMgr);
  EXPECT_EQ(data[0].at("originnode"), std::string(kQMgr) + "::VX");

  const std::vector<Row> withMessages = sample("QMQ_DATA", {"--where", "QCURDEP>0"});
  const std::set<std::string> full = setOf(columnOf(withMessages, "qname"));
  EXPECT_TRUE(full.count("APP.IN"));
  EXPECT_FALSE(full.count("APP.EMPTY"));

  const std::set<std::string> statusQueues = setOf(columnOf(sample("QMQ_QU_ST"), "qname"));
  EXPECT_TRUE(statusQueues.count("APP.IN"));
  EXPECT_FALSE(statusQueues.count("APP.EMPTY")) << "without QNAME, empty queues are left out";
  const std::vector<Row> empty = sample("QMQ_QU_ST", {"--where", "QNAME=APP.EMPTY"});
  ASSERT_EQ(empty.size(), 1u);
  // The one open input handle is the vxsget started in SetUp.
  EXPECT_EQ(empty[0].at("ninput"), "1");

  const std::vector<Row> handles = sample("QMQ_HDL_ST", {"--where", "QNAME=APP.EMPTY"});
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_EQ(handles[0].at("oinput"), "1");
}

TEST_F(OnDemandEndToEnd, ChannelTablesAndNamelists) {
  const std::vector<Row> all = sample("QMCH_DATA");
  std::multiset<std::string> kinds;
  // A cluster channel appears twice under the same name, once as a definition and once as a
  // cluster queue manager with type 254. The prefix keeps the two apart, and the multiset would
  // reveal a row returned twice: seven definitions and two cluster rows make nine.
  for (const Row& row : all) kinds.insert(row.at("chtype") == "254" ? "cluster " + row.at("chname") : row.at("chname"));
  EXPECT_EQ(kinds, (std::multiset<std::string>{"FROM.HUB", "SVR.EXITS", "SVR.PLAIN", "TO.CL1.QMOND", "TO.CL1.QMREPOS",
                                               "TO.HUB", "TO.SPOKE", "cluster TO.CL1.QMOND",
                                               "cluster TO.CL1.QMREPOS"}));
  for (const Row& row : sample("QMCH_DATA", {"--where", "CHTYPE=254"})) EXPECT_EQ(row.at("chtype"), "254");
  EXPECT_EQ(sample("QMCH_DATA", {"--where", "CHTYPE=254"}).size(), 2u);
  const std::vector<Row> channels = sample("QMCH_DATA", {"--where", "CHTYPE!=254"});
  EXPECT_EQ(channels.size(), 7u);
  for (const Row& row : channels) EXPECT_NE(row.at("chtype"), "254");
  // The two groups split the table, 2 + 7 = 9, so a row lost or repeated when groups are combined
  // changes the count.
  EXPECT_EQ(sample("QMCH_DATA", {"--where", "CHTYPE=254", "--or", "--where", "CHTYPE!=254"}).size(), 9u);
  // Both terms are needed: the name alone would also select the channel's definition row.
  const std::vector<Row> repos = sample("QMCH_DATA", {"--where", "CHNAME=TO.CL1.QMREPOS", "--where", "CHTYPE=254"});
  ASSERT_EQ(repos.size(), 1u);
  EXPECT_EQ(repos[0].at("clusqmgr"), "QMREPOS");
  EXPECT_EQ(repos[0].at("cluster"), "CL1");

  std::set<std::string> states;
  for (const Row& row : sample("QMCHAN_ST")) states.insert(row.at("chname") + " " + row.at("status"));
  EXPECT_EQ(states, (std::set<std::string>{"FROM.HUB 3", "TO.HUB 5", "TO.SPOKE 6"}));
  const std::vector<Row> hub = sample("QMCHAN_ST", {"--where", "CHNAME=TO.HUB"});
  ASSERT_EQ(hub.size(), 1u);
  EXPECT_EQ(hub[0].at("kaint"), "-2");
  EXPECT_EQ(hub[0].at("maxmsgl"), "-1");

  const std::vector<Row> namelist = sample("QMNAMELS", {"--where", "NAMELIST=NL.SMALL"});
  ASSERT_EQ(namelist.size(), 1u);
  // The names are joined by a blank, in the order of the definition.
  EXPECT_EQ(namelist[0].at("nlnames"), "APP.IN APP.EMPTY");
  EXPECT_EQ(namelist[0].at("nlcount"), "2");
  EXPECT_EQ(namelist[0].at("unldesc"), "two queues");
}

// A generic name (ending in "*") selects what it names on every table whose
// name term narrows the inquiry: the rows the queue manager answered for it
// are kept, never dropped by a literal comparison with the "*".
TEST_F(OnDemandEndToEnd, GenericNamesSelectWhatTheyName) {
  const struct {
    const char* table;
    const char* term;
    const char* column;
    std::set<std::string> names;
  } cases[] = {
      {"QMQ_DATA", "QNAME=APP.*", "qname", {"APP.IN", "APP.EMPTY"}},
      {"QMQ_DEF", "QNAME=APP.I*", "qname", {"APP.IN"}},
      {"QMQ_QU_ST", "QNAME=APP.E*", "qname", {"APP.EMPTY"}},
      {"QMQ_HDL_ST", "QNAME=APP.E*", "qname", {"APP.EMPTY"}},
      {"QMCH_DATA", "CHNAME=TO.CL1.*", "chname", {"TO.CL1.QMOND", "TO.CL1.QMREPOS"}},
      {"QMCHAN_ST", "CHNAME=TO.*", "chname", {"TO.HUB", "TO.SPOKE"}},
      {"QMCH_DEF", "CHNAME=SVR.*", "chname", {"SVR.PLAIN", "SVR.EXITS"}},
      {"QMNAMELS", "NAMELIST=NL.*", "namelist", {"NL.SMALL"}},
      {"QMLSSTATUS", "LSNAME=L*", "lsname", {"L1", "L2"}},
      {"QMQ_DATA", "QNAME=NONE.*", "qname", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(setOf(columnOf(sample(c.table, {"--where", c.term}), c.column)), c.names) << c.table << " " << c.term;
  }
  const std::set<std::string> others = setOf(columnOf(sample("QMQ_DATA", {"--where", "QNAME!=APP.*"}), "qname"));
  // Guards the next check, which an empty answer would pass without proving anything.
  EXPECT_FALSE(others.empty());
  EXPECT_FALSE(others.count("APP.IN")) << "not equal to a generic name leaves out what it names";
}

// On QMCH_DEF, CLUSQMGR (and CLUSTER beside it) select the cluster queue
// managers whose names begin with the value; "not equal" on the channel name
// leaves that channel out.
TEST_F(OnDemandEndToEnd, ChannelDefinitionClusterTermsSelectNamesThatBeginWithThem) {
  const struct {
    std::vector<std::string> where;
    std::set<std::string> channels;
  } cases[] = {
      {{"CLUSQMGR=QMR"}, {"TO.CL1.QMREPOS"}},
      {{"CLUSQMGR=QM", "CLUSTER=CL"}, {"TO.CL1.QMOND", "TO.CL1.QMREPOS"}},
      {{"CLUSQMGR=QMX"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options;
    // Each term gets its own --where, and terms without --or between them must all hold. The
    // second case becomes --where CLUSQMGR=QM --where CLUSTER=CL.
    for (const std::string& term : c.where) options.insert(options.end(), {"--where", term});
    EXPECT_EQ(setOf(columnOf(sample("QMCH_DEF", options), "chname")), c.channels) << c.where[0];
  }
  const std::set<std::string> others = setOf(columnOf(sample("QMCH_DEF", {"--where", "CHNAME!=SVR.PLAIN"}), "chname"));
  EXPECT_TRUE(others.count("SVR.EXITS")) << "every other channel";
  EXPECT_FALSE(others.count("SVR.PLAIN"));
}

TEST_F(OnDemandEndToEnd, ChannelParameterRows) {
  // Compares vectors, so the order of the parameter rows is checked as well as their presence.
  EXPECT_EQ(columnOf(sample("QMCH_DEF", {"--where", "CHNAME=SVR.PLAIN"}), "parm_name"),
            (std::vector<std::string>{"1", "2", "4", "5", "7", "10", "15", "20", "21", "22", "23", "24", "25", "26",
                                      "30", "43", "59", "60", "61", "62", "63", "64", "65"}));
  std::vector<std::string> sendExits;
  for (const Row& row : sample("QMCH_DEF", {"--where", "CHNAME=SVR.EXITS"})) {
    if (row.at("parm_name") == "26") sendExits.push_back(row.at("parm_value"));
    EXPECT_EQ(row.at("uparm_val"), row.at("parm_value")) << row.at("parm_name");
  }
  // Send exits share parameter 26 and come two to a row, each row numbered from 1. Five names
  // therefore give three rows, the last holding a single name.
  EXPECT_EQ(sendExits, (std::vector<std::string>{"(1) " + exitName('A') + "," + exitName('B'),
                                                 "(2) " + exitName('C') + "," + exitName('D'),
                                                 "(3) " + exitName('E')}));
  const std::vector<Row> cluster = sample("QMCH_DEF", {"--where", "CHLTYPE=254"});
  EXPECT_EQ(setOf(columnOf(cluster, "chname")), (std::set<std::string>{"TO.CL1.QMOND", "TO.CL1.QMREPOS"}));
  for (const Row& row : cluster) EXPECT_EQ(row.at("chltype"), "254");
}

TEST_F(OnDemandEndToEnd, ConnectionsStatusAndListeners) {
  const std::vector<Row> objects = sample("QMCONNOBJ");
  // The connection id is not known beforehand, so it is taken from the row for APP.EMPTY and then
  // used to find the same program in the other tables.
  std::string holder;
  for (const Row& row : objects)
    if (row.at("objname") == "APP.EMPTY") holder = row.at("connid");
  // Also fails when no row named APP.EMPTY, since holder is then still empty.
  ASSERT_EQ(holder.size(), 48u);
  const std::vector<Row> ofHolder = sample("QMCONNOBJ", {"--where", "CONNID=" + holder});
  ASSERT_FALSE(ofHolder.empty());
  for (const Row& row : ofHolder) {
    EXPECT_EQ(row.at("connid"), holder);
    // The id is split over two columns; extconn comes first, and both together give the whole of
    // connid.
    EXPECT_EQ(row.at("extconn") + row.at("conn"), holder);
  }
  const auto apps = agftest::byColumn(sample("QMCONNAPP"), "connid");
  // Must be an ASSERT, because at() below throws when the key is absent.
  ASSERT_TRUE(apps.count(holder));
  EXPECT_EQ(apps.at(holder).at("connopts").size(), 8u);

  const std::vector<Row> status = sample("QMCURSTAT");
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].at("cmdserv"), "2");
  EXPECT_EQ(status[0].at("qmname"), kQMgr);

  std::multiset<std::string> listeners;
  for (const Row& row : sample("QMLSSTATUS")) listeners.insert(row.at("lsname") + " " + row.at("status"));
  // L1 was started and L2 only defined, so a listener that is not running must still have a row,
  // with status 0.
  EXPECT_EQ(listeners, (std::multiset<std::string>{"L1 2", "L2 0"}));
}

}  // namespace
