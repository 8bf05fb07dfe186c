/*
 * Checks the PCF builder and parser against each other and against damaged input. One sample
 * message holding each kind of parameter is built, parsed, compared and built again in both byte
 * orders; it also serves as the raw material for the malformed cases, which overwrite single words
 * in its bytes, and for the fuzz seeds. Further tests build a string list and a deep nest of
 * groups of their own. The word offsets used for damage depend on the order in which the sample
 * adds its parameters.
 */
#include "vx/qm/pcf.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>

namespace {

using vx::pcf::Message;
using vx::pcf::Parameter;

// Eight top-level parameters, which the expected ParameterCount and the patched counts 7 and 9
// rely on. The first three must stay in this order and size, since patched() callers address their
// words by number; new kinds belong at the end, with those counts adjusted.
Message everyType() {
  Message m;
  m.header = vx::pcf::header(VXCFT_COMMAND, VXCMD_INQUIRE_Q);
  m.add(Parameter::integer(20, 1001))
      .add(Parameter::string(2016, "Q1*"))
      .add(Parameter::integerList(1002, {1009, 3}))
      .add(Parameter::stringList(2020, {"A", "BCDEF"}))
      .add(Parameter::bytes(7006, std::string("\x01\x02\x03", 3)))
      .add(Parameter::integer64(9001, -5000000000LL))
      .add(Parameter::group(8001, {Parameter::integer(1, 2), Parameter::group(8002, {Parameter::string(3, "X")})}));
  Parameter list64;
  list64.type = VXCFT_INTEGER64_LIST, list64.id = 9002, list64.values64 = {1, -2};
  m.add(list64);
  return m;
}

TEST(VxPcf, RoundTripsEveryStructureInBothByteOrders) {
  for (bool big : {false, true}) {
    Message in = everyType();
    std::vector<uint8_t> bytes = vx::pcf::build(in, big);
    int32_t first;
    std::memcpy(&first, bytes.data(), 4);
    // The first header field is Type, which is 1 here. Read natively on a little-endian host it
    // shows 1 for a little-endian build and the byte-swapped 1 for a big-endian one.
    EXPECT_EQ(first, big ? __builtin_bswap32(1) : 1) << big;
    Message out;
    ASSERT_EQ(vx::pcf::parse(bytes.data(), bytes.size(), big, out), 0) << big;
    EXPECT_EQ(out.header.ParameterCount, 8);
    EXPECT_EQ(out.find(2016)->text, "Q1* ");  // padded to four
    EXPECT_EQ(out.find(2016)->trimmed(), "Q1*");
    EXPECT_EQ(out.find(1002)->values, (std::vector<VXLONG>{1009, 3}));
    EXPECT_EQ(out.find(2020)->texts, (std::vector<std::string>{"A       ", "BCDEF   "}));
    EXPECT_EQ(out.find(7006)->text, std::string("\x01\x02\x03", 3));
    EXPECT_EQ(out.find(9001)->value64, -5000000000LL);
    EXPECT_EQ(out.find(9002)->values64, (std::vector<int64_t>{1, -2}));
    const Parameter* g = out.find(8001);
    ASSERT_EQ(g->members.size(), 2u);
    EXPECT_EQ(g->members[1].members[0].trimmed(), "X");
    // Building the parsed message must give the same bytes, so nothing is lost in parsing and
    // padding already present is not added again.
    EXPECT_EQ(vx::pcf::build(out, big), bytes);
  }
}

// A valid message whose 32-bit word at `word` is replaced.
std::vector<uint8_t> patched(size_t word, uint32_t value) {
  // Built little-endian because the word is copied in host order; word 8 lands at byte 32, the
  // parameter count.
  std::vector<uint8_t> b = vx::pcf::build(everyType(), false);
  std::memcpy(b.data() + 4 * word, &value, 4);
  return b;
}

// The count cases need the sample's eight structures: with 9 the parser looks for one more past
// the end, with 7 it finishes with bytes left over. Word 17 is the string's length field, four
// words after its structure begins at word 13.
TEST(VxPcf, MalformedMessagesGetAReasonNeverAnOverrun) {
  // Word offsets: header 0-8; integer 9-12; string 13-17 (+1 word text); integer list 19-24.
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    VXLONG reason;
  } cases[] = {
      {"shorter than the header", std::vector<uint8_t>(20, 0), VXRCCF_CFH_LENGTH_ERROR},
      {"header length not 36", patched(1, 40), VXRCCF_CFH_LENGTH_ERROR},
      {"negative parameter count", patched(8, 0xFFFFFFFF), VXRCCF_CFH_PARM_COUNT_ERROR},
      {"huge parameter count", patched(8, 0x7FFFFFFF), VXRCCF_CFH_PARM_COUNT_ERROR},
      {"fewer structures than counted", patched(8, 9), VXRCCF_STRUCTURE_LENGTH_ERROR},
      {"bytes after the counted structures", patched(8, 7), VXRCCF_CFH_PARM_COUNT_ERROR},
      {"unknown structure type", patched(9, 77), VXRCCF_STRUCTURE_TYPE_ERROR},
      {"length beyond the message", patched(10, 0x10000), VXRCCF_STRUCTURE_LENGTH_ERROR},
      {"length not a multiple of four", patched(14, 22), VXRCCF_STRUCTURE_LENGTH_ERROR},
      {"string longer than its structure", patched(17, 400), VXRCCF_STRING_LENGTH_ERROR},
      {"negative string length", patched(17, 0xFFFFFFF0), VXRCCF_STRING_LENGTH_ERROR},
      {"list count beyond its structure", patched(22, 0x40000001), VXRCCF_LIST_COUNT_ERROR},
  };
  for (const Case& c : cases) {
    Message m;
    EXPECT_EQ(vx::pcf::parse(c.data.data(), c.data.size(), false, m), c.reason) << c.name;
  }
}

