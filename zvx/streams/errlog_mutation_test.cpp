// Arbitrary bytes in the error log: mutated blocks are appended to file 01 (with
// an occasional change of file) and read in both variants, and arbitrary lines go
// through the plain date-line parser. Fixed seed, bounded rounds; the sanitizers
// and the checks on every sample catch overruns.
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "zvx/streams/errlog_collector.h"
#include "zvx/streams/testing/errlog_test_bed.h"

namespace zvx {
namespace {

using testing::ErrLogBed;
using testing::SampleText;

// The blocks differ in date form, language and encoding: \xC3\xA9 is an accented letter in UTF-8,
// while \xE4 followed by 'l' is no valid UTF-8. The last two are malformed already, one lacking
// the colon after the id and one lacking a date line.
const char* kSeeds[] = {
    "01/08/2009 06:53:18 PM\nXYZ0001: Channel 'TO.QM2' ended.\n\nEXPLANATION:\nThe channel 'TO.QM2' ended\n"
    "because of an error.\nACTION:\nNone.\n------\n",
    "08/01/2009 18:53:18\nAVX7001: Le canal 'VERS.QM2' est termin\xC3\xA9.\nEXPLICATION :\nUne erreur.\nACTION :\n"
    "Aucune.\n-----\n",
    "08.01.09, 18:53:18\nAVX7004: Kan\xE4l 'Q\xDC'\nERKL\xC4RUNG:\nGr\xFCnde.\nAKTION:\nKeine.\n---\n",
    "01/08/2009 06:53:18 PM\nXYZ0009 has no colon\nEXPLANATION:\nx\nACTION:\ny\n---\n",
    "not a date\nAVX7003: first part\nNote:\nexplained\nWhat to do:\nnothing\n---\n",
};

// Makes 1 to 8 random edits on its own copy of the text. The loop also ends once the text is
// empty, because the modulo by text.size() would then divide by zero.
std::string mutate(std::mt19937& random, std::string text) {
  std::uniform_int_distribution<int> byte(0, 255);
  int edits = 1 + static_cast<int>(random() % 8);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    size_t at = random() % text.size();
    switch (random() % 6) {
      case 0: text[at] = static_cast<char>(byte(random)); break;
      case 1: text.insert(at, 1, static_cast<char>(byte(random))); break;
      // The count may reach past the end; erase stops there, and the position itself is below
      // size().
      case 2: text.erase(at, 1 + random() % 16); break;
      case 3: text.insert(at, std::string(random() % 3000, "x'\n: -"[random() % 6])); break;
      case 4: text.insert(at, text.substr(random() % text.size(), random() % 64)); break;
      default: text.insert(at, "\n---\n"); break;
    }
  }
  return text;
}

// The limits match the field widths of ErrorLogSample except for the id, which is held to 10
// characters although its field has 12.
void checkSample(const SampleText& s) {
  EXPECT_EQ(s.timestamp.size(), 16u);
  for (char c : s.timestamp) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << s;
  EXPECT_GE(s.id.size(), 1u);
  EXPECT_LE(s.id.size(), 10u);
  EXPECT_LE(s.text.size(), 128u);
  EXPECT_LE(s.explanation.size(), 512u);
  EXPECT_LE(s.action.size(), 512u);
  EXPECT_LE(s.involved.size(), 64u);
}

void runRounds(ErrLogBed& bed, unsigned seed) {
  std::mt19937 random(seed);
  const std::string file01 = bed.path("AVXERR01.LOG"), file02 = bed.path("AVXERR02.LOG");
  bed.replace(file01, "");
  bed.replace(file02, "");
  char name[] = "QM1";
  ErrLogCollector collector(name);
  // This first read opens an empty file, since content found at the first open is skipped; the
  // rounds then start at offset 0.
  collector.read();
  size_t samples = 0;
  for (int round = 0; round < 300; ++round) {
    std::string text;
    for (int blocks = 1 + static_cast<int>(random() % 3); blocks > 0; --blocks)
      text += mutate(random, kSeeds[random() % std::size(kSeeds)]);
    if (random() % 20 == 0) {
      // A change of file: the old one becomes file 02, a shorter file 01 begins.
      std::filesystem::rename(file01, file02);
      // Only the first quarter of the text goes in, so the new file often ends inside a block.
      bed.replace(file01, text.substr(0, text.size() / 4));
    } else {
      bed.append(file01, text);
    }
    collector.read();
    EXPECT_LE(collector.readOffset(), static_cast<long>(std::filesystem::file_size(file01)));
    for (const SampleText& s : bed.takePushed()) checkSample(s), ++samples;
  }
  // Without this minimum the test would also pass if no sample arrived, as checkSample would never
  // run.
  EXPECT_GT(samples, 50u) << "the mutations leave many blocks readable";
}

TEST(ErrLogMutation, PlainScanOfArbitraryBytes) {
  ErrLogBed bed;
  runRounds(bed, 4711);
}

TEST(ErrLogMutation, LocaleScanOfArbitraryBytes) {
  ErrLogBed bed({.lcAll = "de_DE.UTF-8"});
  UErrorCode status = U_ZERO_ERROR;
  // Must come before runRounds, which builds the collector.
  uloc_setDefault("de_DE", &status);
  runRounds(bed, 815);
}

TEST(ErrLogMutation, PlainDateLinesOfArbitraryText) {
  ErrLogBed bed;
  char name[] = "QM1";
  ErrLogCollector collector(name);
  std::mt19937 random(2009);
  const char alphabet[] = "0123456789/:.- APM\t";
  for (int round = 0; round < 20000; ++round) {
    std::string line;
    // About one character in four is an arbitrary byte from 1 to 255. Zero is left out because the
    // line is passed as a C string and would end there.
    for (size_t n = random() % 40; n > 0; --n)
      line += random() % 4 == 0 ? static_cast<char>(1 + random() % 255) : alphabet[random() % (sizeof alphabet - 1)];
    char timestamp[32];
    // The fill shows what the parser wrote: on success a terminator must have replaced the 'z' at
    // index 16, on failure index 0 must still hold it.
    std::memset(timestamp, 'z', sizeof timestamp);
    if (collector.getDateTime(line.c_str(), timestamp) == 0) {
      ASSERT_EQ(timestamp[16], '\0') << line;
      for (int i = 0; i < 16; ++i) ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(timestamp[i]))) << line;
    } else {
      ASSERT_EQ(timestamp[0], 'z') << line;
    }
  }
}

}  // namespace
}  // namespace zvx
