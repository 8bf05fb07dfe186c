// Queue statistics histories and their reader over samples built from
// inquire-queue replies and reset-statistics counters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zvx/streams/queue_stats.h"
#include "zvx/streams/stat_readers.h"
#include "zvx/streams/testing/stat_test_bed.h"

namespace zvx {
namespace {

using testing::Field;
using testing::ReplyValues;
using testing::StatTestBed;

// Sixteen '0' characters, the same value StampZeros writes. The tests below expect it wherever a
// time stamp has no known time.
const std::string kZeros(16, '0');

// The list's find answers NULL for an unknown name and the cast keeps it NULL, so a test can check
// for a missing history. The cast relies on this list holding queue histories.
AGFQueueStats* historyOf(StatTestBed& bed, const char* name) {
  return static_cast<AGFQueueStats*>(bed.queues().find(name));
}

// One mode-0 read; the caller frees the chain.
ZVX_GetQueueStatistics_Data* read(const char* name, StatType type) {
  // Starts as NULL so that a read that finds no queue comes back as NULL. The name is copied into
  // a string because the reader takes a writable char pointer.
  ZVX_GetQueueStatistics_Data* result = nullptr;
  std::string queue = name;
  ZVX_GetQueueStatistics(queue.data(), nullptr, &result, type, nullptr, 0, nullptr);
  return result;
}

size_t chainLength(const ZVX_QueueStats* stats) {
  size_t n = 0;
  for (; stats != nullptr; stats = stats->next) ++n;
  return n;
}

// Moves the history's last sample time back, so that the next sample's interval is known.
void ageHistory(StatTestBed& bed, const char* name, time_t seconds) { historyOf(bed, name)->lastSampleTime -= seconds; }

// An interval needs an earlier sample to measure from, so a lone first sample has length 0. The
// history read then returns the queue's record without an interval chain, yet it still uses up the
// sample.
TEST(QueueStats, FirstSampleHasNoIntervalAndAHistoryReadYieldsNoRecord) {
  StatTestBed bed(/*history=*/1);
  bed.StartCycle();
  // The checks below show where these values land: 5 in currentDepth, 5000 in maxDepth and the
  // text in description.
  bed.ReplyQueue("Q1", 1, {{{3, 5}, {15, 5000}}, {}, {{2013, "payments"}}});
  bed.EndCycle();
  AGFQueueStats* history = historyOf(bed, "Q1");
  ASSERT_NE(history, nullptr);
  ASSERT_EQ(history->samples.size(), 1u);
  EXPECT_EQ(static_cast<AGFSTHQueueSample*>(history->samples[0])->stats.intervalTime, 0);
  EXPECT_EQ(history->samples[0]->summarised, 0);

  ZVX_GetQueueStatistics_Data* result = read("Q1", StatHistory);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->stats, nullptr) << "no interval yet";
  // The mark matters beyond the reader: CleanUp holds back samples over the AGGRHIST limit while
  // summarised is 0, so an unmarked one would stay up to an hour.
  EXPECT_EQ(history->samples[0]->summarised, 1) << "still marked";
  EXPECT_EQ(history->hasNewData, 0);
  ZVX_FreeData(result);

