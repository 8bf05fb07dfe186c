// The request of a control connection as its bytes come in: the line, then
// the body its line announces, nothing past it; a line past kMaxRequest bytes
// is malformed.
#include <gtest/gtest.h>

#include <string>

#include "broker/control.h"
#include "broker/tools/control_request.h"

namespace broker {
namespace {

// The prefix test accepts "body " at the very start; "body 10" gives 10, and a line such as
// "status" gives 0, so its request is whole at the newline. std::stoul throws when no number
// follows the prefix.
size_t announced(const std::string& line) { return line.rfind("body ", 0) == 0 ? std::stoul(line.substr(5)) : 0; }

// Hands the bytes over at once; the number taken.
size_t feed(ControlRequest& request, const std::string& bytes) { return request.take(bytes.data(), bytes.size()); }

TEST(ControlRequest, TakesTheLineAndTheAnnouncedBodyAndNothingMore) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok, lineRead, whole;
    std::string line, body;
    // Counts the newline as well as the body: "body 3\nabcdef" takes 7 + 3 = 10 of its 13 bytes
    // and leaves "def". The longest good line and the one too long both take kMaxRequest + 1
    // bytes, the first ending with its newline, the second with the excess byte that makes it
    // malformed.
    size_t taken;
  } cases[] = {
      {"a line", "status\n", true, true, true, "status", "", 7},
      {"what follows a line without body is left", "status\nmore", true, true, true, "status", "", 7},
      {"a body", "body 3\nabcdef", true, true, true, "body 3", "abc", 10},
      {"a body that is short", "body 5\nab", true, true, false, "body 5", "ab", 9},
      {"no newline", "status", true, false, false, "status", "", 6},
      {"an empty line", "\n", true, true, true, "", "", 1},
      {"a line of the longest length", std::string(kMaxRequest, 'x') + "\n", true, true, true,
       std::string(kMaxRequest, 'x'), "", kMaxRequest + 1},
      {"a line too long", std::string(kMaxRequest + 1, 'x') + "\n", false, false, false,
       std::string(kMaxRequest + 1, 'x'), "", kMaxRequest + 1},
  };
  for (const Case& c : cases) {
    ControlRequest request(announced);
    const size_t taken = feed(request, c.bytes);
    EXPECT_EQ(request.malformed(), !c.ok) << c.name;
    EXPECT_EQ(request.lineRead(), c.lineRead) << c.name;
    EXPECT_EQ(request.whole(), c.whole) << c.name;
    EXPECT_EQ(request.line(), c.line) << c.name;
    EXPECT_EQ(request.body(), c.body) << c.name;
    EXPECT_EQ(taken, c.taken) << c.name;
    if (!c.ok) {
      // A malformed request asks for no more input, although it never became whole.
      EXPECT_EQ(request.wanted(), 0u) << c.name;
    }
  }
}

TEST(ControlRequest, WantsOneByteOnTheLineThenTheBodysRest) {
  ControlRequest request(announced);
  EXPECT_EQ(request.wanted(), 1u);
  // The call passes five bytes, "body ", so the line is split before its number; the length can be
  // worked out once the newline has come.
  EXPECT_EQ(request.take("body 10\n", 5), 5u);
  EXPECT_EQ(request.wanted(), 1u);
  EXPECT_EQ(request.take("10\n", 3), 3u);
  EXPECT_EQ(request.wanted(), 10u);
  EXPECT_EQ(request.take("0123", 4), 4u);
  EXPECT_EQ(request.wanted(), 6u);
  // Nine bytes are offered while six are missing: "456789" completes the body, and "abc" stays
  // with the caller.
  EXPECT_EQ(request.take("456789abc", 9), 6u);
  EXPECT_EQ(request.wanted(), 0u);
  EXPECT_TRUE(request.whole());
  EXPECT_EQ(request.body(), "0123456789");
}

}  // namespace
}  // namespace broker
