/*
 * Checks the statistics publications from three sides: when a stream is due, which intervals a
 * group's attributes give, and what the published topics and XML bodies contain. The schedule test
 * feeds one StatisticsSchedule a sequence of polls, so its steps depend on their order. The body
 * tests fill in figures by hand, render them, read the text back with parseXml and compare
 * attributes by element path, so they rely on the reader of xml.h as well.
 */
#include "broker/admin/statistics.h"

#include <gtest/gtest.h>

#include "broker/admin/statistics_schedule.h"
#include "broker/admin/xml.h"

namespace broker::admin {
namespace {

using Clock = StatisticsSchedule::Clock;
using std::chrono::seconds;

// A refused text is recorded as a failure with the parser's reason, and an empty element is
// returned so that the test goes on and its lookups report mismatches. ASSERT_TRUE would not
// compile here because the function returns a value.
XmlElement parsed(const std::string& text) {
  std::string error;
  auto root = parseXml(text, &error);
  EXPECT_TRUE(root) << error << "\n" << text;
  return root.value_or(XmlElement{});
}

// Takes the pointer straight from find(): a missing element and a missing attribute give two
// different marker texts, so a failed comparison shows which of them was absent.
std::string attr(const XmlElement* e, const char* name) {
  return e != nullptr ? e->attribute(name).value_or("<missing>") : "<no element>";
}

TEST(StatisticsSchedule, StreamsStartWhenFirstWantedAndAreDueEachInterval) {
  const Clock::time_point t0 = Clock::from_time_t(1'800'000'000);
  const StreamKey snap{"EG1", "F1", StreamKind::kSnapshot};
  const StreamKey pubsub{"EG1", "", StreamKind::kPubSub};
  StatisticsSchedule s;
  const struct {
    const char* name;
    std::map<StreamKey, double> wanted;
    int at;                        // seconds after t0
    // Group and flow compare before kind, so pubsub with its empty flow comes before snap with
    // flow F1.
    std::vector<StreamKey> due;    // in key order
    std::vector<int> starts;       // of each due stream
    int next;                      // seconds after t0; -1 for none
  } steps[] = {
      {"first sight starts the interval", {{snap, 20}}, 0, {}, {}, 20},
      {"not yet", {{snap, 20}}, 19, {}, {}, 20},
      {"a second stream starts later", {{snap, 20}, {pubsub, 60}}, 20, {snap}, {0}, 40},
      {"intervals missed are not made up", {{snap, 20}, {pubsub, 60}}, 85, {pubsub, snap}, {20, 20}, 105},
      {"a stream no longer wanted is forgotten", {{pubsub, 60}}, 100, {}, {}, 145},
      {"and starts anew when wanted again", {{snap, 20}, {pubsub, 60}}, 110, {}, {}, 130},
      {"nothing wanted", {}, 200, {}, {}, -1},
  };
  // The steps share s, so each starts from the streams the previous ones left. At 85 snap (due at
  // 40) and pubsub (due at 80) are both late; both began their interval at 20 and are next due at
  // 105 and 145. Dropping snap at 100 therefore leaves 145, and its return at 110 gives 130.
  for (const auto& step : steps) {
    const auto now = t0 + seconds(step.at);
    const std::vector<StatisticsSchedule::Due> due = s.due(step.wanted, now);
    // Has to stop the test on a mismatch, since the loop indexes the expected keys and starts by
    // the position of the actual ones.
    ASSERT_EQ(due.size(), step.due.size()) << step.name;
    for (size_t i = 0; i < due.size(); ++i) {
      EXPECT_EQ(due[i].key, step.due[i]) << step.name;
      EXPECT_EQ(due[i].start, t0 + seconds(step.starts[i])) << step.name;
      EXPECT_EQ(due[i].end, now) << step.name;
    }
    EXPECT_EQ(s.next(), step.next < 0 ? Clock::time_point::max() : t0 + seconds(step.next)) << step.name;
  }
}

TEST(StatisticsIntervals, GroupAttributesOrTheirDefaults) {
  // The last two rows hold values that must give way to the defaults: 0.5 and -1 for the snapshot,
  // a non-number and an empty text for the archive, 86401 for publish/subscribe.
  const struct {
    Attributes attributes;
    double snapshot, archive, pubsub;
  } cases[] = {
      {{}, 20, 3600, 0},
      {{{"statsSnapInterval", "5"}, {"statsArchiveInterval", "30"}, {"pubsubStatsInterval", "60"}}, 5, 30, 60},
      {{{"statsSnapInterval", "0.5"}, {"statsArchiveInterval", "x"}, {"pubsubStatsInterval", "86401"}}, 20, 3600, 0},
      {{{"statsSnapInterval", "-1"}, {"statsArchiveInterval", ""}, {"pubsubStatsInterval", "0"}}, 20, 3600, 0},
  };
  for (const auto& c : cases) {
    DeployGroup g;
    g.attributes = c.attributes;
    const StatisticsIntervals i = statisticsIntervals(g);
    EXPECT_EQ(i.snapshot, c.snapshot);
    EXPECT_EQ(i.archive, c.archive);
    EXPECT_EQ(i.pubsub, c.pubsub);
  }
}

// One flow with one thread and one node with one terminal, enough to fill each nested element
// once. In the four-figure entries the total is second, the maximum third and the minimum last, as
// the expectations on size, elapsed time and CPU time show.
FlowCount sampleCount() {
  FlowCount c;
  c.name = "F1";
  c.messages = 3;
  c.commits = 3;
  c.threadsInPool = 1;
  c.elapsed = {3, 300, 150, 50};
  c.cpu = {3, 30, 15, 5};
  // The total is above 4294967295, so a 32-bit step anywhere on the way to the XML would change
  // it.
  c.size = {3, 6000000000, 5999999000, 500};
  ThreadCount t;
  t.number = 1;
  t.messages = 3;
  c.threads.push_back(t);
  NodeCount n;
  n.label = "IN";
  n.type = "ComOrvVXInputNode";
  n.elapsed = {3, 9, 4, 2};
  n.outputTerminals = 1;
  n.terminals.push_back({"out", "Output", 3});
  c.nodes.push_back(n);
  return c;
}

TEST(StatisticsBodies, AnAccountingBodyCarriesWhatTheFlowProcessed) {
  DeployGroup g;
  g.label = "EG1";
  g.uuid = "g-uuid";
  DeployFlow f;
  f.label = "F1";
  // Terminal statistics are expected below because the node level is advanced; the archive part
  // shows that basic leaves them out.
  f.attributes = {{"StatsSnapThreadDataLevel", "basic"}, {"StatsSnapNodeDataLevel", "advanced"}};
  // 1800000000 is 2027-01-15 08:00:00 UTC; the extra 1500 microseconds check that times carry six
  // decimals, with leading zeros.
  const auto start = Clock::from_time_t(1'800'000'000) + std::chrono::microseconds(1500);
  AccountingInterval a{"BRK1", "b-uuid", &g, &f, AccountingKind::kSnapshot, start, start + seconds(20)};
  EXPECT_EQ(accountingTopic(a), "$SYS/Broker/BRK1/StatisticsAccounting/Snapshot/EG1/F1");
  const XmlElement root = parsed(accountingBody(a, sampleCount()));
  // The two record attributes differ in the capital S inside the word; the topic uses the spelling
  // of RecordCode.
  EXPECT_EQ(attr(&root, "RecordType"), "SnapShot");
  EXPECT_EQ(attr(&root, "RecordCode"), "Snapshot");
  const XmlElement* mf = root.find("MessageFlow");
  EXPECT_EQ(attr(mf, "BrokerUUID"), "b-uuid");
  EXPECT_EQ(attr(mf, "ExecutionGroupName"), "EG1");
  EXPECT_EQ(attr(mf, "ExecutionGroupUUID"), "g-uuid");
  EXPECT_EQ(attr(mf, "MessageFlowName"), "F1");
  EXPECT_EQ(attr(mf, "StartDate"), "2027-01-15");
  EXPECT_EQ(attr(mf, "StartTime"), "08:00:00.001500");
  EXPECT_EQ(attr(mf, "EndTime"), "08:00:20.001500");
  EXPECT_EQ(attr(mf, "TotalInputMessages"), "3");
  EXPECT_EQ(attr(mf, "TotalSizeOfInputMessages"), "6000000000") << "64-bit totals are written whole";
  EXPECT_EQ(attr(mf, "MaximumElapsedTime"), "150");
  EXPECT_EQ(attr(mf, "MinimumCPUTime"), "5");
  EXPECT_EQ(attr(mf, "TotalNumberOfCommits"), "3");
  EXPECT_EQ(attr(mf, "NumberOfThreadsInPool"), "1");
  EXPECT_EQ(attr(root.find("Threads"), "Number"), "1");
  EXPECT_EQ(attr(root.find("Threads.ThreadStatistics"), "TotalNumberOfInputMessages"), "3");
  EXPECT_EQ(attr(root.find("Nodes"), "Number"), "1");
  EXPECT_EQ(attr(root.find("Nodes.NodeStatistics"), "CountOfInvocations"), "3");
  EXPECT_EQ(attr(root.find("Nodes.NodeStatistics"), "Type"), "ComOrvVXInputNode");
  EXPECT_EQ(attr(root.find("Nodes.NodeStatistics.TerminalStatistics"), "Label"), "out");
  EXPECT_EQ(attr(root.find("Nodes.NodeStatistics.TerminalStatistics"), "CountOfInvocations"), "3");

  // The archive's own levels: none for threads, basic for nodes (no terminals).
  f.attributes = {{"StatsArchiveNodeDataLevel", "basic"}};
  // The interval was built with the address of f, so the attributes just replaced apply to it and
  // only the kind has to change.
  a.kind = AccountingKind::kArchive;
  EXPECT_EQ(accountingTopic(a), "$SYS/Broker/BRK1/StatisticsAccounting/Archive/EG1/F1");
  const XmlElement archive = parsed(accountingBody(a, sampleCount()));
  EXPECT_EQ(attr(&archive, "RecordType"), "Archive");
  // The same sample still holds one thread, so the 0 comes from the level and not from the data.
  EXPECT_EQ(attr(archive.find("Threads"), "Number"), "0");
  EXPECT_EQ(archive.find("Threads.ThreadStatistics"), nullptr);
  EXPECT_EQ(attr(archive.find("Nodes"), "Number"), "1");
  EXPECT_EQ(archive.find("Nodes.NodeStatistics.TerminalStatistics"), nullptr);
}

TEST(StatisticsBodies, PublishSubscribeBodiesCarryTheDeliveredCounts) {
  DeployGroup g;
  g.label = "EG1";
  PubSubFigures f;
  f.broker = "BRK1";
  f.group = &g;
  f.clients = 2;
  f.neighbours = 1;
  f.subscriptions = 5;
  f.delivered.msgsReceived = 4;
  f.delivered.msgsSent = (uint64_t{1} << 32) + 7;  // wraps as a 32-bit counter
  f.delivered.bytesSent = 900;
  f.delivered.topics["a/b"] = {6, 600};
  // The 999 milliseconds show that time stamps are cut to whole seconds: rounding would give
  // 08:00:01.
  f.time = Clock::from_time_t(1'800'000'000) + std::chrono::milliseconds(999);
  const auto publications = pubsubPublications(f);
  // The bodies are read by index below, so a different count must end the test here.
  ASSERT_EQ(publications.size(), 4u);
  const std::string prefix = "$SYS/Broker/BRK1/ExecutionGroup/EG1/Statistics";
  EXPECT_EQ(publications[0].first, prefix);
  EXPECT_EQ(publications[1].first, prefix + "/Multicast/Summary");
  EXPECT_EQ(publications[2].first, prefix + "/Multicast/Groups");
  EXPECT_EQ(publications[3].first, prefix + "/Multicast/Topics");

  // find() starts at the children of the root, so the root's own name is not part of the path.
  const std::string report = "ExecutionGroup.DynamicSubscriptionEngine.ReportResponse.";
  const XmlElement statistics = parsed(publications[0].second);
  EXPECT_EQ(attr(statistics.find("ExecutionGroup"), "label"), "EG1");
  const XmlElement* wide = statistics.find(report + "ExecutionGroupWideStatistics");
  EXPECT_EQ(attr(wide, "clientCount"), "2");
  EXPECT_EQ(attr(wide, "neighbourCount"), "1");
  EXPECT_EQ(attr(wide, "subscriptionCount"), "5");
  EXPECT_EQ(attr(wide, "timeStamp"), "2027-01-15 08:00:00");
  // 4294967296 + 7 is reduced modulo 4294967296, which leaves 7.
  EXPECT_EQ(attr(statistics.find(report + "ClientStatistics"), "msgsSent"), "7");
  EXPECT_EQ(attr(statistics.find(report + "ClientStatistics"), "msgsReceived"), "4");
  // Only the delivered figures were filled in, and they appear under the clients; the neighbours
  // report zero.
  EXPECT_EQ(attr(statistics.find(report + "NeighbourStatistics"), "bytesSent"), "0");

  const XmlElement summary = parsed(publications[1].second);
  EXPECT_EQ(attr(summary.find(report + "MulticastStatistics"), "timestamp"), "2027-01-15 08:00:00");
  EXPECT_EQ(attr(summary.find(report + "MulticastStatistics.Topic"), "bytesSent"), "900");
  const XmlElement groups = parsed(publications[2].second);
  EXPECT_EQ(attr(groups.find(report + "MulticastStatistics.Group"), "name"), "ALL");
  EXPECT_EQ(attr(groups.find(report + "MulticastStatistics.Group"), "msgsSent"), "7");
  const XmlElement topics = parsed(publications[3].second);
  const XmlElement* topic = topics.find(report + "MulticastStatistics.Topic");
  EXPECT_EQ(attr(topic, "name"), "a/b");
  EXPECT_EQ(attr(topic, "msgsSent"), "6");
  // Compares the two bodies with each other instead of a literal: the group must have the same
  // address in both.
  EXPECT_EQ(attr(topics.find(report + "MulticastStatistics.Topic.Group"), "address"),
            attr(groups.find(report + "MulticastStatistics.Group"), "address"));
}

}  // namespace
}  // namespace broker::admin