  result = read("Q1", StatCurrent);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(Field(result->queueName, 48), testing::Padded("Q1", 48));
  EXPECT_EQ(Field(result->description, 8), "payments");
  EXPECT_EQ(result->maxDepth, 5000);
  EXPECT_EQ(result->definitionState, 1);
  EXPECT_EQ(result->sharingDisposition, -2);
  ASSERT_NE(result->stats, nullptr);
  EXPECT_EQ(result->stats->currentDepth, 5);
  ZVX_FreeData(result);
}

TEST(QueueStats, ASecondHistoryReadWithoutANewSampleYieldsNoRecord) {
  StatTestBed bed(1);
  for (int cycle = 0; cycle < 2; ++cycle) {
    bed.StartCycle();
    QueueResource* queue = bed.ReplyQueue("Q1", 1, {{{3, 7}}, {}, {}}, /*statistics=*/1);
    // Puts, gets and high depth in that order. The two cycles put 10 and 11 messages, and each
    // gets 4 with a high depth of 9.
    bed.QueueActivity(queue, 10 + cycle, 4, 9);
    // ageHistory uses the lookup's result unchecked, so it must wait until an earlier cycle has
    // made the history. It has to run before EndCycle, which takes the sample whose interval is
    // measured from lastSampleTime.
    if (cycle == 1) ageHistory(bed, "Q1", 60);
    bed.EndCycle();
  }
  ZVX_GetQueueStatistics_Data* first = read("Q1", StatHistory);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->stats, nullptr);
  // Intervals are in hundredths of a second: the first sample adds 0 and the second 60 * 100 =
  // 6000. The upper bound leaves two seconds for the clock to move on during the test.
  EXPECT_GE(first->stats->intervalTime, 6000);
  EXPECT_LE(first->stats->intervalTime, 6200);
  EXPECT_EQ(first->stats->msgsPut, 21) << "both samples once";
  EXPECT_EQ(first->stats->msgsRead, 8);
  EXPECT_EQ(first->stats->highDepth, 9);
  EXPECT_NE(Field(first->stats->sampleTimestamp, 16), kZeros);
  ZVX_FreeData(first);
  ZVX_GetQueueStatistics_Data* second = read("Q1", StatHistory);
  ASSERT_NE(second, nullptr);
  // The first read marked both samples, so there is nothing left to sum. The queue's own record is
  // still returned, just without a chain.
  EXPECT_EQ(second->stats, nullptr);
  ZVX_FreeData(second);
}

TEST(QueueStats, AnAliasShowsItsBaseUnderItsOwnNameWithItsOwnInhibitValues) {
  StatTestBed bed;
  bed.StartCycle();
  // The base reports 0 for parameters 10 and 9 and the alias reports 1 for both. The inhibit
  // values of 1 expected below can therefore come from the alias alone, while depth 12 and maximum
  // 5000 can come from the base alone.
  bed.ReplyQueue("BASE", 1, {{{3, 12}, {10, 0}, {9, 0}, {15, 5000}}, {}, {}});
  bed.ReplyQueue("ALIAS", 3, {{{10, 1}, {9, 1}}, {}, {{2002, testing::Padded("BASE", 48)}}});
  bed.EndCycle();
  EXPECT_TRUE(historyOf(bed, "ALIAS")->samples.empty()) << "aliases hold no samples";
  EXPECT_STREQ(historyOf(bed, "ALIAS")->BaseQueueName(), "BASE");
  ZVX_GetQueueStatistics_Data* result = read("ALIAS", StatCurrent);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(Field(result->queueName, 48), testing::Padded("ALIAS", 48));
  EXPECT_EQ(result->queueType, 3);
  EXPECT_EQ(result->maxDepth, 5000);
  ASSERT_NE(result->stats, nullptr);
  EXPECT_EQ(result->stats->currentDepth, 12);
  EXPECT_EQ(result->stats->inhibitPut, 1);
  EXPECT_EQ(result->stats->inhibitGet, 1);
  ZVX_FreeData(result);
}

// Neither alias has a base queue to show. The one whose parameter 193 is 8 gets definition type
// 999, and the one whose base name matches no replied queue gets 9999. The second still carries a
// zeroed interval record, so a caller may read its stats.
TEST(QueueStats, AliasesOfOtherObjectsAndOfUnknownQueues) {
  StatTestBed bed;
  bed.StartCycle();
  bed.ReplyQueue("TOPIC.ALIAS", 3, {{{193, 8}}, {}, {{2002, "SPORTS"}}});
  bed.ReplyQueue("LOST.ALIAS", 3, {{{193, 1}}, {}, {{2002, "NOWHERE"}}});
  bed.EndCycle();
  ZVX_GetQueueStatistics_Data* topic = read("TOPIC.ALIAS", StatCurrent);
  ASSERT_NE(topic, nullptr);
  EXPECT_EQ(topic->definitionType, 999);
  ZVX_GetQueueStatistics_Data* lost = read("LOST.ALIAS", StatCurrent);
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->definitionType, 9999);
  ASSERT_NE(lost->stats, nullptr) << "a zero interval record";
  EXPECT_EQ(lost->stats->intervalTime, 0);
  EXPECT_EQ(lost->stats->currentDepth, 0);
  ZVX_FreeData(topic);
  ZVX_FreeData(lost);
}

