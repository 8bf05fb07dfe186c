/*
 * Checks that unscrambling undoes scrambling under the same key, that the key follows the
 * environment, and that refused calls return -1. The helpers change their own copy of the text, so
 * a test can still compare the result with its input.
 */
#include "agf/egg1.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string scrambled(std::string text) {
  EXPECT_EQ(EGG1_Scramble(text.data(), static_cast<int>(text.size()), 1), 0);
  return text;
}

std::string unscrambled(std::string text) {
  EXPECT_EQ(EGG1_UnScramble(text.data(), static_cast<int>(text.size()), 1), 0);
  return text;
}

TEST(Egg1, RoundTripKeepsTextPrintable) {
  unsetenv("AGF_EGG_KEY");
  // The 200 bytes outrun the 24-byte default key, so its index wraps; the explicit length 7 keeps
  // the NUL inside the text.
  for (const std::string& user : std::vector<std::string>{"vxadmin", " root", "~!@#$%^&*()_+ {}|", "a", "",
                           std::string("ab\0cd\n\x80", 7), std::string(200, 'z')}) {
    std::string s = scrambled(user);
    EXPECT_EQ(s.size(), user.size());
    if (user.size() > 2) {
      EXPECT_NE(s, user) << user;
    }
    for (size_t i = 0; i < s.size(); ++i) {
      unsigned char in = static_cast<unsigned char>(user[i]);
      unsigned char out = static_cast<unsigned char>(s[i]);
      if (in >= 0x20 && in < 0x7F)
        EXPECT_TRUE(out >= 0x20 && out < 0x7F) << user << " at " << i;
      else
        EXPECT_EQ(out, in) << user << " at " << i;
    }
    EXPECT_EQ(unscrambled(s), user);
  }
}

TEST(Egg1, KeyComesFromTheSetting) {
  unsetenv("AGF_EGG_KEY");
  std::string withDefault = scrambled("operator");
  // At position 0 the default key shifts 'o' by 65 to 'Q', this one by 97 % 95 = 2 to 'q'.
  setenv("AGF_EGG_KEY", "another key", 1);
  std::string withOther = scrambled("operator");
  EXPECT_NE(withOther, withDefault);
  EXPECT_EQ(unscrambled(withOther), "operator");
  setenv("AGF_EGG_KEY", "", 1);
  EXPECT_EQ(scrambled("operator"), withDefault) << "an empty key is the default";
  unsetenv("AGF_EGG_KEY");
}

TEST(Egg1, OnlyModeOneIsKnown) {
  char text[] = "user";
  EXPECT_EQ(EGG1_UnScramble(text, 4, 2), -1);
  EXPECT_STREQ(text, "user");
  EXPECT_EQ(EGG1_UnScramble(nullptr, 4, 1), -1);
}

}  // namespace
