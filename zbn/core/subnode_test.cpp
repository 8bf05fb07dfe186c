// Subnode names, and what registering and deregistering a subnode report.
#include "zbn/broker/subnode.h"

#include <gtest/gtest.h>

#include <string>

#include "agf/subnode.h"
#include "zbn/runtime/periodic_collector.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/core/agent.h"

namespace zbn {
namespace {

// A collector that does no work: a subnode under test needs its node type, and the other overrides
// make the class concrete.
class NamedCollector : public ZBN_Collector {
 public:
  NamedCollector() : ZBN_Collector(60, 1) {}
  char* getNodeType() override { return nodeType_; }
  char* getCollectorName() override { return nodeType_; }
  char* getCollectorNameNative() override { return nodeType_; }
  int getCollectorStatus() override { return 0; }
  void takeAction(QnagfAutomationCapsule*, int, char*) override {}
  int initCollector() override { return 0; }
  int runCycle() override { return 0; }
  int cleanupCollector() override { return 0; }

 private:
  // Four characters and the terminator; not const, because the getters return char*.
  char nodeType_[5] = "ZBNB";
};

// The limit of 32 covers the whole name, and only the broker part is shortened. ":X1:ZBNB" takes 8
// bytes and leaves 24 for the broker; "::ZBNB" takes 6 and leaves 26.
TEST(Subnode, NamesJoinBrokerAgentIdAndNodeType) {
  struct Case {
    const char* what;
    const char* broker;
    const char* agentId;
    const char* expected;
  } cases[] = {
      {"no agent id", "BRK1", "", "BRK1::ZBNB"},
      {"agent id X1", "BRK1", "X1", "BRK1:X1:ZBNB"},
      {"cut to 32", "BROKER_WITH_A_VERY_LONG_NAME_INDEED", "X1", "BROKER_WITH_A_VERY_LONG_:X1:ZBNB"},
      {"blanks", "MY BROKER 1", "", "MY_BROKER_1::ZBNB"},
      // "A" and twenty "é" (two bytes each): 26 bytes leave room for the
      // "A" and twelve "é", never for half of the thirteenth.
      {"cut at a character", "A\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                             "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "", "A\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9::ZBNB"},
  };
  NamedCollector collector;
  for (const Case& c : cases) {
    ZBN_Subnode subnode(c.broker, c.agentId, &collector);
    EXPECT_STREQ(subnode.getNodeChars(), c.expected) << c.what;
    EXPECT_LE(std::strlen(subnode.getNodeChars()), 32u) << c.what;
    // The origin node is the same name padded with blanks to 128 bytes, with a terminator after
    // them at index 128.
    const std::string padded(subnode.getOriginnode(), 128);
    EXPECT_EQ(padded, std::string(c.expected) + std::string(128 - std::strlen(c.expected), ' ')) << c.what;
    EXPECT_EQ(subnode.getOriginnode()[128], '\0') << c.what;
    EXPECT_EQ(subnode.getCollector(), &collector);
  }
}

// Registering and deregistering each send once, so a failing send must be reported twice, while
// results 0 and 7 must add no message.
TEST(Subnode, SendResultsZeroAndSevenAreNotReported) {
  testing::MessageCapture capture;
  ZBNAgent agent;
  pZBNAgent = &agent;
  NamedCollector collector;
  struct Case {
    const char* what;
    int sendResult;
    bool reported;
  } cases[] = {{"sent", 0, false}, {"nothing pending", 7, false}, {"failed", 3, true}};
  for (const Case& c : cases) {
    agf::forceSubnodeResult("send", c.sendResult);
    ZBN_Subnode subnode("BRK9", "", &collector);
    // The capture keeps the messages of earlier cases, so counting starts at its present size.
    const size_t before = capture.messages().size();
    agent.registerSubnode(&subnode);
    agent.deregisterSubnode(&subnode);
    int sendFailures = 0;
    const auto messages = capture.messages();
    for (size_t i = before; i < messages.size(); ++i) sendFailures += messages[i].id == "ZBNA029E";
    EXPECT_EQ(sendFailures, c.reported ? 2 : 0) << c.what;
  }
  agf::forceSubnodeResult("send", -1);
  // The agent is local to this test, so the global pointer must not outlive it.
  pZBNAgent = nullptr;
}

}  // namespace
}  // namespace zbn