TEST(QueueStats, LastPutAndGetTimesOnlyWithStatistics) {
  StatTestBed bed;
  bed.StartCycle();
  QueueResource* with = bed.ReplyQueue("WITH", 1, {}, 1);
  QueueResource* without = bed.ReplyQueue("WITHOUT", 1, {}, 0);
  bed.QueueActivity(with, 3, 0, 1);
  bed.QueueActivity(without, 3, 2, 1);
  bed.EndCycle();
  bed.StartCycle();
  bed.ReplyQueue("WITH", 1, {}, 1);
  bed.ReplyQueue("WITHOUT", 1, {}, 0);
  // Uses the pointer from the first cycle, so the bed must keep one resource object per queue
  // across cycles. With 0 puts and 2 gets, this sample has to inherit its put time and set a new
  // get time.
  bed.QueueActivity(with, 0, 2, 1);
  bed.EndCycle();
  // Samples are held oldest first, so index 0 is the first cycle. The references stay valid
  // because no clean-up runs after this point.
  const auto& first = static_cast<AGFSTHQueueSample*>(historyOf(bed, "WITH")->samples[0])->stats;
  const auto& second = static_cast<AGFSTHQueueSample*>(historyOf(bed, "WITH")->samples[1])->stats;
  EXPECT_EQ(Field(first.lastPutTime, 16), Field(first.sampleTimestamp, 16));
  EXPECT_EQ(Field(first.lastGetTime, 16), kZeros);
  EXPECT_EQ(Field(second.lastPutTime, 16), Field(first.sampleTimestamp, 16)) << "kept from the earlier sample";
  EXPECT_EQ(Field(second.lastGetTime, 16), Field(second.sampleTimestamp, 16));
  for (AGFSTHSample* sample : historyOf(bed, "WITHOUT")->samples) {
    EXPECT_EQ(Field(static_cast<AGFSTHQueueSample*>(sample)->stats.lastPutTime, 16), kZeros);
    EXPECT_EQ(Field(static_cast<AGFSTHQueueSample*>(sample)->stats.lastGetTime, 16), kZeros);
  }
}

// With AGGRHIST 0 the clean-up keeps no sample beyond those still waiting for the history reader,
// so the two history settings end differently although the replies are the same.
TEST(QueueStats, AggrHistZero) {
  for (int history : {0, 1}) {
    StatTestBed bed(history, /*aggrHist=*/0);
    bed.StartCycle();
    bed.ReplyQueue("BASE", 1, {{{3, 4}}, {}, {}});
    bed.ReplyQueue("ALIAS", 3, {{{10, 1}}, {}, {{2002, "BASE"}}});
    bed.EndCycle();
    const std::string what = history ? "HISTORY YES" : "HISTORY NO";
    ZVX_GetQueueStatistics_Data* recent = read("BASE", StatRecent);
    ZVX_GetQueueStatistics_Data* current = read("ALIAS", StatCurrent);
    ASSERT_NE(recent, nullptr) << what;
    ASSERT_NE(current, nullptr) << what;
    if (history == 0) {
      // Without history a sample is born summarised, so the clean-up of the same cycle may delete
      // it at once.
      EXPECT_TRUE(historyOf(bed, "BASE")->samples.empty()) << what;
      EXPECT_EQ(recent->stats, nullptr) << what;
      EXPECT_EQ(current->stats, nullptr) << what << ": no interval, no inhibit values";
    } else {
      // With history the sample is still unsummed and less than an hour old, so it outlives the
      // limit of 0. The recent read can sum it but lists no single samples behind the summary.
      ASSERT_NE(recent->stats, nullptr) << what;
      EXPECT_EQ(recent->stats->next, nullptr) << what << ": the summary alone";
      EXPECT_EQ(Field(recent->stats->sampleTimestamp, 16), kZeros) << what;
      EXPECT_EQ(recent->stats->currentDepth, 4) << what;
      EXPECT_EQ(recent->stats->intervalTime, 0) << what;
    }
    ZVX_FreeData(recent);
    ZVX_FreeData(current);
  }
}

