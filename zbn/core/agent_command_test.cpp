// The take-action syntax of the broker agent, the target node of a reflex
// action on a table without ORIGINNODE, and commands that come once the
// agent's stop has begun.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "agf/agf.h"
#include "agf/framework_internal.h"
#include "agf/requests.h"
#include "agf/take_action.h"
#include "agf/test_tables.h"
#include "zbn/broker/broker_actions.h"
#include "zbn/core/agent.h"
#include "zbn/runtime/testing/collector_double.h"
#include "zbn/runtime/testing/message_capture.h"

namespace zbn {
namespace {

struct Parsed {
  int result;
  int number;
  std::string component;
  std::string options;
};

Parsed parse(const char* command, const std::vector<std::string>& brokers = {"BRK1", "MyBroker"}) {
  Parsed parsed{};
  char component[1024];
  char options[1024];
  parsed.result = ZBN_ParseTakeAction(command, brokers, parsed.number, component, options);
  parsed.component = component;
  parsed.options = options;
  return parsed;
}

TEST(TakeActionSyntax, ParseCommand) {
  struct Case {
    const char* what;
    const char* command;
    int result;
    int number;
    const char* component;
    const char* options;
  } cases[] = {
      {"start", "BN vxsistart 'BRK1'", 0, 1, "\"BRK1\"", ""},
      {"stop and queue manager", "BN vxsistop-q 'BRK1'", 0, 3, "\"BRK1\"", ""},
      {"change trace with options", "BN vxsichangetrace 'BRK1' '-u -l debug'", 0, 4, "\"BRK1\"", "-u -l debug"},
      {"configuration manager as written", "BN vxsistop 'ConfigMgr'", 0, 2, "ConfigMgr", ""},
      {"upper-case verb", "BN VXSISTART 'BRK1'", 0, 1, "\"BRK1\"", ""},
      {"user name server in another case, trimmed", "BN vxsistart ' usernameserver '", 0, 1, "usernameserver", ""},
      {"quoted name resolved to the discovered spelling", "BN vxsistart 'mybroker'", 0, 1, "\"MyBroker\"", ""},
      {"unknown broker passed on as written", "BN vxsistart 'Other'", 0, 1, "\"Other\"", ""},
      {"collapsed apostrophes", "BN vxsichangetrace 'BRK1''-l normal'", 9080, 4, "\"BRK1\"", ""},
      {"extra quoted part after the options", "BN vxsichangetrace 'BRK1' '-l' 'x'", 9082, 4, "\"BRK1\"", "-l"},
      {"a word after the component of a start", "BN vxsistart 'BRK1' now", 9082, 1, "\"BRK1\"", ""},
      {"a quoted part after the component of a stop", "BN vxsistop 'BRK1' 'x'", 9082, 2, "\"BRK1\"", ""},
      {"second word after the verb", "BN vxsistart now 'BRK1'", 9080, 1, "", ""},
      {"missing component", "BN vxsistart", 9078, 1, "", ""},
      {"broker command", "BN startflow 'EG1' 'F1'", 5, 0, "", ""},
      {"no text after the prefix", "BN ", 9077, 0, "", ""},
      {"only blanks after the prefix", "BN    ", 9077, 0, "", ""},
      {"only an apostrophe", "BN '", 9077, 0, "", ""},
      {"under three characters", "BN", 9077, 0, "", ""},
      {"empty", "", 9077, 0, "", ""},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.command);
    EXPECT_EQ(parsed.result, c.result) << c.what;
    EXPECT_EQ(parsed.number, c.number) << c.what;
    EXPECT_EQ(parsed.component, c.component) << c.what;
    EXPECT_EQ(parsed.options, c.options) << c.what;
  }
}

TEST(TakeActionSyntax, AnExactSpellingWinsOverAnotherCase) {
  EXPECT_EQ(parse("BN vxsistart 'brk'", {"BRK", "brk", "Brk"}).component, "\"brk\"");
  EXPECT_EQ(parse("BN vxsistart 'bRk'", {"BRK", "brk", "Brk"}).component, "\"Brk\"") << "the last of any case";
}

class Discard : public agf::RowConsumer {
 public:
  int deliver(const char*, size_t, size_t) override { return 0; }
};

TEST(TakeActionTarget, ATableWithoutOriginNodeGives9075) {
  static const int registered = ztsqueue_init();
  (void)registered;
  agf::wire::Query query;
  query.table = "ZTSQUEUE";
  std::string error;
  qnagf* request = agf::openRequest(query, "tester", std::make_shared<Discard>(), error);
  ASSERT_NE(request, nullptr) << error;
  ZBNAgent agent;
  char node[33] = "untouched";
  EXPECT_EQ(agent.GetNodeSubNode(request, 0, node), 9075);
  EXPECT_STREQ(node, "");
  agf::closeRequest(request);
}

// A broker collector in the agent's list that counts the commands handed to it.
class CountingCollector : public testing::CollectorDouble {
 public:
  CountingCollector() : CollectorDouble("BRK1") {}
  void takeAction(QnagfAutomationCapsule*, int, char*) override { ++handed; }
  std::atomic<int> handed{0};
};

// The stop leaves the subnodes listed until the agent ends: a command that
// the framework hands in meanwhile (queued behind the stop's hold of the list,
// or come later) would reach the broker collector, which still sends until its
// clean-up, while the stop had woken its wait for the answer. Once the stop
// has begun every command is answered once, as the stop gives a broker command
// up, and none reaches a collector or the discovery's programs.
TEST(TakeActionAtStop, ACommandTakenOnceTheStopHasBegunIsNeitherRunNorSent) {
  testing::MessageCapture capture;
  ZBNAgent agent;
  pZBNAgent = &agent;
  AGF_RegisterCommandCallback("BN", ZBNAgent::ZBN_CommandCallback);
  CountingCollector collector;
  char name[] = "BRK1";
  agent.addSubnode(name, &collector);
  std::string error;
  ASSERT_TRUE(agf::runAction("BRK1::ZBNB", "BN mflowstop 'G1' 'F1'", "ann", error)) << error;
  ASSERT_EQ(collector.handed.load(), 1) << "before the stop a command reaches the collector";

  agent.shutdownAgent();
  for (const char* command : {"BN mflowstop 'G1' 'F1'", "BN retainedpubdelete 'a/b'", "BN resetStatistics",
                              "BN createUserStatistics '5'", "BN vxsistop 'BRK1'"}) {
    const size_t before = capture.messages().size();
    const auto outcome = agf::runAction("BRK1::ZBNB", command, "ann", error);
    ASSERT_TRUE(outcome) << error;
    EXPECT_TRUE(outcome->hasResult) << command;
    EXPECT_EQ(outcome->result, ZBN_Broker_Actions::kGivenUpReason) << command;
    int reports = 0;
    const auto messages = capture.messages();
    for (size_t i = before; i < messages.size(); ++i) reports += messages[i].id == "ZBNA076I";
    EXPECT_EQ(reports, 1) << command;
  }
  EXPECT_EQ(collector.handed.load(), 1) << "no command after the stop reached the collector";
  agent.removeSubnode(&collector);
  pZBNAgent = nullptr;
}

}  // namespace
}  // namespace zbn
