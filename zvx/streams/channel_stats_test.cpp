// Channel statistics histories, the channel list and the channel reader over
// definition and status replies built by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvx/streams/channel_stats.h"
#include "zvx/streams/stat_readers.h"
#include "zvx/streams/testing/stat_test_bed.h"

namespace zvx {
namespace {

using testing::Field;
using testing::ReplyValues;
using testing::StatTestBed;

constexpr long kSender = 1, kReceiver = 3, kClientConnection = 6, kServerConnection = 7, kClusterSender = 9;

// A test's picture of one running channel instance. The start date and time tell one run from the
// next: two statuses that keep the defaults belong to the same run, and changing either one makes
// the second a restart.
struct Status {
  long msgs = 0;
  long bytesSent = 0;
  long sequence = 0;
  std::string startDate = "2026-12-01";
  std::string startTime = "10.00.00";
  std::string job = "";
};

// Builds the attributes of one status reply. The test sets only messages, bytes and sequence; the
// other counters are derived by integer division, so 500 messages also give 250, 125, 166 and 100.
// Both byte counters get the same value.
ReplyValues status(const Status& s) {
  ReplyValues v;
  v.integers = {{1527, 3},           {1534, s.msgs},     {1531, s.msgs / 2},     {1535, s.bytesSent},
                {1536, s.bytesSent}, {1537, s.msgs / 4}, {1538, s.msgs / 3},     {1539, s.msgs / 5},
                {1532, s.sequence}};
  v.strings = {{3529, s.startDate}, {3528, s.startTime}};
  // The job name is left out altogether when empty, as in the sender tests, and is otherwise
  // blank-padded to its 28-character field.
  if (!s.job.empty()) v.strings[3530] = testing::Padded(s.job, 28);
  return v;
}

// The cast is unchecked, so it relies on the channel list holding nothing but AGFChannelStats.
AGFChannelStats* historyAt(StatTestBed& bed, size_t index) {
  return static_cast<AGFChannelStats*>(bed.channels().at(index));
}

// A fatal gtest assertion needs a void function, so a wrong count is recorded with EXPECT and the
// first history is asked for all the same.
AGFChannelStats* onlyHistory(StatTestBed& bed) {
  EXPECT_EQ(bed.channels().entries(), 1u);
  return historyAt(bed, 0);
}

// Needs at least one sample, as back() on an empty container is undefined; tests that expect no
// samples check samples.empty() instead. The result refers into the sample and is not a copy.
const ZVX_ChanStats& newest(AGFChannelStats* history) {
  return static_cast<AGFSTHChannelSample*>(history->samples.back())->stats;
}

// One cycle of a sender channel, running with the status or stopped (no status).
void senderCycle(StatTestBed& bed, const char* name, const Status* running, time_t ageBefore = 0) {
  bed.StartCycle();
  // The definition comes first because the status is attached to the channel resource it returns.
  ChannelResource* channel = bed.ReplyChannel(name, kSender, {{}, {}, {{3505, "XMITQ"}}});
  if (running != nullptr) bed.ReplyStatus(channel, "host(1414)", status(*running));
  // Moves the previous sample back in time before the cycle ends, since the new interval is
  // measured from it. This gives long intervals without sleeping: 120 here yields about 12000
  // hundredths of a second. Only the history at index 0 is aged, and the first cycle has none to
  // age.
  if (ageBefore != 0 && bed.channels().entries() > 0) historyAt(bed, 0)->lastSampleTime -= ageBefore;
  bed.EndCycle();
}

TEST(ChannelStats, TheFirstCycleReportsZeroCountsOverTheSampleInterval) {
  StatTestBed bed(0, 15, 120, /*sampleInterval=*/300);
  // The channel has already counted 500 messages when it is first seen. Nothing tells how many of
  // them fall into this interval, so zero is expected instead of a spike of 500.
  Status s{500, 9000, 40};
  senderCycle(bed, "TO.B", &s);
  AGFChannelStats* history = onlyHistory(bed);
  ASSERT_EQ(history->samples.size(), 1u);
  EXPECT_EQ(newest(history).msgs, 0);
  EXPECT_EQ(newest(history).bytesSent, 0);
  // With no earlier sample to measure from, the configured interval is used: 300 seconds in
  // hundredths are 30000.
  EXPECT_EQ(newest(history).intervalTime, 30000);
  EXPECT_EQ(history->record.instanceState, 1);
  EXPECT_EQ(Field(history->record.connectionName, 10), "host(1414)");
}

TEST(ChannelStats, AChannelFirstSeenLaterReportsItsCountsSinceStart) {
  StatTestBed bed;
  // Uses up the first cycle on another channel. TO.B then appears in a later one, where its whole
  // count of 500 is taken as new, unlike in the test above.
  senderCycle(bed, "OTHER", nullptr);
  Status s{500, 9000, 40};
  senderCycle(bed, "TO.B", &s);
  // Looked up by name because OTHER was reported too, so the position in the list says nothing
  // certain.
  auto* history = static_cast<AGFChannelStats*>(bed.channels().find("TO.B"));
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(newest(history).msgs, 500);
}

TEST(ChannelStats, DeltasRestartsAndSequenceNumbers) {
  struct Case {
    const char* what;
    Status second;
    long msgs;
    long bytesSent;
  };
  const Status first{100, 1000, 50};
  // Every second status is compared with 100 messages, 1000 bytes and sequence 50. In the same run
  // plain differences count, even 90 - 100 = -10, although the sequence went up by 90. After a
  // restart the larger of the new count and the sequence advance is taken: max(5, 80 - 50) = 30
  // and max(45, 60 - 50) = 45. A sequence that fell to 10 gives no advance, so 5 stands. Bytes
  // have no such lower bound.
  const Case cases[] = {
      {"same instance: differences", {160, 1500, 110}, 60, 500},
      {"count went down without a restart: negative", {90, 900, 140}, -10, -100},
      {"restart: the new counts as they are, msgs at least the sequence advance", {5, 70, 80, "2026-12-01", "11.00.00"}, 30, 70},
      {"restart with a new date", {45, 70, 60, "2026-12-02", "10.00.00"}, 45, 70},
      {"restart with a sequence number that went down", {5, 70, 10, "2026-12-01", "11.00.00"}, 5, 70},
  };
  for (const Case& c : cases) {
    StatTestBed bed;
    senderCycle(bed, "TO.B", &first);
    senderCycle(bed, "TO.B", &c.second, /*ageBefore=*/120);
    AGFChannelStats* history = onlyHistory(bed);
    ASSERT_EQ(history->samples.size(), 2u) << c.what;
    EXPECT_EQ(newest(history).msgs, c.msgs) << c.what;
    EXPECT_EQ(newest(history).bytesSent, c.bytesSent) << c.what;
    // The sample was aged by 120 seconds, which is 12000 hundredths; the upper limit leaves two
    // seconds for the clock to move on during the test.
    EXPECT_GE(newest(history).intervalTime, 12000) << c.what;
    EXPECT_LE(newest(history).intervalTime, 12200) << c.what;
  }
}

TEST(ChannelStats, OneStoppedSamplePerStop) {
  StatTestBed bed(1);
  Status s{100, 1000, 50};
  senderCycle(bed, "TO.B", &s);
  s.msgs = 150;
  senderCycle(bed, "TO.B", &s, 60);
  senderCycle(bed, "TO.B", nullptr);
  senderCycle(bed, "TO.B", nullptr);
  AGFChannelStats* history = onlyHistory(bed);
  // The three samples are the first one with zero counts, the one with 150 - 100 = 50 messages,
  // and one for the stop. The second stopped cycle adds none.
  ASSERT_EQ(history->samples.size(), 3u);
  EXPECT_EQ(newest(history).channelStatus, 101);
  EXPECT_EQ(newest(history).msgs, 0);
  EXPECT_EQ(newest(history).intervalTime, 0);
  EXPECT_EQ(history->record.instanceState, 2);
  EXPECT_EQ(Field(history->record.xmitQueueName, 5), "XMITQ");

  ZVX_GetChannelStatistics_Data* result = nullptr;
  char name[] = "TO.B";
  char none[] = "";
  // A history read hands out the samples not yet reported, so it changes what the next such read
  // returns. The sample with 50 messages heads the result.
  ZVX_GetChannelStatistics(name, none, nullptr, &result, StatHistory, nullptr, 0, nullptr);
  ASSERT_NE(result, nullptr);
  ASSERT_NE(result->stats, nullptr);
  EXPECT_EQ(result->stats->msgs, 50);
  ZVX_FreeData(result);
  // Still the same stop, so this cycle brings no new sample. The next history read therefore
  // returns the channel itself but an empty interval list.
  senderCycle(bed, "TO.B", nullptr);
  ZVX_GetChannelStatistics(name, none, nullptr, &result, StatHistory, nullptr, 0, nullptr);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->stats, nullptr) << "nothing new since the last history read";
  ZVX_FreeData(result);
}

TEST(ChannelStats, AStoppedClusterSenderShowsTheClusterTransmissionQueue) {
  StatTestBed bed;
  bed.StartCycle();
  // The channel reply below names no transmission queue. The name and the depth of 17 expected in
  // the record can only come from this queue's own reply in the same cycle.
  bed.ReplyQueue("SYSTEM.CLUSTER.TRANSMIT.QUEUE", 1, {{{3, 17}}, {}, {}});
  bed.ReplyChannel("TO.CLUS", kClusterSender);
  bed.EndCycle();
  AGFChannelStats* history = onlyHistory(bed);
  EXPECT_EQ(Field(history->record.xmitQueueName, 48), testing::Padded("SYSTEM.CLUSTER.TRANSMIT.QUEUE", 48));
  EXPECT_EQ(history->record.xmitQueueDepth, 17);
  EXPECT_TRUE(history->samples.empty()) << "never running: no stopped sample";
}

TEST(ChannelStats, ClusterQueueManagerEntriesAreSenders) {
  StatTestBed bed;
  bed.StartCycle();
  ChannelResource* entry = bed.ReplyChannel("TO.FULL", kClusterQmgrChannelType, {{{1084, 3}}, {}, {}});
  bed.ReplyStatus(entry, "full(1414)", status({20, 200, 5}));
  bed.EndCycle();
  AGFChannelStats* history = onlyHistory(bed);
  EXPECT_EQ(history->record.channelType, 8);
  EXPECT_EQ(history->samples.size(), 1u) << "one history fed from the first instance";
  EXPECT_TRUE(entry->Connections().isEmpty()) << "the entries were consumed";
}

TEST(ChannelStats, IntegerPairsNeedExactlyTwoValues) {
  struct Case {
    std::vector<long> values;
    int first, second;
  };
  // Only a list of exactly two values is accepted. Three values are not cut down to the first two:
  // both fields become -1, the same value a field gets when its attribute is not reported at all.
  const Case cases[] = {{{70, 80}, 70, 80}, {{70}, -1, -1}, {{70, 80, 90}, -1, -1}};
  for (const Case& c : cases) {
    StatTestBed bed;
    bed.StartCycle();
    ChannelResource* channel = bed.ReplyChannel("TO.B", kSender);
    ReplyValues values = status({1, 1, 1});
    values.lists[1611] = c.values;
    bed.ReplyStatus(channel, "host", values);
    bed.EndCycle();
    EXPECT_EQ(newest(onlyHistory(bed)).compressionRate[0], c.first) << c.values.size() << " values";
    EXPECT_EQ(newest(onlyHistory(bed)).compressionRate[1], c.second) << c.values.size() << " values";
    EXPECT_EQ(newest(onlyHistory(bed)).substate, -1) << "not reported";
  }
}

TEST(ChannelStats, RecentIntervalsWithAggrHistThreeOverFiveSamples) {
  StatTestBed bed(/*history=*/1, /*aggrHist=*/3);
  for (long cycle = 1; cycle <= 5; ++cycle) {
    // The totals grow by 100 messages a cycle, so the five samples hold 0, 100, 100, 100 and 100.
    // From the second cycle on the previous sample is aged by 10 seconds.
    Status s{cycle * 100, cycle * 1000, cycle * 100};
    senderCycle(bed, "TO.B", &s, cycle > 1 ? 10 : 0);
  }
  ASSERT_EQ(onlyHistory(bed)->samples.size(), 5u) << "unsummed samples wait for the history reader";
  ZVX_GetChannelStatistics_Data* result = nullptr;
  char none[] = "";
  ZVX_GetChannelStatistics(none, none, nullptr, &result, StatRecent, nullptr, 0, nullptr);
  ASSERT_NE(result, nullptr);
  int n = 0;
  for (ZVX_ChanStats* s = result->stats; s != nullptr; s = s->next) ++n;
  EXPECT_EQ(n, 4);
  // The first of the four entries is a sum over the aggregation length of 3, so 3 x 100 = 300. It
  // stands for no single moment, hence the timestamp of sixteen zeros below.
  EXPECT_EQ(result->stats->msgs, 300) << "three intervals of 100";
  EXPECT_EQ(Field(result->stats->sampleTimestamp, 16), std::string(16, '0'));
  ZVX_FreeData(result);
}

// One cycle of a receiver channel with the given running instances (connection, job, msgs).
struct Instance {
  const char* connection;
  const char* job;
  long msgs;
};
// An instance counts as stopped when a later call leaves it out of the vector. The vector's order
// is the order of the replies, which lets tests show that sorting does not depend on it.
void receiverCycle(StatTestBed& bed, const char* name, long type, const std::vector<Instance>& instances) {
  bed.StartCycle();
  ChannelResource* channel = bed.ReplyChannel(name, type);
  for (const Instance& i : instances) {
    // The start date and time are fixed, so a higher message count in the next cycle is the same
    // run going on and gives a plain difference.
    Status s{i.msgs, i.msgs * 10, i.msgs, "2026-12-01", "10.00.00", i.job};
    bed.ReplyStatus(channel, i.connection, status(s));
  }
  bed.EndCycle();
}

struct Shown {
  std::string connection;
  std::string job;
  int display;
};
// Copies each history's connection, job and display flag in list order, so the result is a
// snapshot that later cycles do not change.
std::vector<Shown> shown(StatTestBed& bed) {
  std::vector<Shown> all;
  for (size_t i = 0; i < bed.channels().entries(); ++i) {
    AGFChannelStats* h = historyAt(bed, i);
    std::string connection = h->connectionName;
    // Cuts the blank padding. For a name of blanks only, find_last_not_of returns npos, npos + 1
    // wraps to 0, and the whole string is erased.
    connection.erase(connection.find_last_not_of(' ') + 1);
    std::string job = h->jobName;
    job.erase(job.find_last_not_of(' ') + 1);
    all.push_back({connection, job, h->OkToDisplay()});
  }
  return all;
}

TEST(ChannelStatsList, AReceiverWithTwoConnectionsHasTwoHistories) {
  StatTestBed bed;
  // host2 is replied first on purpose: the histories must come out sorted by connection, not in
  // reply order. Each instance must also be compared with its own predecessor, giving 9 - 7 = 2
  // for host1 and 6 - 5 = 1 for host2.
  receiverCycle(bed, "FROM.A", kReceiver, {{"host2", "J1", 5}, {"host1", "J1", 7}});
  receiverCycle(bed, "FROM.A", kReceiver, {{"host2", "J1", 6}, {"host1", "J1", 9}});
  auto histories = shown(bed);
  ASSERT_EQ(histories.size(), 2u);
  EXPECT_EQ(histories[0].connection, "host1") << "ordered by connection";
  EXPECT_EQ(histories[1].connection, "host2");
  EXPECT_EQ(histories[0].display, 1);
  EXPECT_EQ(histories[1].display, 1);
  EXPECT_EQ(newest(historyAt(bed, 0)).msgs, 2);
  EXPECT_EQ(newest(historyAt(bed, 1)).msgs, 1);
}

TEST(ChannelStatsList, TheGreaterJobStoppingIsHiddenSupersededAndDeletedAfterAHistoryRead) {
  StatTestBed bed(/*history=*/1);
  receiverCycle(bed, "FROM.A", kReceiver, {{"host", "J1", 5}, {"host", "J2", 7}});
  receiverCycle(bed, "FROM.A", kReceiver, {{"host", "J1", 6}, {"host", "J2", 8}});
  ASSERT_EQ(bed.channels().entries(), 2u);
  // J2 is missing from this cycle while J1 runs on over the same connection. As the stopped job
  // sorts after the running one, its history is marked superseded as well as hidden.
  receiverCycle(bed, "FROM.A", kReceiver, {{"host", "J1", 7}});
  auto histories = shown(bed);
  ASSERT_EQ(histories.size(), 2u);
  EXPECT_EQ(histories[1].job, "J2");
  EXPECT_EQ(histories[1].display, 0) << "hidden";
  EXPECT_EQ(historyAt(bed, 1)->superseded, 1);
  EXPECT_EQ(newest(historyAt(bed, 1)).channelStatus, 101);

  ZVX_GetChannelStatistics_Data* result = nullptr;
  char none[] = "";
  ZVX_GetChannelStatistics(none, none, nullptr, &result, StatHistory, nullptr, 0, nullptr);
  ZVX_FreeData(result);
  // The history read alone does not delete anything in this test's terms; the superseded history
  // has to be gone after the cycle that follows it.
  receiverCycle(bed, "FROM.A", kReceiver, {{"host", "J1", 8}});
  ASSERT_EQ(bed.channels().entries(), 1u) << "deleted once reported";
  EXPECT_STREQ(historyAt(bed, 0)->jobName, testing::Padded("J1", 28).c_str());
}

TEST(ChannelStatsList, TheSmallerJobStoppingIsHiddenAndKeptUntilRetainHist) {
  StatTestBed bed(1, 15, /*retainHist=*/2);
  receiverCycle(bed, "FROM.A", kReceiver, {{"host", "J1", 5}, {"host", "J2", 7}});
  // Now the job that sorts first stops. Its history is hidden but not marked superseded, so a
  // history read does not release it and only its age does.
  receiverCycle(bed, "FROM.A", kReceiver, {{"host", "J2", 8}});
  auto histories = shown(bed);
  ASSERT_EQ(histories.size(), 2u);
  EXPECT_EQ(histories[0].display, 0);
  EXPECT_EQ(historyAt(bed, 0)->superseded, 0);
  EXPECT_EQ(histories[1].display, 1);
  ZVX_GetChannelStatistics_Data* result = nullptr;
  char none[] = "";
  ZVX_GetChannelStatistics(none, none, nullptr, &result, StatHistory, nullptr, 0, nullptr);
  ZVX_FreeData(result);
  receiverCycle(bed, "FROM.A", kReceiver, {{"host", "J2", 9}});
  EXPECT_EQ(bed.channels().entries(), 2u) << "kept after a history read";
  // Ages the stopped job's last sample by three minutes, beyond the retention of 2, so that the
  // next cycle drops it.
  historyAt(bed, 0)->lastSampleTime -= 3 * 60;
  receiverCycle(bed, "FROM.A", kReceiver, {{"host", "J2", 10}});
  EXPECT_EQ(bed.channels().entries(), 1u) << "expired after RETAINHIST";
}

TEST(ChannelStatsList, ANewReceiverSortingBeforeTheLastOneFoundGetsOneHistoryPerInstance) {
  StatTestBed bed;
  auto cycle = [&](const std::vector<const char*>& names) {
    bed.StartCycle();
    for (const char* name : names)
      bed.ReplyStatus(bed.ReplyChannel(name, kReceiver), "host", status({1, 1, 1, "2026-12-01", "10.00.00", "J1"}));
    bed.EndCycle();
  };
  cycle({"B.CHL", "C.CHL"});
  cycle({"B.CHL", "C.CHL"});
  // A.CHL sorts before both channels whose histories were already found again in the second cycle.
  // It has to be inserted at index 0, once, with B.CHL and C.CHL matched to their existing
  // histories.
  cycle({"A.CHL", "B.CHL", "C.CHL"});
  ASSERT_EQ(bed.channels().entries(), 3u) << "one history per channel and instance";
  EXPECT_STREQ(historyAt(bed, 0)->ResourceName(), "A.CHL");
  EXPECT_EQ(historyAt(bed, 0)->samples.size(), 1u);
}

TEST(ChannelStatsList, ClientConnectionsAndServerConnectionsWithoutSvrConn) {
  StatTestBed bed;
  // With SvrConn at 0 the server connection still gets a history from its definition, but the
  // running status replied below must not produce a sample.
  bed.config().SvrConn = 0;
  bed.StartCycle();
  bed.ReplyChannel("CLIENT", kClientConnection);
  ChannelResource* server = bed.ReplyChannel("SVRCONN", kServerConnection);
  bed.ReplyStatus(server, "client(1)", status({1, 1, 1}));
  bed.EndCycle();
  ASSERT_EQ(bed.channels().entries(), 1u) << "no history for a client connection";
  EXPECT_STREQ(historyAt(bed, 0)->ResourceName(), "SVRCONN");
  EXPECT_TRUE(historyAt(bed, 0)->samples.empty());
}

TEST(ChannelStatsList, TheLastHistoryOfAChannelStillDefinedExpiresWithoutRemovingIt) {
  StatTestBed bed(0, 15, 2);
  receiverCycle(bed, "FROM.A", kReceiver, {{"host", "J1", 5}});
  // Both the cycle number and the sample time are set back, so the history looks neither sampled
  // in this cycle nor recent enough to keep.
  historyAt(bed, 0)->lastCycle = 0;  // as if not sampled for a long time
  historyAt(bed, 0)->lastSampleTime -= 3 * 60;
  bed.StartCycle();
  bed.ReplyChannel("FROM.A", kReceiver);
  // CleanUp is called directly instead of ending the cycle. The history is past its retention and
  // goes, while the channel was replied in this cycle and stays with the manager.
  bed.channels().CleanUp(&bed.manager());
  EXPECT_EQ(bed.channels().entries(), 0u);
  EXPECT_EQ(bed.manager().Channels.entries(), 1u) << "updated in this cycle";
}

TEST(ChannelStatsList, AChannelGoneFromTheRepliesLeavesWithItsLastHistory) {
  StatTestBed bed(0, 15, 2);
  Status s{1, 1, 1};
  senderCycle(bed, "TO.B", &s);
  bed.StartCycle();
  // Read before the cycle ends, as the history no longer exists afterwards. The cycle then ends at
  // a time three minutes later, past the retention of 2, and with no reply for the channel both it
  // and its history go.
  const time_t last = historyAt(bed, 0)->lastSampleTime;
  bed.EndCycleAt(last + 3 * 60);
  EXPECT_EQ(bed.channels().entries(), 0u);
  EXPECT_EQ(bed.manager().Channels.entries(), 0u);
}

TEST(ChannelStatsReader, ModeZeroByNamesAndModeOneByTheDisplayFlag) {
  StatTestBed bed;
  // The second cycle leaves out job J2, which becomes the hidden history. With TO.B that makes
  // four: host/J1, host/J2, other/J1 and the sender.
  const std::vector<std::vector<Instance>> cycles = {{{"host", "J1", 5}, {"host", "J2", 7}, {"other", "J1", 1}},
                                                     {{"host", "J1", 6}, {"other", "J1", 2}}};
  for (const auto& instances : cycles) {
    bed.StartCycle();
    ChannelResource* receiver = bed.ReplyChannel("FROM.A", kReceiver);
    for (const Instance& i : instances)
      bed.ReplyStatus(receiver, i.connection, status({i.msgs, 1, i.msgs, "2026-12-01", "10.00.00", i.job}));
    bed.ReplyStatus(bed.ReplyChannel("TO.B", kSender), "host", status({1, 1, 1}));
    bed.EndCycle();
  }
  char channel[] = "FROM.A";
  char host[] = "host";
  char none[] = "";
  auto count = [](ZVX_GetChannelStatistics_Data* chain) {
    int n = 0;
    for (; chain != nullptr; chain = chain->next) ++n;
    return n;
  };
  ZVX_GetChannelStatistics_Data* result = nullptr;
  ZVX_GetChannelStatistics(none, none, nullptr, &result, StatCurrent, nullptr, 0, nullptr);
  EXPECT_EQ(count(result), 4) << "every history, hidden ones included";
  ZVX_FreeData(result);
  ZVX_GetChannelStatistics(channel, none, nullptr, &result, StatCurrent, nullptr, 0, nullptr);
  EXPECT_EQ(count(result), 3);
  ZVX_FreeData(result);
  ZVX_GetChannelStatistics(channel, host, nullptr, &result, StatCurrent, nullptr, 0, nullptr);
  EXPECT_EQ(count(result), 2) << "both jobs of that connection";
  ZVX_FreeData(result);

  // Steps through the histories one result at a time: mode 1 starts the walk, mode 2 continues it
  // from the cursor. The end shows as a null result, and the cursor must be null again by then.
  auto walk = [&](StatType type) {
    int n = 0;
    void* cursor = nullptr;
    ZVX_GetChannelStatistics(none, none, nullptr, &result, type, &cursor, 1, nullptr);
    while (result != nullptr) {
      ++n;
      ZVX_GetChannelStatistics(none, none, nullptr, &result, type, &cursor, 2, nullptr);
    }
    EXPECT_EQ(cursor, nullptr);
    return n;
  };
  EXPECT_EQ(walk(StatCurrent), 3) << "the hidden stopped job skipped";
  // The display flag does not limit a history walk: the hidden job is included here, though the
  // current walk above skips it.
  EXPECT_EQ(walk(StatHistory), 4);
}

TEST(StatFreeData, TheFourChainsLeaveTheMemoryCountersAsTheyWere) {
  testing::StatTestBed bed(1, 4);
  for (int cycle = 0; cycle < 3; ++cycle) {
    bed.StartCycle();
    bed.ReplyQueue("Q", 1);
    bed.ReplyStatus(bed.ReplyChannel("TO.B", kSender), "host", status({cycle, cycle, cycle}));
    bed.EndCycle();
  }
  // Taken after the cycles, so that the memory held by the histories themselves is part of the
  // baseline and only the readers' results are measured.
  const uint32_t before = CMMemoryManager::currentAllocation();
  char queue[] = "Q";
  char none[] = "";
  ZVX_GetQueueStatistics_Data* queues = nullptr;
  ZVX_GetQueueStatistics(queue, nullptr, &queues, StatRecent, nullptr, 0, nullptr);
  ZVX_GetChannelStatistics_Data* channels = nullptr;
  ZVX_GetChannelStatistics(none, none, nullptr, &channels, StatRecent, nullptr, 0, nullptr);
  ASSERT_NE(queues, nullptr);
  ASSERT_NE(channels, nullptr);
  EXPECT_GT(CMMemoryManager::currentAllocation(), before);
  // The interval lists are detached and their pointers cleared before anything is freed. Each of
  // the four chains then goes through its own ZVX_FreeData call, and freeing the resource entries
  // cannot reach the intervals a second time.
  ZVX_QueueStats* queueIntervals = queues->stats;
  queues->stats = nullptr;
  ZVX_ChanStats* channelIntervals = channels->stats;
  channels->stats = nullptr;
  ZVX_FreeData(queueIntervals);
  ZVX_FreeData(channelIntervals);
  ZVX_FreeData(queues);
  ZVX_FreeData(channels);
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before);
}

}  // namespace
}  // namespace zvx
