// Bounded random and mutated texts for the readers of the data model: the
// attribute and attribute-set texts, both handle forms and both time forms
// must neither overrun nor loop (run under AddressSanitizer and
// UndefinedBehaviorSanitizer). Fixed seed, fixed rounds.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zgt/framework/attribute_set.h"
#include "zgt/framework/config_handle.h"
#include "zgt/framework/time.h"

namespace zgt {
namespace {

constexpr int kRounds = 3000;

const std::vector<std::string> kSeeds = {
    "<5;0;1;a>>b;>",
    "<2009;1;3;a;;b; ;x>>y;><6;0;2;\xFE\xFD\xFC\xFB\xFA\xF1;;>",
    "2009;1;2;p;;q;>>r;",
    "2009;1;-1;a;b;",
    "<1;4;4;1;0;1;7;9;11;>",
    "<1;2;3;1;1;0;7;9;>",
    "000004D200000580",
    "2009,8,14,5,9",
    "1090108140509000",
};

const std::string kInteresting = ";<>&,\t -0123456789\xFE\xFD\xFA\xF1";

std::string mutate(std::string text, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    const size_t at = text.empty() ? 0 : random() % text.size();
    switch (random() % 5) {
      case 0:  // a random byte (never NUL: the texts are C strings)
        if (!text.empty()) text[at] = static_cast<char>(1 + random() % 255);
        break;
      case 1:  // an interesting character
        text.insert(at, 1, kInteresting[random() % kInteresting.size()]);
        break;
      case 2:  // truncation
        text.resize(at);
        break;
      case 3:  // a repeated piece
        text.insert(at, text.substr(at, random() % 8));
        break;
      default:  // a huge number
        text.insert(at, random() % 2 ? "99999999999" : "-2147483649");
        break;
    }
  }
  return text;
}

std::string randomText(std::mt19937& random) {
  std::string text(random() % 40, ' ');
  for (char& c : text) c = random() % 2 ? kInteresting[random() % kInteresting.size()] : 'a' + random() % 26;
  return text;
}

void readEverywhere(const std::string& text) {
  const CMAttribute attribute(text.c_str(), 1);
  const CMAttribute plain(text.c_str(), 0);
  const CMAttributeSet set(text.c_str(), 1);
  // What was read writes into a buffer of its own size.
  std::vector<char> written(static_cast<size_t>(set.getCharAttributeSize()));
  set.getCharAttribute(written.data(), static_cast<int>(written.size()));
  ASSERT_LT(std::string(written.data()).size(), written.size());
  for (int i = 0; i < attribute.getCount(); ++i) {
    int valid = 0;
    attribute.getValue(valid, i);
    attribute.getHandleValue(i);
    CMTime time(attribute, i);
    (void)time;
  }
  CMConfigHandle handle;
  handle.importChr(text.c_str());
  handle.setFromExternChar(text.c_str());
  CMTime time(0UL);
  time.convertFromCharAttr(text.c_str());
  time.convertFromCTTime(text.c_str());
}

TEST(DataModelFuzz, MutatedTexts) {
  std::mt19937 random(20091);
  for (int round = 0; round < kRounds; ++round) {
    const std::string text = mutate(kSeeds[random() % kSeeds.size()], random);
    SCOPED_TRACE(text);
    readEverywhere(text);
    if (HasFatalFailure()) return;
  }
}

TEST(DataModelFuzz, RandomTexts) {
  std::mt19937 random(1995);
  for (int round = 0; round < kRounds; ++round) {
    const std::string text = randomText(random);
    SCOPED_TRACE(text);
    readEverywhere(text);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zgt
