// The rings of recent event rows: passes over empty, partly filled, wrapped
// and single-slot rings, and rows added during a pass.
#include "zbn/broker/event_ring.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace zbn {
namespace {

// The ring takes a slot whose first byte is 0 for empty, so the non-zero char has to stay the
// first member.
struct TestRow {
  char first;  // never 0 in a stored row
  int number;
};

TestRow row(int number) { return TestRow{'R', number}; }

// Starts from a fresh cursor and calls next until it returns 0. afterCall runs when next has
// already released the shared lock, so it may add to the same ring.
std::vector<int> pass(EventRing<TestRow>& ring, const std::function<void(int)>& afterCall = nullptr) {
  std::vector<int> numbers;
  eventRingCursor cursor;
  TestRow out{};
  int lockResult = 0;
  for (int call = 1; ring.next(&out, &cursor.first, &cursor.current, &lockResult) != 0; ++call) {
    numbers.push_back(out.number);
    if (afterCall) afterCall(call);
    // Cuts off a pass that would never end, so the test fails instead of hanging.
    if (call > 100) break;
  }
  EXPECT_EQ(lockResult, 0);
  return numbers;
}

TEST(EventRing, PassesReturnTheRetainedRowsOldestFirst) {
  struct Case {
    const char* what;
    int capacity;
    int added;
    std::vector<int> expected;
  } cases[] = {
      {"empty", 10, 0, {}},
      {"three rows in ten slots", 10, 3, {1, 2, 3}},
      {"fourteen rows in ten slots", 10, 14, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
      {"capacity 1", 1, 4, {4}},
      {"a capacity below 1 holds one row", 0, 2, {2}},
  };
  // With 14 rows in 10 slots the newest lies in slot 3, so the pass starts at slot 4 with row 5
  // and wraps round to row 14.
  for (const Case& c : cases) {
    ZBN_Lock lock;
    EventRing<TestRow> ring(lock);
    ASSERT_TRUE(ring.setup(c.capacity)) << c.what;
    for (int i = 1; i <= c.added; ++i) ASSERT_EQ(ring.add(row(i)), 0) << c.what;
    EXPECT_EQ(pass(ring), c.expected) << c.what;
    EXPECT_EQ(pass(ring), c.expected) << c.what << ": a second pass returns the same rows";
  }
}

TEST(EventRing, RowsAddedDuringAPassNeverMakeItLongerThanTheRing) {
  ZBN_Lock lock;
  EventRing<TestRow> ring(lock);
  ASSERT_TRUE(ring.setup(4));
  for (int i = 1; i <= 4; ++i) ring.add(row(i));
  int next = 5;
  // After each row returned, two more arrive.
  std::vector<int> seen = pass(ring, [&](int) {
    ring.add(row(next++));
    ring.add(row(next++));
  });
  // The pass sees 1, 6, 7 and 8, then stops because its next slot is the one it started from.
  EXPECT_LE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), 1);
}

TEST(EventRing, AFinishedPassEndsAtOnceForACursorOutsideTheRing) {
  ZBN_Lock lock;
  EventRing<TestRow> ring(lock);
  ASSERT_TRUE(ring.setup(3));
  ring.add(row(1));
  TestRow out{};
  // first is not -1, so this counts as a pass under way, and both values lie outside slots 0 to 2.
  int first = 7, current = 9, lockResult = 0;
  EXPECT_EQ(ring.next(&out, &first, &current, &lockResult), 0);
}

}  // namespace
}  // namespace zbn
