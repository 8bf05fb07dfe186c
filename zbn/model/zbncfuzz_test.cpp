// Fixed-seed, bounded fuzz loops over the readers of outside data: the
// configuration reader and every record type's get from arbitrary bytes.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zbn/model/testing/model_root.h"
#include "zbn/model/zbncevnt.h"
#include "zbn/model/zbncreg.h"
#include "zbn/model/zbncstir.h"

namespace zbn {
namespace {

// The fixed seed makes a failing round repeatable. Each round writes a file of tokens mixed with
// random bytes and looks up every key; whatever the text, the value must be valid and at most 511
// bytes long.
TEST(Fuzz, ConfigurationReader) {
  std::mt19937 random(3501);
  const std::string path = testing::ModelRoot::get().root() + "/fuzz.cfg";
  const char* alphabet[] = {"ZBNMemorySize", "ZBNActivateNode", "ZBNActivateNodeFor", "=", " ", "\t", "\n", "x", "7"};
  const char* keys[] = {"ZBNMemorySize", "ZBNActivateNode", "ZBNActivateNodeForB", "ZBNTempDirectory"};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    // Gives 0 to 59 pieces, so an empty file can occur as well.
    int pieces = static_cast<int>(random() % 60);
    for (int i = 0; i < pieces; ++i) {
      if (random() % 4 == 0) {
        text.push_back(static_cast<char>(random()));
      } else {
        text += alphabet[random() % 9];
      }
    }
    // Eight of the 400 rounds end in a run of 2000 characters, well past the 511 that a value may
    // have.
    if (round % 50 == 0) text += std::string(2000, 'y');
    testing::ModelRoot::writeFile(path, text);
    for (const char* key : keys) {
      ZBN_String value = ZBN_GetRegistryValue(path.c_str(), key);
      EXPECT_TRUE(value.OK());
      EXPECT_LE(value.size(), 511u);
      (void)ZBN_AreaSizeOf(value);
    }
  }
}

// Lets one record type read a buffer whose stated end is cut at a random point. get may refuse
// with null, but a returned end must not lie beyond the stated one.
template <class Record>
void readArbitrary(std::mt19937& random, const std::vector<unsigned char>& bytes) {
  Record record;
  std::vector<unsigned char> copy = bytes;
  // The added 1 lets both 0 and the full length be drawn.
  size_t readable = random() % (copy.size() + 1);
  void* end = record.get(copy.data(), copy.data() + readable);
  if (end != nullptr) {
    EXPECT_LE(static_cast<unsigned char*>(end), copy.data() + readable);
  }
}

TEST(Fuzz, RecordGetFromArbitraryBytes) {
  std::mt19937 random(3502);
  for (int round = 0; round < 2000; ++round) {
    std::vector<unsigned char> bytes(random() % 400);
    // About four bytes in five are 0, 1 or 2, the rest range over all values.
    for (auto& b : bytes) b = static_cast<unsigned char>(random() % 5 == 0 ? random() : random() % 3);
    readArbitrary<ZBN_Record>(random, bytes);
    readArbitrary<ZBN_REIR>(random, bytes);
    readArbitrary<ZBN_BRIR>(random, bytes);
    readArbitrary<ZBN_EGIR>(random, bytes);
    readArbitrary<ZBN_MFIR>(random, bytes);
    readArbitrary<ZBN_NOIR>(random, bytes);
    readArbitrary<ZBN_STIR>(random, bytes);
    readArbitrary<ZBN_EVTR>(random, bytes);
    readArbitrary<ZBN_EVDR>(random, bytes);
    readArbitrary<ZBN_EVIR>(random, bytes);
  }
}

}  // namespace
}  // namespace zbn