// History is on and nothing has summed the samples, so the clean-up leaves all five in place
// despite the limit of 3. The reader itself must therefore stop after the newest three.
TEST(QueueStats, RecentIntervalsListTheNewestAggrHistSamples) {
  StatTestBed bed(/*history=*/1, /*aggrHist=*/3);
  for (int cycle = 1; cycle <= 5; ++cycle) {
    bed.StartCycle();
    QueueResource* queue = bed.ReplyQueue("Q", 1, {{{3, cycle}}, {}, {}}, 1);
    bed.QueueActivity(queue, cycle, 0, cycle * 10);
    if (cycle > 1) ageHistory(bed, "Q", 30);
    bed.EndCycle();
  }
  ZVX_GetQueueStatistics_Data* result = read("Q", StatRecent);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(chainLength(result->stats), 4u) << "summary and three samples";
  EXPECT_EQ(result->stats->msgsPut, 5 + 4 + 3);
  // The high depth is the largest of the three samples, 5 * 10, whereas the puts are added up.
  EXPECT_EQ(result->stats->highDepth, 50);
  EXPECT_EQ(result->stats->currentDepth, 5) << "the newest sample's current values";
  EXPECT_EQ(result->stats->next->msgsPut, 5) << "newest first";
  // The chain runs summary, then cycles 5, 4 and 3, so three steps from the head reach the oldest
  // listed sample with its 3 puts.
  EXPECT_EQ(result->stats->next->next->next->msgsPut, 3);
  ZVX_FreeData(result);
}

// The names an iteration reports.
std::vector<std::string> walk(StatType type, const char* name = "") {
  std::vector<std::string> names;
  ZVX_GetQueueStatistics_Data* result = nullptr;
  void* cursor = nullptr;
  std::string queue = name;
  ZVX_GetQueueStatistics(queue.data(), nullptr, &result, type, &cursor, 1, nullptr);
  // Nothing is freed here: each mode 2 call gets the record back through result, and the last one
  // leaves both result and cursor NULL.
  while (result != nullptr) {
    // The name field is padded with blanks and has no terminator, so the string is built from its
    // full 48 characters and cut at the first blank.
    names.push_back(std::string(result->queueName, 48).substr(0, std::string(result->queueName, 48).find(' ')));
    ZVX_GetQueueStatistics(queue.data(), nullptr, &result, type, &cursor, 2, nullptr);
  }
  EXPECT_EQ(cursor, nullptr);
  return names;
}

TEST(QueueStatsReader, TheIteratorSkipsAliasesThatCannotShowABase) {
  StatTestBed bed;
  bed.StartCycle();
  bed.ReplyQueue("A", 1);
  bed.ReplyQueue("B", 1);
  bed.ReplyQueue("C", 3, {{}, {}, {{2002, "A"}}});
  bed.ReplyQueue("D", 3, {});
  bed.ReplyQueue("E", 3, {{}, {}, {{2002, "E"}}});
  bed.ReplyQueue("F", 3, {{}, {}, {{2002, "C"}}});
  bed.ReplyQueue("G", 3, {{}, {}, {{2002, "R"}}});
  // No queue of this name is replied, yet the alias is listed, unlike G, whose base does exist but
  // has no history.
  bed.ReplyQueue("I", 3, {{}, {}, {{2002, "UNKNOWN"}}});
  bed.ReplyQueue("R", 6);
  bed.EndCycle();
  EXPECT_EQ(walk(StatCurrent), (std::vector<std::string>{"A", "B", "C", "I"}))
      << "D: no base; E: itself; F: alias of an alias; G: base monitored without history";
  EXPECT_EQ(walk(StatCurrent, "B"), (std::vector<std::string>{"B"})) << "a name gives its record once";
  EXPECT_EQ(walk(StatCurrent, "NONE"), (std::vector<std::string>{}));
}

