// The bases of the statistics histories: the name lookup of the list and the
// per-cycle clean-up, over histories whose times are set by the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/clock.h"
#include "zvx/streams/stat_history.h"
#include "zvx/streams/testing/stat_test_bed.h"

namespace zvx {
namespace {

// A list whose expired histories are recorded.
class RecordingQueue : public AGFStatsQueue {
 public:
  // The name is copied into a string, so the entry in removed stays valid whatever later happens
  // to the history.
  void CleanupDefinitionQueue(AGFStats* history, AGFVXManagerResource*) override {
    removed.push_back(history->ResourceName());
  }
  std::vector<std::string> removed;
};

// The history is made without a manager and returned as a raw pointer that the tests then append
// to a list. snprintf cuts a name that would not fit and still terminates it.
AGFStats* history(const char* name) {
  auto* made = new AGFStats(nullptr);
  std::snprintf(made->resourceName, sizeof made->resourceName, "%s", name);
  return made;
}

// Appends in the order given. The cases list their names in ascending order, which the search
// relies on when it takes the first greater entry as the end of its walk.
void fill(AGFStatsQueue& list, const std::vector<const char*>& names) {
  for (const char* name : names) list.append(history(name));
}

struct FindCase {
  const char* what;
  std::vector<const char*> names;
  // Placed in the list before the search; it may lie past the end, as 7 does for a list of two.
  int lastFound;
  const char* name;
  int foundAt;  // -1: not found
  int insertPosition;  // when not found
  int okInsertAt;      // when not found
};

// With entries A and C, a search for B passes A and meets C, so the insert position is 1 and
// OKInsertAt gives 1. A search for D runs off the end: the position is 2, the entry count, and
// OKInsertAt gives 0. The empty list is the same case with position 0.
TEST(StatHistoryFind, SearchesFromTheLastHitAndSetsTheInsertPosition) {
  const FindCase cases[] = {
      {"empty list", {}, 0, "A", -1, 0, 0},
      {"greater than every entry", {"A", "C"}, 0, "D", -1, 2, 0},
      {"between two entries", {"A", "C"}, 0, "B", -1, 1, 1},
      {"found after the last hit", {"A", "B", "C"}, 1, "C", 2, -1, 0},
      {"smaller than the entry at lastFound: searched again from the start", {"A", "B", "C"}, 2, "A", 0, -1, 0},
      {"smaller than every entry, from a later start", {"B", "C"}, 1, "A", -1, 0, 1},
      {"list shrank below lastFound", {"A", "B"}, 7, "B", 1, -1, 0},
  };
  testing::StatTestBed bed;
  for (const FindCase& c : cases) {
    // A new list for each case keeps lastFound and insertPosition of one search from reaching the
    // next.
    AGFStatsQueue list;
    fill(list, c.names);
    list.lastFound = c.lastFound;
    AGFStats* found = list.find(c.name);
    // A miss is judged by the insert position, a hit by the entry returned and by lastFound having
    // moved to it. The -1 insert positions of the found cases are therefore not compared.
    if (c.foundAt < 0) {
      EXPECT_EQ(found, nullptr) << c.what;
      EXPECT_EQ(list.insertPosition, c.insertPosition) << c.what;
      EXPECT_EQ(list.OKInsertAt(), c.okInsertAt) << c.what;
    } else {
      ASSERT_NE(found, nullptr) << c.what;
      EXPECT_EQ(found, list.at(static_cast<size_t>(c.foundAt))) << c.what;
      EXPECT_EQ(list.lastFound, c.foundAt) << c.what;
    }
  }
}

TEST(StatHistoryFind, GetLastFoundResetsWhenTheListShrank) {
  testing::StatTestBed bed;
  AGFStatsQueue list;
  fill(list, {"A", "B", "C"});
  list.lastFound = 2;
  EXPECT_EQ(list.getLastFound(), 2);
  // removeAt hands the history back, and the test deletes it. Two entries remain, so the stored
  // index 2 is now one past the last valid index.
  delete list.removeAt(2);
  EXPECT_EQ(list.getLastFound(), 0);
  // The reset must be written back to the member, not just returned.
  EXPECT_EQ(list.lastFound, 0);
}

TEST(StatHistorySample, SummarisedUnlessHistoryIsWanted) {
  {
    // The inner scope ends this bed before the next one is set up. The sample takes its flag while
    // it is constructed, so the bed has to exist first.
    testing::StatTestBed bed(/*history=*/0);
    AGFSTHSample sample;
    EXPECT_EQ(sample.summarised, 1);
  }
  testing::StatTestBed bed(/*history=*/1);
  AGFSTHSample sample;
  EXPECT_EQ(sample.summarised, 0);
  // Less or equal, because the clock may move on between the construction and this line.
  EXPECT_LE(sample.sampleTime, agf::nowSeconds());
}

// A history of n samples, the oldest first, made at the given ages.
AGFStats* historyWithSamples(const char* name, time_t now, const std::vector<std::pair<time_t, int>>& agesSummarised) {
  AGFStats* made = history(name);
  for (const auto& [age, summarised] : agesSummarised) {
    auto* sample = new AGFSTHSample();
    // Overwrites the time and the flag that the constructor set, so that ages are exact against
    // the caller's now.
    sample->sampleTime = now - age;
    sample->summarised = summarised;
    made->samples.push_back(sample);
  }
  return made;
}

struct TrimCase {
  const char* what;
  int aggrHist;
  std::vector<std::pair<time_t, int>> samples;  // age in seconds, summarised
  // False leaves the history one cycle behind, as for a resource that gave no sample.
  bool sampledThisCycle;
  size_t left;
};

// Trimming works from the front of the samples. With AGGRHIST 1 and ages 50 and 40 summarised,
// then 30 and 0 not, the first two go and the sample aged 30 stops it, leaving 2. At 3601 seconds
// an unsummed sample goes too, after which the summarised one behind it goes and 1 is left.
TEST(StatHistoryCleanUp, TrimsOnlyHistoriesSampledInTheCycle) {
  const TrimCase cases[] = {
      {"HISTORY NO: trimmed to AGGRHIST", 2, {{300, 1}, {200, 1}, {100, 1}, {0, 1}}, true, 2},
      {"AGGRHIST 0 drops every summarised sample", 0, {{100, 1}, {0, 1}}, true, 0},
      {"HISTORY YES: unsummed samples stay up to an hour", 1, {{3000, 0}, {100, 0}, {0, 0}}, true, 3},
      {"a sample exactly 3600 seconds old is kept", 1, {{3600, 0}, {0, 0}}, true, 2},
      {"older than an hour it goes, and trimming goes on", 1, {{3601, 0}, {3700, 1}, {0, 0}}, true, 1},
      {"summarised ones before an unsummed one go", 1, {{50, 1}, {40, 1}, {30, 0}, {0, 0}}, true, 2},
      {"not sampled in this cycle: nothing trimmed", 1, {{300, 1}, {200, 1}, {0, 1}}, false, 3},
  };
  for (const TrimCase& c : cases) {
    testing::StatTestBed bed(0, c.aggrHist, 120);
    bed.StartCycle();
    const time_t now = agf::nowSeconds();
    RecordingQueue list;
    AGFStats* h = historyWithSamples("Q", now, c.samples);
    h->lastCycle = c.sampledThisCycle ? bed.manager().CycleCounter : bed.manager().CycleCounter - 1;
    // A last sample time of now keeps the history itself from expiring, so the list must still
    // hold one entry in every case.
    h->lastSampleTime = now;
    list.append(h);
    list.CleanUp(&bed.manager(), now);
    ASSERT_EQ(list.entries(), 1u) << c.what;
    EXPECT_EQ(list.at(0)->samples.size(), c.left) << c.what;
  }
}

struct ExpiryCase {
  const char* what;
  time_t secondsSinceLastSample;
  int hasNewData;
  int superseded;
  bool expires;
};

// The age counts in whole minutes and must exceed the limit: 359 seconds are 5 minutes, not more
// than 5, while 360 seconds are 6 and expire.
TEST(StatHistoryCleanUp, ExpiresVanishedResourcesAfterRetainHistMinutes) {
  const ExpiryCase cases[] = {
      {"RETAINHIST exactly reached is kept", 5 * 60, 1, 0, false},
      {"RETAINHIST reached, seconds short of the next minute, is kept", 5 * 60 + 59, 1, 0, false},
      {"one minute past expires", 6 * 60, 1, 0, true},
      {"superseded without new data expires at once", 0, 0, 1, true},
      {"superseded with data not yet reported is kept", 0, 1, 1, false},
  };
  for (const ExpiryCase& c : cases) {
    testing::StatTestBed bed(0, 15, /*retainHist=*/5);
    bed.StartCycle();
    const time_t now = agf::nowSeconds();
    RecordingQueue list;
    AGFStats* h = history("Q");
    // One cycle behind marks the history as not sampled in this cycle.
    h->lastCycle = bed.manager().CycleCounter - 1;
    h->lastSampleTime = now - c.secondsSinceLastSample;
    h->hasNewData = c.hasNewData;
    h->superseded = c.superseded;
    list.append(h);
    list.CleanUp(&bed.manager(), now);
    // An expired history must leave the list and also reach CleanupDefinitionQueue exactly once; a
    // kept one must do neither.
    EXPECT_EQ(list.entries(), c.expires ? 0u : 1u) << c.what;
    EXPECT_EQ(list.removed.size(), c.expires ? 1u : 0u) << c.what;
  }
}

// A and B are neighbours: removing A moves B to index 0, so a walk that stepped on after the
// removal would pass over B.
TEST(StatHistoryCleanUp, TheFirstTwoEntriesExpireInOneCall) {
  testing::StatTestBed bed(0, 15, 5);
  bed.StartCycle();
  const time_t now = agf::nowSeconds();
  RecordingQueue list;
  for (const char* name : {"A", "B", "C", "D"}) {
    AGFStats* h = history(name);
    const bool gone = name[0] == 'A' || name[0] == 'B';
    h->lastCycle = gone ? 0 : bed.manager().CycleCounter;
    // An age of 3600 seconds is 60 minutes, well past the 5 retained.
    h->lastSampleTime = gone ? now - 3600 : now;
    list.append(h);
  }
  list.CleanUp(&bed.manager(), now);
  EXPECT_EQ(list.removed, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(list.entries(), 2u);
  EXPECT_STREQ(list.at(0)->ResourceName(), "C");
  EXPECT_STREQ(list.at(1)->ResourceName(), "D");
}

}  // namespace
}  // namespace zvx
