/*
 * Puts int rows whose values are their put order, so one expected list states both which rows
 * survive and in what order. What Get hands out is compared with literal lists, or with a plain
 * vector that loses its front element once it exceeds the capacity. Separate tests cover a very
 * large capacity, restarting after the ring is emptied, Puts between Gets, and a capacity of zero.
 */
#include "zvx/collectors/circular_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace zvx {
namespace {

// Empties the buffer as it reads: each value is copied out before the next Get, and the null from
// an empty ring ends the loop.
std::vector<int> drain(CircularBuffer<int>& buffer) {
  std::vector<int> out;
  while (int* row = buffer.Get()) out.push_back(*row);
  return out;
}

TEST(CircularBuffer, KeepsTheNewestRowsInOrder) {
  struct Case {
    int capacity;
    int puts;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {1, 1, {1}},
      {1, 5, {5}},
      {4, 3, {1, 2, 3}},
      {4, 4, {1, 2, 3, 4}},
      {4, 6, {3, 4, 5, 6}},   // n + 2 rows: rows 3 to n + 2
      {3, 10, {8, 9, 10}},
  };
  for (const Case& c : cases) {
    CircularBuffer<int> buffer(c.capacity);
    ASSERT_EQ(buffer.Valid(), 1);
    for (int i = 1; i <= c.puts; ++i) buffer.Put(i);
    EXPECT_EQ(drain(buffer), c.expected) << "capacity " << c.capacity << ", " << c.puts << " rows";
    EXPECT_EQ(buffer.Get(), nullptr) << "capacity " << c.capacity << ", " << c.puts << " rows";
  }
}

TEST(CircularBuffer, KeepsTheNewestRowsAcrossItsGrowth) {
  struct Case {
    int capacity;
    int puts;
    int gets;  // rows taken out after the first half of the puts
  };
  // Storage starts at 64 slots, so capacity 130 grows to 128 and then to 130. In the last case ten
  // Gets leave the head at slot 10 when the 512-slot ring fills again, so growth has to join two
  // parts, 502 rows and 10.
  const Case cases[] = {
      {200, 150, 0}, {200, 300, 0}, {130, 129, 0}, {128, 1000, 0}, {200, 300, 40}, {1000, 999, 10},
  };
  for (const Case& c : cases) {
    CircularBuffer<int> buffer(c.capacity);
    ASSERT_EQ(buffer.Valid(), 1);
    std::vector<int> held;
    for (int i = 1; i <= c.puts; ++i) {
      buffer.Put(i);
      held.push_back(i);
      if (held.size() > static_cast<std::size_t>(c.capacity)) held.erase(held.begin());
      if (i == c.puts / 2) {
        for (int g = 0; g < c.gets; ++g) {
          ASSERT_EQ(*buffer.Get(), held.front());
          held.erase(held.begin());
        }
      }
    }
    EXPECT_EQ(drain(buffer), held) << "capacity " << c.capacity << ", " << c.puts << " rows, " << c.gets << " taken";
  }
}

TEST(CircularBuffer, AHugeCapacityCostsOnlyTheRowsPut) {
  CircularBuffer<int> buffer(2147483647);
  ASSERT_EQ(buffer.Valid(), 1);
  for (int i = 1; i <= 5; ++i) buffer.Put(i);
  EXPECT_EQ(drain(buffer), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(CircularBuffer, AnEmptiedBufferStartsAgainAtTheFirstSlot) {
  CircularBuffer<int> buffer(3);
  buffer.Put(1);
  buffer.Put(2);
  // Kept for its address: the later Put writes a new value into this slot.
  int* first = buffer.Get();
  ASSERT_NE(first, nullptr);
  int* second = buffer.Get();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(*second, 2);
  EXPECT_EQ(buffer.Get(), nullptr);
  buffer.Put(7);
  int* again = buffer.Get();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again, first) << "the next Put after emptying writes slot 0";
  EXPECT_EQ(*again, 7);
}

TEST(CircularBuffer, GetInterleavedWithPutHandsOutTheOldest) {
  CircularBuffer<int> buffer(3);
  buffer.Put(1);
  buffer.Put(2);
  EXPECT_EQ(*buffer.Get(), 1);
  buffer.Put(3);
  buffer.Put(4);
  buffer.Put(5);  // overwrites 2
  EXPECT_EQ(drain(buffer), (std::vector<int>{3, 4, 5}));
}

TEST(CircularBuffer, WithoutStorageItIsInvalidAndHoldsNothing) {
  // Capacity 0 leaves size_ at 0, so Put must return on the valid flag before NextIndex takes a
  // remainder by zero.
  CircularBuffer<int> buffer(0);
  EXPECT_EQ(buffer.Valid(), 0);
  buffer.Put(1);
  EXPECT_EQ(buffer.Get(), nullptr);
}

}  // namespace
}  // namespace zvx
