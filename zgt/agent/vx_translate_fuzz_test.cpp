// Random and damaged display texts through the text reader, and damaged PCF
// responses through the response reader. A fixed seed and a bounded number of
// rounds; ASan and UBSan report what a plain run would not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vx/vxpcf.h"
#include "zgt/agent/vx_translate.h"

namespace zgt {
namespace {

// Drives one translator per test through thousands of generated inputs and checks what must hold
// for good and damaged input alike. The text test takes its input from mutated and randomText,
// reads it into a fresh set and writes that set out again. The PCF test builds a message with
// response, passes it to damage up to three times and reads it. Each test draws from one
// generator, so an added, dropped or reordered draw changes the inputs of the rounds after it.
constexpr int kTextRounds = 6000;
constexpr int kPCFRounds = 6000;

const char* const kDisplay =
    "AVX4011: Details of the queue: QUEUE(SYSTEM.DEFAULT.LOCAL.QUEUE) TYPE(QLOCAL) ACCTQ(QMGR) "
    "ALTDATE(2026-01-01) BOQNAME( ) BOTHRESH(0) CLUSNL( ) CLWLPRTY(0) CLWLRANK(0) CLWLUSEQ(QMGR) "
    "CUSTOM( ) DEFBIND(OPEN) DEFPRTY(0) DEFPSIST(NO) DEFSOPT(SHARED) DEFTYPE(PREDEFINED) "
    "DESCR(a description (with parentheses)                            ) DISTL(NO) GET(ENABLED) "
    "HARDENBO INDXTYPE(NONE) INITQ( ) MAXDEPTH(5000) MAXMSGL(4194304) MONQ(QMGR) MSGDLVSQ(PRIORITY) "
    "NOTRIGGER NPMCLASS(NORMAL) PROCESS( ) PUT(ENABLED) QDEPTHHI(80) QDPHIEV(DISABLED) SCOPE(QMGR) "
    "SHARE STATQ(QMGR) TRIGDATA( ) TRIGTYPE(FIRST) USAGE(NORMAL) APPLTYPE(UNIX) EXPRYINT(OFF) "
    "CONNAME(host(1414)) KAINT(AUTO) COMPMSG(ZLIBFAST, RLE) NAMES(A, B) XMITQ(XQ) CONTROL(QMGR) "
    "AUTOSTART(ENABLED) STGCLASS(DEFAULT) CFSTRUCT(CF1) PLATFORM(UNIX) CURRENT";

// Pieces aimed at the reader's edges: brackets left open or unpaired, a number past the 32-bit
// range, and the "&" that makes MAXMSGL keep its value as text.
const char* const kPieces[] = {"(", ")", " ", "DESCR(", "CONNAME(", "&", "DEF", "99999999999", "-", "\t",
                               "NAMES(", "COMPMSG(", "((", "))", "APPLTYPE(", "YES", "0", "AUTOSTART("};

std::string mutated(std::mt19937& random) {
  std::string text = kDisplay;
  const int edits = std::uniform_int_distribution<int>(1, 8)(random);
  // The loop ends on an empty text because size() - 1 would then wrap to the largest size_t.
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(random);
    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
      case 0: text.erase(at, std::uniform_int_distribution<size_t>(1, 40)(random)); break;
      case 1: text.insert(at, kPieces[std::uniform_int_distribution<size_t>(0, std::size(kPieces) - 1)(random)]); break;
      // Byte 0 is left out: the text is handed over through c_str() and would end there.
      case 2: text[at] = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random)); break;
      default: text.resize(at); break;
    }
  }
  return text;
}

std::string randomText(std::mt19937& random) {
  std::string text;
  const int pieces = std::uniform_int_distribution<int>(0, 30)(random);
  for (int i = 0; i < pieces; ++i) {
    // A third of the pieces are keywords; half of the other two thirds are enumeration words and
    // half loose pieces. No separator is added, so words can run together.
    if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
      text += VXTokens[std::uniform_int_distribution<int>(0, iSizeOfTokensArray - 1)(random)].keyword;
    } else if (std::uniform_int_distribution<int>(0, 1)(random) == 0) {
      text += VXEnums[std::uniform_int_distribution<int>(0, iSizeOfEnumsArray - 1)(random)].keyword;
    } else {
      text += kPieces[std::uniform_int_distribution<size_t>(0, std::size(kPieces) - 1)(random)];
    }
  }
  return text;
}

