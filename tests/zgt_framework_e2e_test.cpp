// End to end: a configuration agent built on the agent framework (a test
// application) registers with the framework stand-in and answers its node
// status, system-command, connection and properties tables through agfctl.
#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "agf_rows.h"
#include "agf_test_process.h"

namespace {

using agftest::Outcome;
using agftest::Process;
using agftest::Row;

// Variables the test agent reads at start; each test sets its own.
constexpr const char* kVariables[] = {"QNAGF_HEARTBEAT", "ZGT_TEST_DISCOVERED", "AGF_TRACE", "AGF_HUB_SERVER"};

// GoogleTest builds a new fixture object for each test, so agent_ is not shared between tests. A
// test first sets the variables it needs, then calls start(), then queries through agfctl() or
// sample(). It ends with stop() where it also wants the agent's trace, since that is in the output
// stop() returns.
class ZgtFrameworkEndToEnd : public testing::Test {
 protected:
  // Variables inherited from the shell that runs the tests would change the defaults some tests
  // expect, such as the expiry time "9".
  void SetUp() override {
    for (const char* name : kVariables) unsetenv(name);
  }
  // setenv changes the test process itself, so a value left here would reach the agent of the next
  // test.
  void TearDown() override {
    for (const char* name : kVariables) unsetenv(name);
  }

  // Must come after a test's setenv calls, as the agent reads its variables at start. A failed
  // ASSERT returns from this helper only; the test body goes on with its next line.
  void start() {
    std::string why;
    ASSERT_TRUE(agent_.start(ZGT_TEST_AGENT, why)) << why;
  }
  Outcome agfctl(std::vector<std::string> args) { return agent_.agfctl(AGFCTL, std::move(args)); }
  // Shuts the agent down and reads all it wrote.
  Outcome stop() {
    const Outcome shutdown = agfctl({"shutdown"});
    // EXPECT, not ASSERT: this function returns a value, and the agent's output is still collected
    // when the shutdown command fails, which helps to explain the failure.
    EXPECT_EQ(shutdown.status, 0) << shutdown.err;
    return agent_.process().finish(3000);
  }
  // The rows map column names to text, so numbers are compared as strings throughout.
  std::vector<Row> sample(const std::string& table, const std::vector<std::string>& options = {}) {
    return agftest::sampleRows(AGFCTL, agent_.socket(), table, options);
  }