TEST(QueueStatsReader, ModesAndStatTypes) {
  StatTestBed bed(1);
  ZVX_GetQueueStatistics_Data* result = nullptr;
  void* cursor = nullptr;
  char empty[] = "";
  ZVX_GetQueueStatistics(empty, nullptr, &result, StatCurrent, &cursor, 1, nullptr);
  EXPECT_EQ(result, nullptr) << "empty list";
  EXPECT_EQ(cursor, nullptr);

  bed.StartCycle();
  bed.ReplyQueue("A", 1, {{{3, 2}}, {}, {}});
  bed.ReplyQueue("B", 1, {{{3, 3}}, {}, {}});
  bed.EndCycle();
  EXPECT_EQ(read("", StatCurrent), nullptr) << "mode 0 without a name";
  EXPECT_EQ(read("NONE", StatCurrent), nullptr);

  // The enum has a fixed underlying type, so 7 is a valid value to pass. The reader still returns
  // a record for a known queue, but leaves it zeroed.
  ZVX_GetQueueStatistics_Data* other = read("A", static_cast<StatType>(7));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->queueType, 0) << "another StatType: all zero";
  EXPECT_EQ(other->stats, nullptr);
  ZVX_FreeData(other);

  ZVX_GetQueueStatistics(empty, nullptr, &result, StatRecent, &cursor, 1, nullptr);
  ASSERT_NE(result, nullptr);
  ASSERT_NE(cursor, nullptr);
  // The summary plus the one sample taken so far.
  EXPECT_EQ(chainLength(result->stats), 2u);
  ZVX_GetQueueStatistics_Data* reused = result;
  ZVX_GetQueueStatistics(empty, nullptr, &result, StatRecent, &cursor, 2, nullptr);
  EXPECT_EQ(result, reused) << "mode 2 reuses the record";
  EXPECT_EQ(result->stats->currentDepth, 3);
  // Mode 3 ends the iteration and resets both pointers, so the test has no chain left to free.
  ZVX_GetQueueStatistics(empty, nullptr, &result, StatRecent, &cursor, 3, nullptr);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(cursor, nullptr);
}

TEST(QueueStats, AQueueGoneFromTheRepliesLeavesAfterRetainHist) {
  StatTestBed bed(0, 15, /*retainHist=*/2);
  bed.StartCycle();
  bed.ReplyQueue("STAYS", 1);
  bed.ReplyQueue("GOES", 1);
  bed.ReplyQueue("ALIAS", 3, {{}, {}, {{2002, "STAYS"}}});
  bed.EndCycle();
  bed.StartCycle();
  bed.ReplyQueue("STAYS", 1);
  // The queue is missing from this cycle's replies, so this time stays fixed and both clean-up
  // times below can be counted from it.
  const time_t last = historyOf(bed, "GOES")->lastSampleTime;
  // One minute is not more than the retention of 2, so the history stays, but it is stopped and
  // its definition state drops to 0. The alias goes at once because it is a virtual resource.
  bed.EndCycleAt(last + 60);
  EXPECT_EQ(historyOf(bed, "ALIAS"), nullptr) << "an alias leaves at the first cycle that misses it";
  ASSERT_NE(historyOf(bed, "GOES"), nullptr);
  ZVX_GetQueueStatistics_Data* stale = read("GOES", StatCurrent);
  ASSERT_NE(stale, nullptr);
  EXPECT_EQ(stale->definitionState, 0);
  ZVX_FreeData(stale);
  bed.StartCycle();
  bed.ReplyQueue("STAYS", 1);
  // 180 seconds make 3 whole minutes, which exceeds 2, so the history expires and its resource
  // leaves the monitored queues with it.
  bed.EndCycleAt(last + 3 * 60);
  EXPECT_EQ(historyOf(bed, "GOES"), nullptr);
  EXPECT_EQ(bed.manager().Queues.Find(testing::Padded("GOES", 48).c_str(), 48, 0), nullptr) << "left the model";
  EXPECT_NE(bed.manager().Queues.Find(testing::Padded("STAYS", 48).c_str(), 48, 0), nullptr);
}

}  // namespace
}  // namespace zvx