TEST(TranslatorFuzz, DisplayTextsNeverFaultTheReader) {
  std::mt19937 random(52);
  CMVXTranslate translator;
  for (int round = 0; round < kTextRounds; ++round) {
    const std::string text = round % 2 == 0 ? mutated(random) : randomText(random);
    const int type = std::uniform_int_distribution<int>(0, 24)(random);
    CMAttributeSet set;
    const int result = translator.TextToCMAttributeSet(CMResourceType(0, static_cast<short>(type)), set, text.c_str());
    // Damaged text may fail, so both results pass. After a 0 the set still holds what was read
    // before the failure, and that part is written out too.
    ASSERT_TRUE(result == 0 || result == 1) << text;
    // What was read can be written again.
    translator.CMAttributeSetToText(CMResourceType(0, static_cast<short>(type)), "Q", 2, set);
  }
}

PCFMessage response(std::mt19937& random) {
  PCFMessage m(64, 0);
  const VXLONG values[] = {0, 2, -1, 5, 0x0FFFFFFF, 8};
  const unsigned char strings[] = "NAME1   NAME2   NAME3   ";
  const int structures = std::uniform_int_distribution<int>(0, 8)(random);
  for (int i = 0; i < structures; ++i) {
    const VXLONG id = std::uniform_int_distribution<int>(0, 4100)(random);
    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
      case 0: m.NewParameter(id, static_cast<VXLONG>(random())); break;
      case 1: m.NewParameter(id, "TEXT    "); break;
      // The count stops at 6, the size of values; the string list below stops at 3 names of 8
      // characters, the 24 characters of strings.
      case 2: m.NewParameterList(id, std::uniform_int_distribution<int>(0, 6)(random), values); break;
      default: m.NewParameterList(id, std::uniform_int_distribution<int>(0, 3)(random), 8, strings, 0); break;
    }
  }
  return m;
}

void damage(PCFMessage& m, std::mt19937& random) {
  const int32_t length = std::min(m.DataLength(), m.BufferLength());
  // With less than one whole word, length / 4 - 1 would be -1 and the distribution below would get
  // an inverted range.
  if (length < 4) return;
  const int32_t hostile[] = {0, 1, 3, 4, 5, 6, 9, 20, -1, 0x7FFFFFFF, static_cast<int32_t>(0x80000000), 36, 1 << 30};
  // Picks a whole word: with length 20 the index is 0 to 4 and the offset 0 to 16, so the four
  // bytes written end at 20 at the latest.
  const int32_t at = std::uniform_int_distribution<int32_t>(0, length / 4 - 1)(random) * 4;
  if (std::uniform_int_distribution<int>(0, 2)(random) == 0) {
    m.SetDataLength(std::uniform_int_distribution<int32_t>(0, length)(random));
  } else {
    const int32_t value = hostile[std::uniform_int_distribution<size_t>(0, std::size(hostile) - 1)(random)];
    std::memcpy(m.Address() + at, &value, 4);
  }
}

TEST(TranslatorFuzz, MalformedResponsesNeverFaultTheReader) {
  std::mt19937 random(5252);
  CMVXTranslate translator;
  for (int round = 0; round < kPCFRounds; ++round) {
    PCFMessage m = response(random);
    const int damages = std::uniform_int_distribution<int>(0, 3)(random);
    for (int d = 0; d < damages; ++d) damage(m, random);
    CMAttributeSet set;
    ASSERT_EQ(translator.PCFToCMAttributeSet(CMResourceType(0, 5), set, &m), 1);
    // Ties the result to the message size: 64 bytes allow at most 9 attributes, whatever count a
    // damaged word claims.
    ASSERT_LE(set.entries(), static_cast<size_t>(m.DataLength() / 8 + 1));
  }
}

}  // namespace
}  // namespace zgt
