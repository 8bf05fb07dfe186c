/*
 * Checks ZVX_RequestUser by a round trip: values are scrambled the way delivered() does it, passed
 * in with their length and compared as terminated 16-character strings.
 */
#include "zvx/collectors/request_user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "agf/egg1.h"

namespace zvx {
namespace {

// The 16-byte field as the framework delivers a value: scrambled, blank-padded.
std::string delivered(const std::string& value) {
  std::string field = value;
  // Scrambling comes before the padding, so the padding stays plain blanks and the test has to
  // pass the value's length separately.
  EGG1_Scramble(field.data(), static_cast<int>(field.size()), 1);
  field.resize(16, ' ');
  return field;
}

TEST(RequestUser, UnscramblesAndMovesLeadingBlanksToTheEnd) {
  struct Case {
    std::string value;
    std::string expected;
  } cases[] = {
      {"alice", "alice" + std::string(11, ' ')},
      {"  bob", "bob" + std::string(13, ' ')},
      {"   ", std::string(16, ' ')},
      {"sixteencharsuser", "sixteencharsuser"},
  };
  for (const Case& c : cases) {
    const std::string field = delivered(c.value);
    char out[17];
    ZVX_RequestUser(field.data(), static_cast<int>(c.value.size()), out);
    EXPECT_EQ(std::string(out), c.expected) << "[" << c.value << "]";
  }
}

TEST(RequestUser, WithoutALengthTheFieldIsKeptAsReceived) {
  const std::string field = "as received     ";
  char out[17];
  ZVX_RequestUser(field.data(), 0, out);
  EXPECT_EQ(std::string(out), field);
  // Just the width is compared, because the field was never scrambled and its unscrambled text
  // means nothing.
  ZVX_RequestUser(field.data(), 99, out);  // held at the field's width
  EXPECT_EQ(std::strlen(out), 16u);
}

}  // namespace
}  // namespace zvx
