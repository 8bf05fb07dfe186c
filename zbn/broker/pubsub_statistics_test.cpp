// The publish/subscribe statistics sub-collector: accepted types, groups by
// label, the row walk by query type, trimming and the history switch.
#include "zbn/broker/pubsub_statistics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "zbn/runtime/testing/message_capture.h"
#include "zbn/broker/testing/pubsub_publication.h"
#include "zbn/broker/testing/statistics_publication.h"
#include "zbn_zbntpsmg_data.h"
#include "zbn_zbntpsms_data.h"
#include "zbn_zbntpsmt_data.h"
#include "zbn_zbntpsst_data.h"

namespace zbn {
namespace {

using testing::multicastBody;
using testing::ParsedPublication;
using testing::statisticsBody;

// Replaces the clock with a plain number and opens the retain count to the tests, so holds and
// waits can run out without sleeping. Time stands still until a test changes now.
class TestPubSubStatistics : public ZBN_PubSub_Statistics {
 public:
  using ZBN_PubSub_Statistics::ZBN_PubSub_Statistics;
  unsigned now = 500000;
  void setRetain(int retain) { retainRecentPubSubs_ = retain; }

 protected:
  unsigned currentSeconds() const override { return now; }
};

std::string text(const char* column, size_t width) {
  std::string s(column, width);
  // For a blank column npos + 1 wraps to 0, which gives the empty string.
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

class PubSubStatistics : public ::testing::Test {
 protected:
  void SetUp() override { statistics_.initialize(); }

  // Sends one publication through processEvent, the same entry for every kind; the event's type
  // decides which list gets the sample. Event and parsed document end with this call, so later
  // walks cannot rely on them.
  void publish(const std::string& type, const std::string& body) {
    ParsedPublication parsed(body);
    zbn_zbntbrev_data_t event = testing::eventOfType(type);
    statistics_.processEvent(&event, parsed.document(), parsed.message(), 0);
  }
  void stats(const std::string& label, const std::string& stamp, unsigned sent) {
    publish("Statistics", statisticsBody(label, stamp, sent));
  }

  // "group:time column:client messages sent rate" of every row one walk of ZBNTPSST yields.
  std::vector<std::string> walk(int queryType, int onDemand = 1, const char* groupFilter = nullptr) {
    std::vector<std::string> rows;
    zbn_zbntpsst_data_t row;
    std::memset(&row, 0, sizeof row);
    pubsubstatDataHandle cursor{};
    // Runs one complete walk: a return of 1 means the row was filled, anything else ends it. The
    // cursor carries the position between calls and must start as zero.
    while (statistics_.getPubSubStatData(&row, 0, &cursor, queryType, onDemand, const_cast<char*>(groupFilter),
                                         nullptr, nullptr) == 1) {
      // The text is the group label and the raw count of client messages sent, so a sample of
      // group B with 5 messages reads B:5.
      rows.push_back(text(row.exec_group, sizeof row.exec_group) + ":" + std::to_string(row.cmsent));
    }
    // At its end a walk must leave the cursor as it was at the start, so that the same cursor can
    // begin a new walk.
    const pubsubstatDataHandle zero{};
    EXPECT_EQ(std::memcmp(&cursor, &zero, sizeof cursor), 0) << "cursor not back to zero";
    return rows;
  }

  testing::MessageCapture capture_;
  // Declared before statistics_, which keeps its address: members are built in this order and
  // destroyed in reverse, so the collector outlives its user.
  testing::IdleBrokerCollector collector_;
  TestPubSubStatistics statistics_{&collector_};
};

using Rows = std::vector<std::string>;

// A type matches when the name ends there or goes on with a slash, which is why
// StatisticsAccounting is ignored, and case counts. The list numbers are the row kinds of the four
// tables.
TEST_F(PubSubStatistics, AcceptedAndIgnoredTypes) {
  struct Case {
    const char* type;
    int list;  // -1: ignored
  } cases[] = {{"Statistics", 0},        {"Statistics/Anything", 0}, {"StatisticsAccounting", -1},
               {"Multicast/Summary", 1}, {"Multicast/Groups", 2},    {"Multicast/Topics", 3},
               {"Multicast/Other", -1},  {"Status", -1},             {"statistics", -1}};
  for (const Case& c : cases) {
    // A new sub-collector for each case keeps groups made by earlier types out of the check.
    TestPubSubStatistics statistics(&collector_);
    // The body is the same for every type, so the choice of list can depend on nothing but the
    // event's type.
    ParsedPublication parsed(statisticsBody("EG", "2026-12-14 10:00:00", 1));
    zbn_zbntbrev_data_t event = testing::eventOfType(c.type);
    statistics.processEvent(&event, parsed.document(), parsed.message(), 0);
    if (c.list < 0) {
      EXPECT_TRUE(statistics.egroups().empty()) << c.type;
      continue;
    }
    ASSERT_EQ(statistics.egroups().size(), 1u) << c.type;
    for (int list = 0; list < 4; ++list)
      EXPECT_EQ(statistics.egroups()[0]->samples(list).size(), list == c.list ? 1u : 0u) << c.type << " " << list;
  }
}

// Two shared holders: the exclusive hold a writer asks for is refused (5), so
// the publication and the history switch are skipped with their messages.
TEST_F(PubSubStatistics, ARefusedLockSkipsTheWriterWithItsMessage) {
  // The thread takes the shared lock, reports it and keeps it until told to let go, so it is
  // released by the thread that took it. The promises are captured by reference and live until
  // after the join.
  std::promise<void> held, done;
  std::thread reader([&] {
    collector_.getPubSubStatDataAccessLock();
    held.set_value();
    done.get_future().wait();
    collector_.releasePubSubStatDataAccessLock();
  });
  // Waiting here makes sure the other hold is in place before this thread takes its own; without
  // it the writers could run against a single holder.
  held.get_future().wait();
  ASSERT_EQ(collector_.getPubSubStatDataAccessLock(), 0);
  // Both calls return while the lock is still held elsewhere: a refused writer gives up instead of
  // waiting, and its work is not made up later.
  stats("EG1", "2026-12-14 10:00:00", 1);
  statistics_.setHistoryRecording(1, 600);
  collector_.releasePubSubStatDataAccessLock();
  done.set_value();
  reader.join();

  EXPECT_EQ(statistics_.findEgroup("EG1"), nullptr) << "the publication was dropped";
  EXPECT_EQ(collector_.isPubSubStatHistoryOn(), 0) << "the history switch did not change";
  // Filtering by message id leaves the two refusals, in the order of the calls: the publication
  // first, then the history switch.
  std::vector<std::string> keys;
  for (const auto& m : capture_.messages())
    if (m.id == "ZBNA106E") keys.push_back(m.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"zbnapsst.002", "zbnapsst.004"}));
}

// Labels sort by character code, so capitals come before small letters: Alpha, EG, the L label,
// eg. EG and eg are different groups. An execution group without a label is kept under the empty
// one, and 300 characters are cut to 256 both when storing and when matching, so the two long
// publications share one group.
TEST_F(PubSubStatistics, GroupsByLabelWithTheEmptyLabelFirst) {
  stats("eg", "2026-12-14 10:00:00", 1);
  stats("EG", "2026-12-14 10:00:00", 2);
  publish("Statistics", "<Broker><ExecutionGroup/></Broker>");
  stats("Alpha", "2026-12-14 10:00:00", 3);
  stats(std::string(300, 'L'), "2026-12-14 10:00:00", 4);
  stats(std::string(300, 'L'), "2026-12-14 10:00:00", 5);
  std::vector<std::string> labels;
  for (const auto& group : statistics_.egroups()) labels.push_back(group->getLabel());
  EXPECT_EQ(labels, (std::vector<std::string>{"", "Alpha", "EG", std::string(256, 'L'), "eg"}));
  EXPECT_EQ(statistics_.findEgroup(std::string(256, 'L').c_str())->samples(0).size(), 2u)
      << "a long label finds its group again";
}

TEST_F(PubSubStatistics, QueryTypesAndHistoryMarks) {
  stats("A", "2026-12-14 10:00:00", 0);
  stats("A", "2026-12-14 10:01:00", 120);
  stats("B", "2026-12-14 10:00:00", 5);
  // Type 0 returns the newest sample of each group, type 1 the samples of each group from newest
  // to oldest, and type 2 those not yet read for history, oldest first. The two on-demand walks
  // leave the history marks alone, since the first historical walk still returns everything.
  EXPECT_EQ(walk(0), (Rows{"A:120", "B:5"}));
  EXPECT_EQ(walk(1), (Rows{"A:120", "A:0", "B:5"}));
  EXPECT_EQ(walk(2, 0), (Rows{"A:0", "A:120", "B:5"}));
  EXPECT_EQ(walk(2, 0), (Rows{})) << "a second historical walk returns nothing";
  // The new sample starts without a mark, so the next historical walk returns it and none of the
  // older ones.
  stats("A", "2026-12-14 10:02:00", 121);
  EXPECT_EQ(walk(2, 0), (Rows{"A:121"}));
  EXPECT_EQ(walk(1, 1, "B"), (Rows{"B:5"}));
  EXPECT_EQ(walk(1, 1, "C"), (Rows{}));
}

// With retain 0 nothing is kept for its own sake, so whatever survives a cycle is there because of
// a hold. History is not switched on here, so unread samples are not held either.
TEST_F(PubSubStatistics, TrimmingWithRetainZeroAndTheHolds) {
  for (int i = 0; i < 5; ++i) stats("A", "2026-12-14 10:00:00", static_cast<unsigned>(i));
  statistics_.setRetain(0);
  walk(0);  // the newest was returned to an on-demand query
  statistics_.processCycle();
  EXPECT_EQ(statistics_.findEgroup("A")->samples(0).size(), 1u) << "the newest is held for the query";
  // After 181 more seconds the hold left by the query is over and the last sample goes. The group
  // itself stays, with an empty list.
  statistics_.now += 181;
  statistics_.processCycle();
  EXPECT_EQ(statistics_.findEgroup("A")->samples(0).size(), 0u);
  // The emptied group takes new samples, but the earlier ones are gone, so this one counts as a
  // first sample with interval 0 despite its later stamp.
  stats("A", "2026-12-14 10:05:00", 9);
  zbn_zbntpsst_data_t row;
  pubsubstatDataHandle cursor{};
  ASSERT_EQ(statistics_.getPubSubStatData(&row, 0, &cursor, 0, 0, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(row.int_time, 0) << "no previous sample after the trim";
  EXPECT_EQ(statistics_.getPubSubStatData(&row, 0, &cursor, 0, 0, nullptr, nullptr, nullptr), 0);
}

TEST_F(PubSubStatistics, HistoryHoldsUnreadSamplesAndSwitchesOffAfterTheWait) {
  statistics_.setRetain(1);
  statistics_.setHistoryRecording(1, 600);
  EXPECT_EQ(collector_.isPubSubStatHistoryOn(), 1);
  // Four samples against a retain count of 1: the first cycle removes none, because history is on
  // and they are unread. The walk marks them, and the next cycle trims down to the newest. The
  // walk is not on demand, so it adds no hold for current queries.
  for (int i = 0; i < 4; ++i) stats("A", "2026-12-14 10:00:00", static_cast<unsigned>(i));
  statistics_.processCycle();
  EXPECT_EQ(statistics_.findEgroup("A")->samples(0).size(), 4u);
  EXPECT_EQ(walk(2, 0).size(), 4u);
  statistics_.processCycle();
  EXPECT_EQ(statistics_.findEgroup("A")->samples(0).size(), 1u);
  // The first call takes the count of history users from 1 to 0 and starts the wait; the second
  // finds 0 and leaves it there.
  statistics_.setHistoryRecording(0, 600);
  statistics_.setHistoryRecording(0, 600);
  EXPECT_EQ(statistics_.getRecordingHistoryCounter(), 0) << "never below 0";
  // The wait has to be exceeded, not just reached: switched off at 500000 with 600 seconds,
  // history is still on at 500600 and goes off in the cycle at 500601.
  const unsigned off = statistics_.now + 600;
  statistics_.now = off;
  statistics_.processCycle();
  EXPECT_EQ(collector_.isPubSubStatHistoryOn(), 1);
  statistics_.now = off + 1;
  statistics_.processCycle();
  EXPECT_EQ(collector_.isPubSubStatHistoryOn(), 0);
}

TEST_F(PubSubStatistics, MulticastGroupAndTopicRowsWithTheirFilters) {
  const std::string groups = "<Group name=\"G1\" address=\"239.0.0.1\" msgsSent=\"10\"/>"
                             "<Group name=\"G2\" address=\"239.0.0.2\" msgsSent=\"20\"/>";
  const std::string topics = "<Topic name=\"t/a\" msgsSent=\"3\"><Group address=\"239.0.0.1\"/></Topic>"
                             "<Topic name=\"t/b\" msgsSent=\"4\"><Group address=\"239.0.0.2\"/></Topic>";
  // Both publications name group A, but their samples go to separate lists, so each table sees its
  // own entries.
  publish("Multicast/Groups", multicastBody("A", "2026-12-14 10:00:00", groups));
  publish("Multicast/Topics", multicastBody("A", "2026-12-14 10:00:00", topics));
  auto groupRows = [&](const char* filter) {
    std::vector<std::string> rows;
    zbn_zbntpsmg_data_t row;
    pubsubstatDataHandle cursor{};
    // One sample yields several rows here: the cursor moves through its entries and passes over
    // those the filter rejects. The cast is needed because the parameter is a plain char pointer.
    while (statistics_.getPubSubStatData(&row, 2, &cursor, 1, 1, nullptr, const_cast<char*>(filter), nullptr) == 1)
      rows.push_back(text(row.mc_group, sizeof row.mc_group) + "@" + text(row.mc_addr, sizeof row.mc_addr));
    return rows;
  };
  auto topicRows = [&](const char* group, const char* topic) {
    std::vector<std::string> rows;
    zbn_zbntpsmt_data_t row;
    pubsubstatDataHandle cursor{};
    while (statistics_.getPubSubStatData(&row, 3, &cursor, 1, 1, nullptr, const_cast<char*>(group),
                                         const_cast<char*>(topic)) == 1)
      rows.push_back(text(row.mc_topic, sizeof row.mc_topic) + "@" + text(row.mc_group, sizeof row.mc_group));
    return rows;
  };
  EXPECT_EQ(groupRows(nullptr), (Rows{"G1@239.0.0.1", "G2@239.0.0.2"}));
  EXPECT_EQ(groupRows("G2"), (Rows{"G2@239.0.0.2"})) << "the group table filters by name";
  // The same filter argument means different things by table. The group table compares it with the
  // name, so an address finds nothing there; the topic table compares it with the address, so the
  // name G1 finds nothing below.
  EXPECT_EQ(groupRows("239.0.0.2"), (Rows{}));
  EXPECT_EQ(topicRows("239.0.0.2", nullptr), (Rows{"t/b@239.0.0.2"})) << "the topic table filters by address";
  EXPECT_EQ(topicRows(nullptr, "t/a"), (Rows{"t/a@239.0.0.1"}));
  EXPECT_EQ(topicRows("G1", nullptr), (Rows{}));
}

// The calls go to the collector and not to statistics_. With no sub-collector of its own to pass
// them to, it returns 0 for the end of the rows, and the history switch has no effect.
TEST_F(PubSubStatistics, TheForwardersAnswerWithoutTheSubCollector) {
  zbn_zbntpsst_data_t row;
  pubsubstatDataHandle cursor{};
  EXPECT_EQ(collector_.getPubSubStatData(&row, 0, &cursor, 1, 1, nullptr, nullptr, nullptr), 0);
  collector_.setPubSubStatHistoryRecording(1, 60);
  EXPECT_EQ(collector_.isPubSubStatHistoryOn(), 0);
}

}  // namespace
}  // namespace zbn
