/*
 * Pins the exact bytes, lengths and counts that the PCF builders produce, and how they behave at
 * the header size, at growth and past the limit. Most tests build a message and compare its 32-bit
 * words at computed offsets. Builder errors land in one shared handler, so the fixture clears it
 * after each test; the CopyString and queue tests register none and do without it.
 */
#include "zvx/runtime/pcf_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message_queue.h"

namespace zvx {
namespace {

// Reads n words in this machine's byte order, starting at a byte offset from the start of the
// message.
std::vector<int32_t> words(const PCFMessage& m, long offset, int n) {
  std::vector<int32_t> out(n);
  std::memcpy(out.data(), m.Address() + offset, 4 * n);
  return out;
}

class PCFMessageTest : public ::testing::Test {
 protected:
  // An error left behind, as by the overflow test, would make makeRoom refuse the appends of the
  // next test.
  void TearDown() override { MAGFExceptionHandler::Get()->Remove(); }
};

TEST_F(PCFMessageTest, FreshCommand) {
  PCFMessage m(1024, kPCFSizeLimit);
  EXPECT_EQ(m.DataLength(), 36);
  EXPECT_EQ(words(m, 0, 9), (std::vector<int32_t>{1, 36, 1, 0, 1, 1, 0, 0, 0}));
  EXPECT_EQ(m.MsgType(), 1);
  EXPECT_EQ(m.Feedback(), 0);
  EXPECT_EQ(std::string(m.Format(), 8), "VXADMIN ");
  EXPECT_EQ(m.Persistence(), 0);
}

TEST_F(PCFMessageTest, SizesAroundTheHeader) {
  PCFMessage with(36, kPCFSizeLimit);
  EXPECT_TRUE(with.LengthOK());
  // 35 is the largest size that gets no header; the setters and builders must then leave the
  // message empty.
  for (long size : {35L, 0L}) {
    PCFMessage m(size, kPCFSizeLimit);
    EXPECT_EQ(m.DataLength(), 0) << size;
    EXPECT_EQ(m.Command(), 0) << size;
    EXPECT_EQ(m.NumberParameters(), 0) << size;
    m.SetCommand(13);
    EXPECT_EQ(m.Command(), 0) << size;
    m.NewParameter(1, 2L);
    EXPECT_EQ(m.DataLength(), 0) << size;
  }
}

TEST_F(PCFMessageTest, GoldenBytesOfTheBuilders) {
  PCFMessage m(1024, kPCFSizeLimit);
  // Each offset below is the previous one plus that structure's StrucLength: 36 + 28 = 64, then
  // 88, 108, 124, 144, 164, 180 and finally 204.
  m.NewParameter(2016, "ABCDE");
  EXPECT_EQ(m.DataLength(), 64);
  EXPECT_EQ(m.NumberParameters(), 1);
  EXPECT_EQ(words(m, 36, 5), (std::vector<int32_t>{4, 28, 2016, 0, 8}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Address()) + 56, 8), "ABCDE   ");

  m.NewParameter(2, "ABCD");
  EXPECT_EQ(words(m, 64, 5), (std::vector<int32_t>{4, 24, 2, 0, 4}));
  // An empty string takes no stored bytes, only the 20-byte fixed part.
  m.NewParameter(3, "");
  EXPECT_EQ(words(m, 88, 5), (std::vector<int32_t>{4, 20, 3, 0, 0}));
  m.NewCFBSParameter(7, "", 0);
  EXPECT_EQ(words(m, 108, 4), (std::vector<int32_t>{9, 16, 7, 0}));
  m.NewCFBSParameter(8, "\x01\x02", 2);
  EXPECT_EQ(words(m, 124, 4), (std::vector<int32_t>{9, 20, 8, 4}));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(m.Address()) + 140, 4), std::string("\x01\x02  ", 4));
  // The builder takes long values and writes each as 4 bytes, hence a length of 16 + 4.
  const long values[] = {1009};
  m.NewParameterList(1002, 1, values);
  EXPECT_EQ(words(m, 144, 5), (std::vector<int32_t>{5, 20, 1002, 1, 1009}));
  m.NewParameter(1, 42L);
  EXPECT_EQ(words(m, 164, 4), (std::vector<int32_t>{3, 16, 1, 42}));
  m.NewParameter(4, "bin", 3, kPCFBinaryCCSID);
  EXPECT_EQ(words(m, 180, 5), (std::vector<int32_t>{4, 24, 4, -1000, 4}));
  EXPECT_EQ(m.NumberParameters(), 8);
  EXPECT_EQ(m.DataLength(), 204);
}

TEST_F(PCFMessageTest, GrowsToTwiceTheNeed) {
  PCFMessage m(1024, kPCFSizeLimit);
  // 964 characters are a multiple of 4, so no padding is added and 4 of the 1024 bytes stay free,
  // too few for the next structure.
  std::string filler(1020 - 36 - 20, 'x');
  m.NewParameter(1, filler.c_str());
  ASSERT_EQ(m.DataLength(), 1020);
  m.NewParameter(2, 5L);
  EXPECT_EQ(m.Size(), 2072);
  EXPECT_EQ(m.DataLength(), 1036);
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK());
}

