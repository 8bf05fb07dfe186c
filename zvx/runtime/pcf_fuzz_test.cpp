// Bounded random mutation of PCF replies and header chains: the take-over, the
// parameter walk and the header walk must neither overrun nor loop (run under
// AddressSanitizer and UndefinedBehaviorSanitizer). Fixed seed, fixed rounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_iterator.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/testing/pcf_mutation.h"
#include "zvx/runtime/testing/pcf_test_bytes.h"
#include "zvx/runtime/testing/pcf_walk.h"
#include "zvx/runtime/vx_open_queue.h"

namespace zvx {
namespace {

using testing::MutatePCFBytes;
using testing::PCFBytes;
using testing::WalkPCF;

constexpr int kRounds = 20000;

std::vector<unsigned char> seedReply(bool big) {
  PCFBytes b(big);
  b.header(2, 13, 6).integer(1, 5).string(2016, "QUEUE.ONE       ").group(8, 2).integer(2, 7);
  b.i32(9).i32(20).i32(3).i32(4).text("abcd");
  b.i32(5).i32(24).i32(4).i32(2).i32(1).i32(2);
  b.i32(25).i32(24).i32(5).i32(1).i64(9);
  b.i32(6).i32(32).i32(6).i32(0).i32(2).i32(4).text("WXYZABCD");
  return b.bytes;
}

// The walk itself reads only what a structure holds: a list of no strings has
// no bytes, whatever length its strings are said to have.
TEST(PCFFuzz, TheWalkReadsAStringListOfNoStringsAsNoBytes) {
  for (const bool big : {false, true}) {
    PCFBytes b(big);
    b.header(2, 13, 1).i32(kPCFStringList).i32(24).i32(3019).i32(0).i32(0).i32(8);
    VXMessage raw(b.bytes.data(), static_cast<long>(b.bytes.size()));
    raw.SetEncoding(big ? 273 : 546);
    PCFMessage m(0, kPCFSizeLimit);
    m << raw;
    PCFMessageIterator it(&m);
    ASSERT_EQ(it.Type(), kPCFStringList);
    EXPECT_EQ(it.Count(), 0);
    WalkPCF(m);
    MAGFExceptionHandler::Get()->Remove();
  }
}

TEST(PCFFuzz, TakeOverAndWalkSurviveMutations) {
  std::mt19937 random(20240601);
  for (int round = 0; round < kRounds; ++round) {
    const bool big = round % 2 == 0;
    std::vector<unsigned char> bytes = seedReply(big);
    MutatePCFBytes(bytes, random);
    VXMessage raw(bytes.data(), static_cast<long>(bytes.size()));
    raw.SetEncoding(big ? 273 : 546);
    raw.SetCodedCharSetId(round % 3 == 0 ? 500 : 0);
    PCFMessage m(0, kPCFSizeLimit);
    m << raw;
    WalkPCF(m);
    MAGFExceptionHandler::Get()->Remove();
  }
}

std::vector<unsigned char> seedHeaders(bool big) {
  PCFBytes b(big);
  // An extension header announcing a dead-letter header, then user data.
  b.text("MDE ").i32(2).i32(72).i32(big ? 273 : 546).i32(0).text("VXDEAD  ").i32(0);
  b.text(std::string(24, '\x01')).i32(1).i32(0).i32(0).i32(-1);
  b.text("DLH ").i32(1).i32(2033).text(std::string(96, ' ')).i32(big ? 273 : 546).i32(0).text("VXSTR   ");
  b.i32(6).text(std::string(28, 'p')).text("20240101").text("12000000");
  b.text("user data");
  return b.bytes;
}

TEST(PCFFuzz, HeaderWalkSurvivesMutations) {
  static const char* formats[] = {VXFMT_MD_EXTENSION, VXFMT_DEAD_LETTER_HEADER, VXFMT_XMIT_Q_HEADER,
                                  VXFMT_DIST_HEADER, VXFMT_REF_MSG_HEADER};
  std::mt19937 random(424242);
  for (int round = 0; round < kRounds; ++round) {
    const bool big = round % 2 == 0;
    std::vector<unsigned char> bytes = seedHeaders(big);
    MutatePCFBytes(bytes, random);
    VXMessage message(bytes.data(), static_cast<long>(bytes.size()));
    message.SetFormat(formats[round % 5]);
    message.SetEncoding(big ? 273 : 546);
    message.SetCodedCharSetId(round % 3 == 0 ? 500 : 0);
    VXOpenQueue::LocateHeaders(message);
    if (unsigned char* data = message.UserData()) {
      ASSERT_GE(data, message.Address());
      ASSERT_LE(data + message.UserDataLength(), message.Address() + message.DataLength());
    }
    (void)message.MessageGroupId();
    MAGFExceptionHandler::Get()->Remove();
  }
}

}  // namespace
}  // namespace zvx
