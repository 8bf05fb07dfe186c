// Random command texts through the take-action parser: bounded, with a fixed
// seed; every text gets one of the parser's codes and bounded outputs.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>

#include "zbn/core/agent.h"

namespace zbn {
namespace {

TEST(TakeActionFuzz, RandomTextsGetAKnownCode) {
  std::mt19937 random(41);
  const std::string alphabet = "BN vxsistartopchangetrace-q'\" ConfigMgr\t\x01\xc3\xa9";
  const std::set<int> codes = {0, 5, 9077, 9078, 9080, 9082};
  const std::vector<std::string> brokers = {"BRK1", "b r k"};
  for (int i = 0; i < 3000; ++i) {
    std::string text = i % 3 == 0 ? "BN vxsistart " : "";
    const size_t length = random() % (i % 50 == 0 ? 1500 : 60);
    for (size_t j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
    int number = -1;
    char component[1024];
    char options[1024];
    const int result = ZBN_ParseTakeAction(text.c_str(), brokers, number, component, options);
    ASSERT_TRUE(codes.count(result)) << result << " for '" << text << "'";
    ASSERT_LT(std::strlen(component), 1024u);
    ASSERT_LT(std::strlen(options), 1024u);
    ASSERT_TRUE(number >= 0 && number <= 7) << text;
  }
}

}  // namespace
}  // namespace zbn
