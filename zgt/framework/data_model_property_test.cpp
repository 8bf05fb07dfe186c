// Random values and sets written in their text form and read back (extended
// format): values come back equal apart from trailing blanks, which are cut,
// and TABs, which are stored as blanks. Fixed seed.
//
// The text form cannot carry a value that starts with ';' after another
// value: ('a', ';x') and ('a;', 'x') are both written "a;;;x;". Values after
// the first are therefore generated without a leading ';'.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zgt/framework/attribute_set.h"

namespace zgt {
namespace {

constexpr int kRounds = 2000;
const std::string kAlphabet = "ab;><& \tx";

std::string randomValue(std::mt19937& random, bool first) {
  std::string value(random() % 13, ' ');
  for (char& c : value) c = kAlphabet[random() % kAlphabet.size()];
  if (!first && !value.empty() && value[0] == ';') value[0] = 'a';
  return value;
}

// What setValue keeps of a value.
std::string stored(std::string value) {
  std::replace(value.begin(), value.end(), '\t', ' ');
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

std::vector<std::string> randomValues(std::mt19937& random) {
  std::vector<std::string> values(random() % 6);
  for (size_t i = 0; i < values.size(); ++i) values[i] = randomValue(random, i == 0);
  return values;
}

std::vector<std::string> valuesOf(const CMAttribute& attribute) {
  std::vector<std::string> result;
  for (int i = 0; i < attribute.getCount(); ++i) {
    RWCString value;
    attribute.getValue(value, i);
    result.emplace_back(value.data());
  }
  return result;
}

TEST(DataModelProperty, AttributeValuesRoundTrip) {
  std::mt19937 random(4711);
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<std::string> given = randomValues(random);
    CMAttribute attribute(static_cast<short>(random() % 4096), static_cast<short>(random() % 3));
    std::vector<std::string> expected;
    for (const std::string& value : given) {
      attribute.setValue(value.c_str());
      expected.push_back(stored(value));
    }
    std::vector<char> text(static_cast<size_t>(attribute.getCharAttributeSize()));
    attribute.getCharAttribute(text.data(), static_cast<int>(text.size()));
    const CMAttribute read(text.data(), 1);
    ASSERT_EQ(valuesOf(read), expected) << "round " << round << " text '" << text.data() << "'";
    ASSERT_EQ(read == attribute, 1) << "round " << round;
  }
}

TEST(DataModelProperty, SetsRoundTrip) {
  std::mt19937 random(815);
  for (int round = 0; round < kRounds / 4; ++round) {
    CMAttributeSet set;
    const int members = static_cast<int>(random() % 8);
    for (int i = 0; i < members; ++i) {
      auto* attribute = new CMAttribute(CMAttributeKey(static_cast<long>(random() % 20000) - 5000));
      for (const std::string& value : randomValues(random)) attribute->setValue(value.c_str());
      if (!set.insertIfUnique(attribute)) delete attribute;
    }
    std::vector<char> text(static_cast<size_t>(set.getCharAttributeSize()));
    set.getCharAttribute(text.data(), static_cast<int>(text.size()));
    const CMAttributeSet read(text.data(), 1);
    ASSERT_EQ(read.entries(), set.entries()) << "round " << round << " text '" << text.data() << "'";
    ASSERT_EQ(read == set, 1) << "round " << round << " text '" << text.data() << "'";
  }
}

}  // namespace
}  // namespace zgt
