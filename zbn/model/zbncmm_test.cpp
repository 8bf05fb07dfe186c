/*
 * Checks the header bookkeeping on ordinary zeroed vectors used as blocks. Tests that move or
 * compare positions set address and size first, because the manager computes everything from those
 * two. Expected values are read from the private copy and, where the write itself matters, from
 * the block.
 */
#include "zbn/model/zbncmm.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zbn {
namespace {

TEST(MemoryManager, NewHeaderIsZeroWithMarkerOne) {
  ZBN_Memory_Manager manager;
  unsigned char expected[32] = {};
  int32_t one = 1;
  // The marker follows the 8-byte eyecatcher; copying an int keeps the host byte order.
  std::memcpy(expected + 8, &one, 4);
  EXPECT_EQ(std::memcmp(&manager.headerCopy(), expected, 32), 0);
  EXPECT_TRUE(manager.OK());
  manager.cleanup();
  EXPECT_EQ(manager.getStatus(), 301);
}

TEST(MemoryManager, NextPositionKeepsTheHighWaterMark) {
  std::vector<unsigned char> block(32768, 0);
  ZBN_Memory_Manager manager;
  manager.setAddress(block.data());
  manager.setSize(32768);
  manager.setNextPosition(block.data() + 500);
  // Moving back lowers the next offset but must leave the last one at 500.
  manager.setNextPosition(block.data() + 100);
  EXPECT_EQ(manager.headerCopy().nextOffset, 100);
  EXPECT_EQ(manager.headerCopy().lastOffset, 500);
  manager.setNextPosition(block.data() + 600);
  EXPECT_EQ(manager.headerCopy().lastOffset, 600);
  // Read from the block itself, which shows that setNextPosition wrote the header out.
  ZBN_MemoryHeader stored;
  std::memcpy(&stored, block.data(), 32);
  EXPECT_EQ(stored.nextOffset, 600);
  EXPECT_EQ(stored.lastOffset, 600);
  EXPECT_EQ(manager.getAvailableBytes(), 32768 - 600);
}

TEST(MemoryManager, EnoughSpaceUpToTheBlockEnd) {
  std::vector<unsigned char> block(32768, 0);
  ZBN_Memory_Manager manager;
  manager.setAddress(block.data());
  manager.setSize(32768);
  // These 144 bytes end exactly at the block's end; one byte further on they no longer fit.
  EXPECT_EQ(manager.isEnoughSpace(block.data() + 32768 - 144, 144), 1);
  EXPECT_EQ(manager.isEnoughSpace(block.data() + 32768 - 143, 144), 0);
  EXPECT_EQ(manager.isEnoughSpace(block.data(), 0xFFFFFFFFu), 0);
}

TEST(MemoryManager, EyecatcherTakesAtMostEightCharacters) {
  ZBN_Memory_Manager manager;
  manager.setEyecatcher("abcdefghij");
  EXPECT_EQ(std::memcmp(manager.getEyecatcher(), "abcdefgh", 8), 0);
  manager.setEyecatcher("12345");
  // Only five characters are replaced, so "fgh" remains from the earlier text.
  EXPECT_EQ(std::memcmp(manager.getEyecatcher(), "12345fgh", 8), 0);
  manager.setEyecatcher(nullptr);
  EXPECT_EQ(std::memcmp(manager.getEyecatcher(), "12345fgh", 8), 0);
}

TEST(MemoryManager, IsEmptyUntilSomethingWasWritten) {
  std::vector<unsigned char> block(4096, 0);
  ZBN_Memory_Manager manager;
  manager.setAddress(block.data());
  manager.setSize(4096);
  // A zeroed header has last offset 0, not 32, so the block counts as empty only after this call.
  manager.setNextPosition(manager.getFirstPosition());
  EXPECT_EQ(manager.isEmpty(), 1);
  manager.setNextPosition(block.data() + 100);
  EXPECT_EQ(manager.isEmpty(), 0);
  manager.setNextPosition(manager.getFirstPosition());
  EXPECT_EQ(manager.isEmpty(), 0) << "the high-water mark stays";
  _TimeStamp stamp = manager.getLastUpdate();
  // The stamp comes from putHeader, which setNextPosition calls each time.
  EXPECT_GT(stamp.seconds, 0u);
}

}  // namespace
}  // namespace zbn
