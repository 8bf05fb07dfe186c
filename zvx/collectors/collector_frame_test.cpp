/*
 * Runs the row-limit, allocation and sampling templates against a QMQUEUE request object and an
 * in-memory list of queues. The agent lets the generated base apply the filter and records the
 * rows that reach InsertRow, while the list counts fills and early ends and expects the lock to be
 * held during walk steps and fills. The agent borrows the list's lock flag, which is how a test
 * tells rows delivered under the lock from rows delivered after it. The ReadRowLimits tests swap
 * in a parser that records its input.
 */
#include "zvx/collectors/collector_frame.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "testing/collector_requests.h"
#include "zvx/access/field_format.h"
#include "zvx_qmqueue.h"

namespace zvx {
namespace {

using testing::IntegerTerm;
using testing::MakeDetail;
using testing::Term;
using testing::TextTerm;

// A request object on QMQUEUE that records what the frame hands it. The
// framework's "PARMA" term carries row limits and is no row predicate.
class ListAgent : public zvx_qmqueue_base {
 public:
  explicit ListAgent(RequestDetail* detail) : zvx_qmqueue_base(detail, nullptr, nullptr) {}
  void TakeSample() override {}
  int ColumnIsException(char* row, char* column, _IntfOper op, char* value) override {
    // 1 means the row satisfies the term, so PARMA holds no row back; other columns get the base's
    // real comparison.
    if (std::strcmp(column, "PARMA") == 0) return 1;
    return zvx_qmqueue_base::ColumnIsException(row, column, op, value);
  }
  int InsertRow(char* row) override {
    // Stays true once a single row has arrived under the lock.
    insertedWhileLocked = insertedWhileLocked || *locked;
    // Accepted plus refused rows give the number of earlier calls, so refuseFrom 2 accepts two
    // rows and refuses from the third call on.
    if (refuseFrom >= 0 && static_cast<int>(inserted.size()) + refused >= refuseFrom) {
      ++refused;
      return 1;
    }
    // The column is padded with blanks and not terminated, so exactly the three characters of a
    // name such as Q02 are taken.
    inserted.emplace_back(reinterpret_cast<zvx_qmqueue_data_t*>(row)->qname, 3);
    return 0;
  }

  // Borrowed from the list; it must be set before sampling, because InsertRow reads through it
  // without a null check.
  const bool* locked = nullptr;
  bool insertedWhileLocked = false;
  int refuseFrom = -1;  // InsertRow refuses from this call on; -1 never
  int refused = 0;
  std::vector<std::string> inserted;
};

// Twenty queues Q01..Q20; the even ones are current (qdefstate 1).
class FakeQueueList {
 public:
  bool lock() {
    EXPECT_FALSE(locked);
    locked = true;
    return true;
  }
  void unlock() {
    EXPECT_TRUE(locked);
    locked = false;
  }
  bool first() {
    EXPECT_TRUE(locked);
    position = 1;
    return position <= kQueues;
  }
  bool next() {
    EXPECT_TRUE(locked);
    ++position;
    return position <= kQueues;
  }
  // Counts the call and leaves the position alone, so a test can check that a walk is ended early
  // once or not at all.
  void end() { ++ended; }
  void fill(zvx_qmqueue_data_t& row) {
    EXPECT_TRUE(locked);
    ++filled;
    char name[8];
    std::snprintf(name, sizeof name, "Q%02d", position);
    std::memset(row.qname, ' ', sizeof row.qname);
    std::memcpy(row.qname, name, 3);
    row.qdefstate = position % 2 == 0 ? 1 : 0;
  }

