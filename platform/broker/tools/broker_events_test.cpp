// The broker's publish/subscribe events that vxsibrk publishes on request.
#include "broker/tools/broker_events.h"

#include <gtest/gtest.h>

namespace broker::tools {
namespace {

// Compares whole strings, so a change in element order, attribute quoting or the closing of
// elements in the body shows up here as well as a wrong topic.
TEST(BrokerEvents, TopicsAndBodiesOfEachKind) {
  const std::string engine = "<Broker label=\"B\"><ControlGroup><DynamicSubscriptionEngine>";
  const std::string end = "</DynamicSubscriptionEngine></ControlGroup></Broker>";
  const struct {
    const char* kind;
    const char* action;
    const char* name;
    std::string topic, body;
  } cases[] = {
      {"topic", "create", "a/b", "$SYS/Broker/B/Topic/a/b", engine + "<Topic name=\"a/b\"><Create/></Topic>" + end},
      {"subscription", "delete", "a", "$SYS/Broker/B/Subscription/a", engine + "<Topic name=\"a\"><Delete/></Topic>" + end},
      {"cloned", "change", "t", "$SYS/Broker/B/ClonedSubscriptionState/B", engine + "<Topic name=\"t\"><Change/></Topic>" + end},
      {"neighbour", "create", "N1", "$SYS/Broker/B/Neighbour/N1", engine + "<Create/>" + end},
      {"pubsubconfig", "change", "x", "$SYS/Broker/B/PubSubConfig", engine + "<Change/>" + end},
      {"security", "delete", "", "$SYS/Broker/B/Delete/Security", ""},
      {"warning", "", "Q1", "$SYS/Broker/B/warning/overflow/Queue/Q1", ""},
  };
  for (const auto& c : cases) {
    auto publication = brokerEvent("B", c.kind, c.action, c.name);
    // An assertion that stops the test, because the lines below dereference the optional.
    ASSERT_TRUE(publication.has_value()) << c.kind;
    EXPECT_EQ(publication->topic, c.topic) << c.kind;
    EXPECT_EQ(publication->body, c.body) << c.kind;
  }
  // "remove" maps to no element, which brokerEvent takes as an unknown action.
  EXPECT_FALSE(brokerEvent("B", "topic", "remove", "a"));
  EXPECT_FALSE(brokerEvent("B", "topic", "create", ""));
  // Refused by the warning's own name check, which runs before the action is looked at.
  EXPECT_FALSE(brokerEvent("B", "warning", "", ""));
  // A good action and name pass the earlier checks, so this reaches the final return.
  EXPECT_FALSE(brokerEvent("B", "other", "create", "a"));
}

}  // namespace
}  // namespace broker::tools