TEST_F(PCFMessageTest, OverflowPastTheLimit) {
  PCFMessage m(1024, kPCFSizeLimit);
  const std::string chunk(4000, 'c');
  long before = 0;
  int appended = 0;
  // Each chunk takes 4020 bytes. The last growth within the limit gives 506592 bytes, room for 126
  // chunks; the 127th needs 510576 and so requests 1021152, which overflows. The bound of 200
  // stops a loop that never fails.
  while (MAGFExceptionHandler::Get()->IsOK()) {
    before = m.DataLength();
    EXPECT_EQ(m.NewParameter(1, chunk.c_str()), 1);
    ++appended;
    ASSERT_LT(appended, 200);
  }
  // The refused append must leave the data length as it was.
  EXPECT_EQ(m.DataLength(), before);
  // The first growth whose doubled request passes the limit.
  EXPECT_GT(2 * (before + 4020), kPCFSizeLimit);
  EXPECT_LE(before, kPCFSizeLimit);
  auto* error = MAGFExceptionHandler::Get()->GetCurExp();
  ASSERT_NE(error, nullptr);
  ASSERT_EQ(error->IsA(), ExpPCFOverflow);
  EXPECT_EQ(static_cast<PCFOverflowException*>(error)->requestedSize(), 2 * (before + 4020));
  EXPECT_EQ(error->GetExceptionType(), 7);
  const int count = m.NumberParameters();
  // 16 bytes would fit here, as 36 were free even before the failed append; it is the registered
  // error that stops this one.
  m.NewParameter(2, 1L);
  EXPECT_EQ(m.DataLength(), before);
  EXPECT_EQ(m.NumberParameters(), count);
}

TEST_F(PCFMessageTest, NoLimitGrowsWithoutBound) {
  PCFMessage m(1024, 0);
  // Eight structures of 100020 bytes make 800196 in all, well past kPCFSizeLimit, so this passes
  // only if 0 means no limit.
  const std::string chunk(100000, 'c');
  for (int i = 0; i < 8; ++i) m.NewParameter(1, chunk.c_str());
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK());
  EXPECT_EQ(m.NumberParameters(), 8);
}

TEST_F(PCFMessageTest, CopyKeepsDataAndLimit) {
  PCFMessage m(1024, 4096);
  m.NewParameter(2016, "Q1");
  m.SetCommand(13);
  char name[49];
  // Command 13 names its object by parameter 2016, so this call leaves a cursor in m. The copy is
  // then made from a message that holds one, and both destructors run at the end of the test.
  m.ResourceName(name, 48);
  PCFMessage copy(m);
  EXPECT_EQ(copy.SizeLimit(), 4096);
  EXPECT_EQ(copy.DataLength(), m.DataLength());
  EXPECT_EQ(std::memcmp(copy.Address(), m.Address(), m.DataLength()), 0);
}

TEST(CopyString, Cases) {
  struct Case {
    const char* name;
    const char* src;
    int capacity, length;
    const char* expected;
  } cases[] = {
      {"trailing blanks", "QUEUE.A    ", 48, 11, "QUEUE.A"},
      {"terminated source", "ABC", 48, 999, "ABC"},
      {"cut at capacity", "ABCDEFGHIJ", 3, 10, "ABC"},
      {"blanks only", "      ", 48, 6, ""},
      {"trailing NULs", "AB\0\0", 48, 4, "AB"},
  };
  for (const Case& c : cases) {
    char dst[64];
    // The filler shows that the terminator was written by CopyString and was not there by chance.
    std::memset(dst, '#', sizeof dst);
    CopyString(dst, c.src, c.capacity, c.length);
    EXPECT_STREQ(dst, c.expected) << c.name;
  }
}

TEST(PCFMessageQueue, OwnsItsMessagesInOrder) {
  const uint32_t before = CMMemoryManager::currentAllocation();
  {
    PCFMessageQueue queue;
    for (long i = 1; i <= 3; ++i) {
      auto* m = new PCFMessage(256, kPCFSizeLimit);
      m->SetCommand(i);
      queue.list.insert(m);
    }
    EXPECT_EQ(queue.list.entries(), 3u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(queue.list[i]->Command(), static_cast<int>(i + 1));
    queue.list.clearAndDestroy();
    EXPECT_EQ(queue.list.entries(), 0u);
    // Clearing a list that is already empty must do no harm.
    queue.list.clearAndDestroy();
    // These two are left for the queue's destructor; one left undeleted would show in the
    // allocation figure compared below.
    queue.list.insert(new PCFMessage(256, kPCFSizeLimit));
    queue.list.insert(new PCFMessage(256, kPCFSizeLimit));
  }
  EXPECT_EQ(CMMemoryManager::currentAllocation(), before);
}

}  // namespace
}  // namespace zvx
