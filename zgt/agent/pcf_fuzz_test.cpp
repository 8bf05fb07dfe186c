// Malformed PCF messages against every walk of the codec: the iterator, the
// searches, the object name and both conversions. A fixed seed and a bounded
// number of rounds; ASan and UBSan report what a plain run would not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "vx/vxpcf.h"
#include "zgt/agent/pcf_message.h"

namespace zgt {
namespace {

constexpr int kRounds = 20000;
volatile long sink;

// A well-formed message of a few random structures, to be damaged.
PCFMessage wellFormed(std::mt19937& random) {
  PCFMessage m(64, 0);
  m.SetCommand(std::uniform_int_distribution<int>(0, 3)(random) == 0 ? 2 : VXCMD_INQUIRE_Q);
  const int structures = std::uniform_int_distribution<int>(0, 6)(random);
  const VXLONG values[] = {1, -2, 3, 0x01020304};
  const unsigned char strings[] = "ABCDEFGHIJKLMNOPQRSTUVWX";
  for (int i = 0; i < structures; ++i) {
    switch (std::uniform_int_distribution<int>(0, 4)(random)) {
      case 0:
        m.NewParameter(VXCA_Q_NAME, "Q.NAME.ONE");
        break;
      case 1:
        m.NewParameter(VXIA_CURRENT_Q_DEPTH, static_cast<VXLONG>(random()));
        break;
      case 2:
        m.NewParameterList(1002, std::uniform_int_distribution<int>(0, 4)(random), values);
        break;
      case 3:
        m.NewParameterList(3019, std::uniform_int_distribution<int>(0, 3)(random), 5, strings, 500);
        break;
      default:
        m.NewParameter(7006, strings, std::uniform_int_distribution<int>(0, 9)(random), -1000);
        break;
    }
  }
  return m;
}

// One damage: a random word set to a hostile value, a random byte, or the length cut.
void damage(PCFMessage& m, std::mt19937& random) {
  // What the buffer holds (an earlier damage may have set a longer data length).
  const int32_t length = std::min(m.DataLength(), m.BufferLength());
  if (length < 4) return;
  const int32_t hostile[] = {0, 1, 2, 3, 4, 5, 6, 9, 20, 23, 25, -1, 7, 17, 0x7FFFFFFF, -1000,
                             static_cast<int32_t>(0x80000000), 36, 4096, 1 << 30};
  switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0: {
      const int32_t at = std::uniform_int_distribution<int32_t>(0, length / 4 - 1)(random) * 4;
      const int32_t value = hostile[std::uniform_int_distribution<size_t>(0, std::size(hostile) - 1)(random)];
      std::memcpy(m.Address() + at, &value, 4);
      break;
    }
    case 1:
      m.Address()[std::uniform_int_distribution<int32_t>(0, length - 1)(random)] =
          static_cast<uint8_t>(random());
      break;
    case 2:
      m.SetDataLength(std::uniform_int_distribution<int32_t>(0, length)(random));
      break;
    default:
      // A data length beyond the buffer must not widen what is read.
      m.SetDataLength(length + std::uniform_int_distribution<int32_t>(0, 4096)(random));
      break;
  }
}

void exercise(PCFMessage& m, std::mt19937& random) {
  long sum = 0;
  int steps = 0;
  for (PCFMessageIterator it(&m); !it.IsNull(); ++it) {
    ASSERT_LT(++steps, 100000) << "the walk does not end";
    for (long field : {it.Type(), it.Parameter(), it.Value(), it.StringLength(), it.CodedCharSetId(), it.Count()})
      sum += field;
    if (VXLONG* values = it.IntValues()) {
      for (VXLONG i = 0; i < it.Count(); ++i) sum += values[i];
    }
    if (unsigned char* text = it.Strings()) {
      const int64_t bytes = it.Type() == VXCFT_STRING ? it.StringLength()
                                                      : int64_t{it.Count()} * it.StringLength();
      for (int64_t i = 0; i < bytes; ++i) sum += text[i];
    }
    PCFMessage copy(64, 0);
    copy.NewParameter(it);
    PCFMessageIterator again(&copy);
    sum += again == it;
  }
  sum += m.FindStruc(std::uniform_int_distribution<int>(0, 26)(random), VXCA_Q_NAME);
  char name[49];
  m.ResourceName(name, std::uniform_int_distribution<int>(0, 49)(random));
  sum += m.ResourceNameLength();
  sink = sum;
}

TEST(PCFMessageFuzz, MalformedMessagesNeverReadOutsideTheirData) {
  std::mt19937 random(20261214);
  for (int round = 0; round < kRounds; ++round) {
    PCFMessage m = wellFormed(random);
    const int damages = std::uniform_int_distribution<int>(1, 3)(random);
    for (int i = 0; i < damages; ++i) damage(m, random);
    m.SetEncoding(std::uniform_int_distribution<int>(0, 1)(random) == 0 ? VXENC_NATIVE : VXENC_NORMAL);
    m.SetCodedCharSetId(std::uniform_int_distribution<int>(0, 1)(random) == 0 ? 500 : 0);
    exercise(m, random);
    if (HasFatalFailure()) return;
    PCFMessageIterator it(&m);
    it.Translate();
    m.Translate();
    exercise(m, random);
    if (HasFatalFailure()) return;
  }
}

TEST(PCFMessageFuzz, RandomBytesAreReadSafely) {
  std::mt19937 random(1214);
  for (int round = 0; round < kRounds / 4; ++round) {
    std::vector<uint8_t> bytes(std::uniform_int_distribution<size_t>(0, 200)(random));
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 8 == 0 ? random() : random() % 40);
    VXMessage received(bytes.data(), static_cast<int32_t>(bytes.size()));
    received.SetEncoding(round % 2 == 0 ? VXENC_NORMAL : VXENC_NATIVE);
    received.SetCodedCharSetId(500);
    PCFMessage m(16, 0);
    m << received;
    exercise(m, random);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zgt