TEST(VxPcf, StringListCountTimesLengthThatOverflowsIsRefused) {
  Message m;
  m.header = vx::pcf::header(VXCFT_COMMAND, 1);
  m.add(Parameter::stringList(2020, {"ABCD"}));
  std::vector<uint8_t> b = vx::pcf::build(m, false);
  // In the list structure the count lies at byte 16 and the string length at byte 20, hence the
  // offsets after the 36-byte header.
  uint32_t count = 0x40000001, length = 0x40000000;  // product wraps to 0x40000000 in 32 bits... and beyond
  std::memcpy(b.data() + 36 + 16, &count, 4);
  std::memcpy(b.data() + 36 + 20, &length, 4);
  Message out;
  EXPECT_EQ(vx::pcf::parse(b.data(), b.size(), false, out), VXRCCF_LIST_COUNT_ERROR);
}

TEST(VxPcf, DeeplyNestedGroupsAreRefused) {
  Parameter inner = Parameter::integer(1, 1);
  // Twenty groups around one integer go well past kMaxDepth, which is 8.
  for (int i = 0; i < 20; ++i) inner = Parameter::group(8000 + i, {inner});
  Message m;
  m.header = vx::pcf::header(VXCFT_COMMAND, 1);
  m.add(inner);
  std::vector<uint8_t> b = vx::pcf::build(m, false);
  Message out;
  EXPECT_EQ(vx::pcf::parse(b.data(), b.size(), false, out), VXRCCF_STRUCTURE_TYPE_ERROR);
}

// Fuzzing for a bounded time: random mutations of valid messages must parse or fail
// cleanly; whatever parses must build again.
TEST(VxPcf, FuzzedRequestsNeverCrash) {
  // A fixed seed gives the same sequence of edits in each run of the test; only the number of
  // rounds depends on the machine's speed.
  std::mt19937 random(12345);
  const std::vector<uint8_t> seeds[] = {vx::pcf::build(everyType(), false), vx::pcf::build(everyType(), true)};
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int runs = 0;
  // Runs for two seconds and for at least 1000 rounds, so a slow machine still covers both seeds.
  // Even rounds take the little-endian seed and odd ones the big-endian, and the parse below uses
  // the same parity.
  while (std::chrono::steady_clock::now() < until || runs < 1000) {
    std::vector<uint8_t> b = seeds[runs % 2];
    int edits = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < edits; ++e) {
      size_t at = random() % b.size();
      switch (random() % 5) {
        case 0: b[at] = static_cast<uint8_t>(random()); break;
        case 1: b.resize(at); break;
        case 2: b.insert(b.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
        case 3: {
          uint32_t v = random() % 3 == 0 ? 0xFFFFFFFF : static_cast<uint32_t>(random() % 64);
          // The offset is rounded down to a word boundary, so the check on the unrounded one is
          // enough to keep the copy inside the buffer.
          if (at + 4 <= b.size()) std::memcpy(b.data() + (at & ~size_t{3}), &v, 4);
          break;
        }
        default: b.insert(b.end(), random() % 32, 0x20); break;
      }
      // Cutting at 0 empties the buffer, and the next edit would then take a remainder by zero.
      if (b.empty()) b.push_back(0);
    }
    Message m;
    if (vx::pcf::parse(b.data(), b.size(), runs % 2 == 1, m) == 0) {
      std::vector<uint8_t> again = vx::pcf::build(m, runs % 2 == 1);
      Message m2;
      EXPECT_EQ(vx::pcf::parse(again.data(), again.size(), runs % 2 == 1, m2), 0);
    }
    ++runs;
  }
}

}  // namespace