  agftest::AgentUnderTest agent_;
};

// The full reason code of an exception of the configuration agent's package.
constexpr long fullCode(long number) { return (66L << 16) + number; }

// The checks look for pieces of the raw JSON text, so the order of keys and the absence of blanks
// are part of what is expected.
TEST_F(ZgtFrameworkEndToEnd, InfoShowsTheRegistration) {
  start();
  const Outcome info = agfctl({"--json", "info"});
  ASSERT_EQ(info.status, 0) << info.err;
  // Both values come from TestApplication: getProductCode() gives "TQ" and getVersion() gives
  // "01.02.03".
  EXPECT_NE(info.out.find("\"product\":\"TQ\",\"version\":\"01.02.03\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"affinities\":[\"0000000000000000000000000000000000000008000\","
                          "\"AFF_FEAT_AGENT_MGMT\",\"AFF_ZGT_TEST\"]"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("\"separator\":\"::\",\"nodetype\":\"RCACFG\",\"currency\":{\"version\":2,\"interval\":100}"),
            std::string::npos)
      << info.out;
  // The match runs from the opening to the closing bracket, so an added, missing or reordered
  // table fails it. TestApplication also names ZDWUENV, which is not expected here, while RNODESTS
  // is not among its names.
  EXPECT_NE(info.out.find("\"tables\":[{\"table\":\"ZGTSRCA\",\"registration\":\"RegisterClass\"},"
                          "{\"table\":\"ZGTCONN\",\"registration\":\"RegisterClass\"},"
                          "{\"table\":\"ZGTPRCA\",\"registration\":\"RegisterClass\"},"
                          "{\"table\":\"ZGTGRCAC\",\"registration\":\"RegisterClass\"},"
                          "{\"table\":\"ZGTURCAC\",\"registration\":\"RegisterClass\"},"
                          "{\"table\":\"ZGTACT\",\"registration\":\"RegisterClass\"},"
                          "{\"table\":\"RNODESTS\",\"registration\":\"RegisterWithManager\"}]"),
            std::string::npos)
      << info.out;

  // Without --json the same currency pair, version 2 and interval 100, is printed as "2/100".
  const Outcome text = agfctl({"info"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("currency:    2/100"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("RNODESTS  RegisterWithManager"), std::string::npos) << text.out;
}

TEST_F(ZgtFrameworkEndToEnd, ListShowsTheBindingsColumns) {
  start();
  const Outcome list = agfctl({"list", "ZGTCONN"});
  ASSERT_EQ(list.status, 0) << list.err;
  // The row size changes with any column added or widened, so a change to the table's layout shows
  // up here.
  EXPECT_NE(list.out.find("ZGTCONN (zdw, 184 bytes per row)"), std::string::npos) << list.out;
  for (const char* column : {"originnode", "rowno", "sampleno", "mgsys", "thrumgsys", "cappl", "rc", "reason",
                             "mgsysver"}) {
    // The two blanks before and the one after keep a name from matching inside a longer one:
    // "mgsys" is not found in "thrumgsys" or "mgsysver".
    EXPECT_NE(list.out.find(std::string("  ") + column + " "), std::string::npos) << column << "\n" << list.out;
  }
  // With no table named, the answer covers more than one application's tables; the first check
  // finds one of application ZDW.
  const Outcome all = agfctl({"--json", "list"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("{\"table\":\"RNODESTS\",\"application\":\"ZDW\""), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("{\"name\":\"udesc_val\",\"type\":\"utf8\",\"length\":128,\"offset\":2238}"),
            std::string::npos)
      << all.out;
}

TEST_F(ZgtFrameworkEndToEnd, NodeStatusCountsItsSamples) {
  // The name set here comes back in the two connection messages checked at the end, and the trace
  // setting below is there for those messages.
  setenv("AGF_HUB_SERVER", "HUB_TEST", 1);
  setenv("AGF_TRACE", "ZDW00AGT:state", 1);
  start();
  ASSERT_EQ(agfctl({"list", "RNODESTS"}).status, 0);  // the layout probe takes the first connection
  // Both samples belong to one watch, which is why the second row carries sample number 2 rather
  // than starting again at 1.
  const Outcome watch = agfctl({"--json", "watch", "RNODESTS", "--interval", "1", "--count", "2"});
  ASSERT_EQ(watch.status, 0) << watch.err;
  const auto rows = agftest::parseRows(watch.out);
  ASSERT_EQ(rows.size(), 2u) << watch.out;
  EXPECT_EQ(rows[0].at("sampleno"), "1");
  EXPECT_EQ(rows[1].at("sampleno"), "2");
  EXPECT_EQ(rows[0].at("nodetype"), "V");
  EXPECT_EQ(rows[0].at("o4online"), "Y");
  EXPECT_EQ(rows[0].at("product"), "TQ");
  EXPECT_EQ(rows[0].at("version"), "01.02.03");
  // "9" is the value with no user heartbeat; a heartbeat set by the user appears as "*INT: " and
  // its minutes instead.
  EXPECT_EQ(rows[0].at("expirytime"), "9");
  EXPECT_EQ(rows[0].at("affinities"), "AFF_ZGT_TEST");
  // The time differs from run to run, so just its length is checked.
  EXPECT_EQ(rows[0].at("timestamp").size(), 16u);
  const Outcome agent = stop();
  // The two searches are independent: both messages must be in the trace, but their order is not
  // checked.
  EXPECT_NE(agent.err.find("Agent Successfully Connected to Server HUB_TEST."), std::string::npos) << agent.err;
  EXPECT_NE(agent.err.find("Agent Successfully Reconnected to Server HUB_TEST."), std::string::npos) << agent.err;
}

TEST_F(ZgtFrameworkEndToEnd, UserHeartbeatSetsTheInterval) {
  setenv("QNAGF_HEARTBEAT", "5", 1);
  setenv("AGF_TRACE", "ZDW00AGT:state", 1);
  start();
  const auto rows = sample("RNODESTS");
  ASSERT_EQ(rows.size(), 1u);
  // The prefix tells a user's setting from the default, so this could not pass by a default that
  // happened to be 5.
  EXPECT_EQ(rows[0].at("expirytime"), "*INT: 5");
  const Outcome agent = stop();
  EXPECT_NE(agent.err.find("Using user defined heartbeat of 5 minutes."), std::string::npos) << agent.err;
}

// The heartbeat setting is read as a decimal number as atoi reads it: the
// leading digits set the interval ("5abc" is 5; past 32 bits it is held at
// the longest interval 32-bit seconds can carry).
struct HeartbeatCase {
  // Text given to QNAGF_HEARTBEAT, passed on unchanged, including a leading blank or sign.
  const char* value;
  // The whole expirytime column expected for that text.
  const char* expiry;
};

// A fixture class of its own, because the parameter type belongs to the class: here a pair of
// texts, in ZgtUnreadableHeartbeat a single one.
class ZgtReadableHeartbeat : public ZgtFrameworkEndToEnd, public testing::WithParamInterface<HeartbeatCase> {};

TEST_P(ZgtReadableHeartbeat, SetsTheInterval) {
  setenv("QNAGF_HEARTBEAT", GetParam().value, 1);
  // Error tracing has to be on, or the missing warning checked at the end would prove nothing.
  setenv("AGF_TRACE", "ZDW00AGT:error", 1);
  start();
  const auto rows = sample("RNODESTS");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("expirytime"), GetParam().expiry) << "'" << GetParam().value << "'";
  const Outcome agent = stop();
  EXPECT_EQ(agent.err.find("is invalid, using default."), std::string::npos) << agent.err;
}

// 4294967301 is 2^32 + 5, so cutting it to 32 bits would wrongly give 5. The expected 35791394 is
// 2147483647 / 60 rounded down, the most minutes whose seconds fit a signed 32-bit number.
INSTANTIATE_TEST_SUITE_P(Values, ZgtReadableHeartbeat,
                         testing::Values(HeartbeatCase{"5abc", "*INT: 5"}, HeartbeatCase{" 5", "*INT: 5"},
                                         HeartbeatCase{"+5", "*INT: 5"}, HeartbeatCase{"5 6", "*INT: 5"},
                                         HeartbeatCase{"4294967301", "*INT: 35791394"}));

// One that reads as less than 1 (no digits, 0, negative) sets nothing: the
// default interval holds and the trace says so.
class ZgtUnreadableHeartbeat : public ZgtFrameworkEndToEnd, public testing::WithParamInterface<const char*> {};

TEST_P(ZgtUnreadableHeartbeat, KeepsTheDefault) {
  setenv("QNAGF_HEARTBEAT", GetParam(), 1);
  setenv("AGF_TRACE", "ZDW00AGT:error", 1);
  start();
  const auto rows = sample("RNODESTS");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("expirytime"), "9");
  const Outcome agent = stop();
  // The value is repeated as it was given. For the empty one, two blanks stay between "interval"
  // and "is".
  const std::string warning = std::string("User defined heartbeat interval ") + GetParam() + " is invalid, using default.";
  EXPECT_NE(agent.err.find(warning), std::string::npos) << agent.err;
}

// The empty text is a variable that is set but has no digits. Unlike an unset variable, it must
// produce the warning.
INSTANTIATE_TEST_SUITE_P(Values, ZgtUnreadableHeartbeat, testing::Values("abc", "", "0", "-5"));

TEST_F(ZgtFrameworkEndToEnd, SystemCommandEchoesTheRequest) {
  start();
  // --where takes the column and value as one NAME=VALUE argument, --equals takes them as two.
  // Command type 2 makes ScriptedCommand set the codes 12 and 34 expected below.
  const auto rows = sample("ZGTSRCA", {"--where", "ORIGINNODE=CM1", "--where", "MGSYS=QM1", "--where",
                                       "THRUMGSYS=QM0", "--where", "CAPPL=GT", "--where", "CMDTYPE=2", "--equals",
                                       "ATTRBLOB", "<26;0;1;host;>"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("originnode"), "CM1");
  EXPECT_EQ(rows[0].at("mgsys"), "QM1");
  EXPECT_EQ(rows[0].at("thrumgsys"), "QM0");
  EXPECT_EQ(rows[0].at("cappl"), "GT");
  EXPECT_EQ(rows[0].at("cmdtype"), "2");
  EXPECT_EQ(rows[0].at("attrblob"), "<26;0;1;host;>");
  EXPECT_EQ(rows[0].at("rc"), "12");
  EXPECT_EQ(rows[0].at("reason"), "34");
  // The request named no REQTYPE and ScriptedCommand sets no output, so these two columns show
  // their empty values.
  EXPECT_EQ(rows[0].at("reqtype"), "0");
  EXPECT_EQ(rows[0].at("outblob"), "");

  // Attribute text that does not read whole runs no command: the reader would
  // find no member in it, and the command would run without its attributes.
  const auto refused = sample("ZGTSRCA", {"--where", "MGSYS=QM1", "--where", "CMDTYPE=2", "--where",
                                          "ATTRBLOB=26;0;1;host;"});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].at("attrblob"), "26;0;1;host;");
  // Type 2 would have answered 12 and 34, so 446 with reason 0 shows that process() never set its
  // codes. The refused text is still echoed.
  EXPECT_EQ(refused[0].at("rc"), "446");
  EXPECT_EQ(refused[0].at("reason"), "0");
}

TEST_F(ZgtFrameworkEndToEnd, SystemCommandThatRaisesAnswers445) {
  start();
  // Type 3 raises CM_OUT_OF_STORAGE inside process(), before setRequestComplete() is reached; a
  // row must come back all the same.
  const auto rows = sample("ZGTSRCA", {"--where", "MGSYS=QM1", "--where", "CMDTYPE=3"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("rc"), "445");
  // fullCode(6158) is 66 * 65536 + 6158 = 4331534.
  EXPECT_EQ(rows[0].at("reason"), std::to_string(fullCode(6158)));
  EXPECT_EQ(rows[0].at("mgsys"), "QM1");
  // A recoverable exception costs the request, not the agent; type 4 in the next test is the
  // opposite case.
  EXPECT_TRUE(agent_.process().running());
}

TEST_F(ZgtFrameworkEndToEnd, NonRecoverableExceptionShutsTheAgentDown) {
  start();
  // Type 4 raises CM_QUIESCE. The row must still be answered before the agent goes down, and no
  // shutdown command is sent: the agent has to end by itself.
  const auto rows = sample("ZGTSRCA", {"--where", "CMDTYPE=4"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("rc"), "445");
  EXPECT_EQ(rows[0].at("reason"), std::to_string(fullCode(6712)));
  // zhpmain ends with the shutdown's code 1, which the agent returns.
  const Outcome agent = agent_.process().finish(3000);
  EXPECT_EQ(agent.status, 1) << agent.err;
}

TEST_F(ZgtFrameworkEndToEnd, ConnectionChecksRegisteredSystems) {
  start();
  // The agent's main() defines QMREG with version 7 before it starts processing, which is where
  // the version in the answer comes from.
  auto rows = sample("ZGTCONN", {"--where", "MGSYS=QMREG", "--where", "THRUMGSYS=VIA"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("rc"), "0");
  EXPECT_EQ(rows[0].at("mgsysver"), "7");
  EXPECT_EQ(rows[0].at("thrumgsys"), "VIA");

  // A named system that is not registered still gets a row, with code 4 and version 0, unlike the
  // request without a name below.
  rows = sample("ZGTCONN", {"--where", "MGSYS=QMNONE"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("rc"), "4");
  EXPECT_EQ(rows[0].at("reason"), "0");
  EXPECT_EQ(rows[0].at("mgsysver"), "0");

  EXPECT_TRUE(sample("ZGTCONN").empty());  // nothing discovered: no row
}

TEST_F(ZgtFrameworkEndToEnd, ConnectionDiscoversSystems) {
  setenv("ZGT_TEST_DISCOVERED", "QM1,QM2,QM3", 1);
  start();
  // With no MGSYS the agent asks ScriptedDiscovery, which splits the variable at its commas and
  // appends the names in order. The check below expects that order too.
  const auto rows = sample("ZGTCONN", {"--where", "THRUMGSYS=VIA"});
  EXPECT_EQ(agftest::columnOf(rows, "mgsys"), (std::vector<std::string>{"QM1", "QM2", "QM3"}));
  for (const Row& row : rows) {
    // The request gave no CAPPL, and the rows carry the application's product code.
    EXPECT_EQ(row.at("cappl"), "TQ");
    EXPECT_EQ(row.at("rc"), "0");
    EXPECT_EQ(row.at("mgsysver"), "0");
    EXPECT_EQ(row.at("thrumgsys"), "VIA");
  }
}

TEST_F(ZgtFrameworkEndToEnd, PropertiesAnswerPerSet) {
  start();
  const auto rows = sample("ZGTPRCA", {"--where", "REQTYPE=1"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("rc"), "0");
  const std::string& text = rows[0].at("attrblob");
  // The second attribute's value alone is 1100 characters, so the text is cut at the column's
  // 1024.
  ASSERT_EQ(text.size(), 1024u);
  // The first attribute takes 18 characters, "<28;0;1;01.02.03;>", which leaves the first two of
  // attribute 99.
  EXPECT_EQ(text.substr(0, 20), "<28;0;1;01.02.03;><9") << text.substr(0, 40);
  // ScriptedProperties returns a set for type 1 only; a request that completes without a set gives
  // no row.
  EXPECT_TRUE(sample("ZGTPRCA", {"--where", "REQTYPE=2"}).empty());
}

TEST_F(ZgtFrameworkEndToEnd, TakeActionReachesTheProgramsEntry) {
  start();
  // The result is 10 times the word count, so 30 shows that the runs of blanks did not produce
  // empty words.
  const Outcome words = agfctl({"action", "ONE  TWO   THREE"});
  ASSERT_EQ(words.status, 0) << words.err;
  EXPECT_NE(words.out.find("rc:      30"), std::string::npos) << words.out;

  ASSERT_EQ(agfctl({"list", "RNODESTS"}).status, 0);  // the layout probe comes first
  // A separate process, because agfctl() returns only when its command has ended, and the actions
  // below must be sent while the watch is open.
  Process watch({AGFCTL, "--json", "watch", "RNODESTS", "--count", "1"}, agent_.socket());
  // The offline row goes to the heartbeat request built last: once the watch
  // has opened its request, a SHUTDOWN reaches it and ends the watch.
  // The watch's process opens its request in its own time (real time, bounded generously).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A SHUTDOWN sent before the watch has opened its request cannot end it, so the action is
  // repeated. Past the deadline the loop just stops, and the checks on the finished watch decide.
  while (watch.running() && std::chrono::steady_clock::now() < deadline) {
    const Outcome shutdown = agfctl({"action", "SHUTDOWN"});
    ASSERT_EQ(shutdown.status, 0) << shutdown.err;
    // agf_sendCommand returns 0 for SHUTDOWN, not the 10 that its single word would otherwise
    // give.
    EXPECT_NE(shutdown.out.find("rc:      0"), std::string::npos) << shutdown.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const Outcome watched = watch.finish(3000);
  ASSERT_EQ(watched.status, 0) << watched.err;
  const auto rows = agftest::parseRows(watched.out);
  ASSERT_EQ(rows.size(), 1u) << watched.out;
  // "N" is the effect of SetOffline(); an agent that is online reports "Y" here.
  EXPECT_EQ(rows[0].at("o4online"), "N");
  const Outcome agent = stop();
  EXPECT_NE(agent.err.find("agf_sendCommand: 1 words, last 'SHUTDOWN'"), std::string::npos) << agent.err;
}

}  // namespace