  static constexpr int kQueues = 20;
  bool locked = false;
  int position = 0;
  // Counts every row built, including those the filter then rejects.
  int filled = 0;
  int ended = 0;
};

struct SampleRun {
  std::vector<std::string> rows;
  int filled = 0;
  int ended = 0;
  bool insertedWhileLocked = false;
  int refused = 0;
};

// One sample over the twenty queues with QDEFSTATE = 1, which the ten even ones satisfy. The
// limits are passed in directly, so the PARMA text "x" is not parsed here.
SampleRun SampleWith(const RowLimits& limits, int refuseFrom = -1) {
  auto detail = MakeDetail("QMQUEUE", kSnapshotSampleType, {IntegerTerm("QDEFSTATE", 1), TextTerm("PARMA", "x")});
  ListAgent agent(detail.get());
  // This list has neither count nor skip, so SampleList is instantiated without its ExpectRows and
  // skipping steps.
  FakeQueueList list;
  agent.locked = &list.locked;
  agent.refuseFrom = refuseFrom;
  zvx_qmqueue_data_t row{};
  SampleList(agent, row, list, limits);
  EXPECT_FALSE(list.locked);
  return SampleRun{agent.inserted, list.filled, list.ended, agent.insertedWhileLocked, agent.refused};
}

TEST(SampleList, WithoutCountsEverySatisfyingRowGoesOutUnderTheLock) {
  const SampleRun run = SampleWith(RowLimits{0, 0, kSnapshotSampleType});
  EXPECT_EQ(run.rows, (std::vector<std::string>{"Q02", "Q04", "Q06", "Q08", "Q10", "Q12", "Q14", "Q16", "Q18",
                                                "Q20"}));
  EXPECT_EQ(run.filled, 20);
  EXPECT_EQ(run.ended, 0) << "a walk that ran out needs no end";
  EXPECT_TRUE(run.insertedWhileLocked);
}

TEST(SampleList, FirstNGivesTheFirstSatisfyingRowsAndStopsTheWalk) {
  // Q10 is the fifth even queue. The walk still steps on to Q11 before the count is tested, so a
  // record is current when the loop breaks: Q11 is not filled, and end is called.
  const SampleRun run = SampleWith(RowLimits{5, 0, kSnapshotSampleType});
  EXPECT_EQ(run.rows, (std::vector<std::string>{"Q02", "Q04", "Q06", "Q08", "Q10"}));
  EXPECT_EQ(run.filled, 10) << "the walk ends after the fifth satisfying row";
  EXPECT_EQ(run.ended, 1) << "a walk left early is ended";
  EXPECT_FALSE(run.insertedWhileLocked) << "buffered rows are delivered after the lock is released";
}

TEST(SampleList, LastNGivesTheLastSatisfyingRowsInListOrder) {
  // All ten satisfying rows pass through a ring of three slots, where each one after Q06
  // overwrites the oldest, leaving Q16, Q18 and Q20.
  const SampleRun run = SampleWith(RowLimits{0, 3, kSnapshotSampleType});
  EXPECT_EQ(run.rows, (std::vector<std::string>{"Q16", "Q18", "Q20"}));
  EXPECT_EQ(run.filled, 20);
  EXPECT_EQ(run.ended, 0);
  EXPECT_FALSE(run.insertedWhileLocked);
}

TEST(SampleList, BothCountsBufferFirstNRows) {
  // The first-n count sets both the ring's capacity and the point where the walk stops; the 7 has
  // no effect.
  const SampleRun run = SampleWith(RowLimits{2, 7, kSnapshotSampleType});
  EXPECT_EQ(run.rows, (std::vector<std::string>{"Q02", "Q04"}));
}

TEST(SampleList, ARefusedBufferedRowEndsTheDelivery) {
  // The ring holds Q14, Q16, Q18 and Q20 at delivery. Refusing from call 0 loses them all;
  // refusing from call 2 lets Q14 and Q16 out, refuses Q18 and does not offer Q20.
  const SampleRun refusedFirst = SampleWith(RowLimits{0, 4, kSnapshotSampleType}, 0);
  EXPECT_TRUE(refusedFirst.rows.empty());
  EXPECT_EQ(refusedFirst.refused, 1) << "no further row is offered after the first refusal";
  const SampleRun refusedThird = SampleWith(RowLimits{0, 4, kSnapshotSampleType}, 2);
  EXPECT_EQ(refusedThird.rows, (std::vector<std::string>{"Q14", "Q16"}));
  EXPECT_EQ(refusedThird.refused, 1);
}

// The twenty queues of FakeQueueList with a count, and a skip that passes
// queues without filling them.
class SkippingQueueList : public FakeQueueList {
 public:
  size_t count() const { return kQueues; }
  bool skip(size_t queues) {
    EXPECT_TRUE(locked);
    // The current queue is among those passed: from position 1, skip(17) makes Q18 current.
    position += static_cast<int>(queues);
    return position <= kQueues;
  }
};

TEST(SampleList, LastNWithAFilterEveryRowSatisfiesBuildsOnlyTheKeptRows) {
  struct Case {
    const char* name;
    // The filterTestsColumns value here has to agree with terms by hand, because this test does
    // not run ReadRowLimits.
    RowLimits limits;
    std::vector<Term> terms;
    std::vector<std::string> rows;
    int filled;
  };
  // With 3 of 20 wanted and no column term, 17 queues are skipped and 3 built. Asking for 25
  // leaves nothing to skip. A column term rules skipping out, since the last three queues need not
  // satisfy it: all 20 are built to find Q16, Q18 and Q20. A first-n sample starts at the front
  // and stops after three.
  const Case cases[] = {
      {"no column term", {0, 3, kSnapshotSampleType, false}, {TextTerm("PARMA", "x")},
       {"Q18", "Q19", "Q20"}, 3},
      {"more rows asked than queues", {0, 25, kSnapshotSampleType, false}, {TextTerm("PARMA", "x")},
       {"Q01", "Q02", "Q03", "Q04", "Q05", "Q06", "Q07", "Q08", "Q09", "Q10", "Q11", "Q12", "Q13", "Q14", "Q15",
        "Q16", "Q17", "Q18", "Q19", "Q20"},
       20},
      {"a column term", {0, 3, kSnapshotSampleType, true}, {IntegerTerm("QDEFSTATE", 1), TextTerm("PARMA", "x")},
       {"Q16", "Q18", "Q20"}, 20},
      {"first-n", {3, 0, kSnapshotSampleType, false}, {TextTerm("PARMA", "x")}, {"Q01", "Q02", "Q03"}, 3},
  };
  for (const Case& c : cases) {
    auto detail = MakeDetail("QMQUEUE", kSnapshotSampleType, c.terms);
    ListAgent agent(detail.get());
    SkippingQueueList list;
    agent.locked = &list.locked;
    zvx_qmqueue_data_t row{};
    SampleList(agent, row, list, c.limits);
    EXPECT_EQ(agent.inserted, c.rows) << c.name;
    EXPECT_EQ(list.filled, c.filled) << c.name;
    EXPECT_FALSE(list.locked) << c.name;
    EXPECT_EQ(list.ended, c.limits.firstn != 0 ? 1 : 0) << c.name;
  }
}

// Records what ReadRowLimits passes to the parser.
std::vector<std::string> parsedValues;
// Stores the number of the call rather than a parsed count, so a result of 3 says that the third
// value passed set it. RowLimitParser is a plain function pointer, which is why the record lives
// outside the function.
void RecordingParser(const char* value, int* first, int* last) {
  parsedValues.emplace_back(value);
  if (std::strncmp(value, "FIRST", 5) == 0) *first = static_cast<int>(parsedValues.size());
  if (std::strncmp(value, "LAST", 4) == 0) *last = static_cast<int>(parsedValues.size());
}

RowLimits ReadFrom(int sampleType, const std::vector<Term>& terms, RowLimitParser parse = RecordingParser) {
  // Restarts the call numbers at 1 for each read.
  parsedValues.clear();
  auto detail = MakeDetail("QMQUEUE", sampleType, terms);
  ListAgent agent(detail.get());
  // Preset to 99 so that a count ReadRowLimits failed to reset would show up in the expectations.
  RowLimits limits{99, 99, 99};
  ReadRowLimits(agent, limits, parse);
  return limits;
}

TEST(ReadRowLimits, OnlySampleTypeThreeReadsParma) {
  const RowLimits ignored = ReadFrom(0, {TextTerm("PARMA", "FIRST;ROWS;5")});
  EXPECT_TRUE(parsedValues.empty());
  EXPECT_EQ(ignored.firstn, 0);
  EXPECT_EQ(ignored.lastn, 0);
  EXPECT_EQ(ignored.sampletype, 0);

  const RowLimits read = ReadFrom(3, {TextTerm("QNAME", "A"), TextTerm("PARMA", "FIRST;ROWS;5   ")});
  EXPECT_EQ(parsedValues, (std::vector<std::string>{"FIRST;ROWS;5"})) << "trailing blanks go";
  // The QNAME term is not handed to the parser, so the PARMA value is call 1.
  EXPECT_EQ(read.firstn, 1);
  EXPECT_EQ(read.sampletype, 3);
}

TEST(ReadRowLimits, NotesWhetherAnyTermTestsAColumn) {
  EXPECT_FALSE(ReadFrom(3, {TextTerm("PARMA", "LAST;ROWS;5")}).filterTestsColumns);
  EXPECT_FALSE(ReadFrom(3, {}).filterTestsColumns);
  EXPECT_TRUE(ReadFrom(3, {TextTerm("PARMA", "LAST;ROWS;5"), TextTerm("QNAME", "A")}).filterTestsColumns);
  EXPECT_TRUE(ReadFrom(0, {TextTerm("PARMA", "LAST;ROWS;5")}).filterTestsColumns) << "not read: assumed";
}

TEST(ReadRowLimits, ValuesAreCutTo63CharactersAndLaterTermsOverride) {
  // 80 characters, of which the cut keeps the 10-character key and 53 of the sevens.
  const std::string longValue = "LAST;ROWS;" + std::string(70, '7');
  const RowLimits limits = ReadFrom(3, {TextTerm("PARMA", "FIRST;ROWS;1"), TextTerm("PARMA", longValue),
                                        TextTerm("PARMA", "FIRST;ROWS;2")});
  ASSERT_EQ(parsedValues.size(), 3u);
  EXPECT_EQ(parsedValues[1], longValue.substr(0, 63));
  EXPECT_EQ(limits.firstn, 3) << "the later FIRST value wins";
  EXPECT_EQ(limits.lastn, 2) << "both counts can be set";
}

// The counts the collectors get from the request's "PARMA" terms.
TEST(ReadRowLimits, CountsAsTheCollectorsGetThem) {
  // A count that is zero, negative or missing is expected to become 200, and FIRST to win over
  // LAST within one value. In the last case the 11-character key, 51 zeros and the 5 make up
  // exactly 63 characters, so the 7 is cut off and the count is 5 instead of 57.
  const struct {
    const char* name;
    std::vector<Term> terms;
    int32_t firstn, lastn;
  } cases[] = {
      {"first 5", {TextTerm("PARMA", "FIRST;ROWS;5")}, 5, 0},
      {"last 3", {TextTerm("PARMA", "LAST;ROWS;3")}, 0, 3},
      {"first 0", {TextTerm("PARMA", "FIRST;ROWS;0")}, 200, 0},
      {"first -4", {TextTerm("PARMA", "FIRST;ROWS;-4")}, 200, 0},
      {"first without a number", {TextTerm("PARMA", "FIRST;ROWS;")}, 200, 0},
      {"both keys in one value", {TextTerm("PARMA", "LAST;ROWS;4 FIRST;ROWS;2")}, 2, 0},
      {"a later term for the same count", {TextTerm("PARMA", "FIRST;ROWS;3"), TextTerm("PARMA", "FIRST;ROWS;7")}, 7, 0},
      {"both counts", {TextTerm("PARMA", "FIRST;ROWS;3"), TextTerm("PARMA", "LAST;ROWS;2")}, 3, 2},
      {"no key", {TextTerm("PARMA", "ROWS;5")}, 0, 0},
      {"the number cut with the value at 63 characters",
       {TextTerm("PARMA", "FIRST;ROWS;" + std::string(51, '0') + "5" + "7")}, 5, 0},
  };
  for (const auto& c : cases) {
    const RowLimits limits = ReadFrom(3, c.terms, SetFirstnLastn);
    EXPECT_EQ(limits.firstn, c.firstn) << c.name;
    EXPECT_EQ(limits.lastn, c.lastn) << c.name;
  }
}

TEST(ApplyAllocationDefault, FollowsTheListSizeOnlyForSnapshotsWithoutCounts) {
  struct Case {
    const char* name;
    RowLimits limits;
    uint32_t elements;
    // A 6 is the initial allocation left as it was; a list must hold more than 6 elements to
    // change it, and 800 elements are capped at 500.
    unsigned long expected;
    bool counted;
  };
  const Case cases[] = {
      {"6 elements", {0, 0, 3}, 6, 6, true},
      {"7 elements", {0, 0, 3}, 7, 7, true},
      {"800 elements", {0, 0, 3}, 800, 500, true},
      {"sample type 0", {0, 0, 0}, 800, 6, false},
      {"first-n set", {5, 0, 3}, 800, 6, false},
      {"last-n set", {0, 5, 3}, 800, 6, false},
  };
  static RAS1_EPB point = RAS1_POINT(nullptr, "test");
  for (const Case& c : cases) {
    auto detail = MakeDetail("QMQUEUE", c.limits.sampletype, {});
    ListAgent agent(detail.get());
    bool counted = false;
    CollectorTrace trace(point, __LINE__);
    // The lambda records that it ran: with another sample type or a row count set, the list must
    // not be counted at all, as a real count would take the resource lock for nothing.
    ApplyAllocationDefault(agent, c.limits, [&] { counted = true; return c.elements; }, trace);
    EXPECT_EQ(agent.AllocationDefault(), c.expected) << c.name;
    EXPECT_EQ(counted, c.counted) << c.name;
  }
}

}  // namespace
}  // namespace zvx
