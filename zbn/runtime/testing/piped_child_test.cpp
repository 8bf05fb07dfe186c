#include "zbn/runtime/testing/piped_child.h"

#include <gtest/gtest.h>

#include <chrono>

namespace zbn::testing {
namespace {

// A helper that never answers, or never ends, costs the patience and no more:
// the answer is missing and the helper is killed.
TEST(PipedChild, AnAnswerThatNeverComesIsAwaitedForThePatienceOnly) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    const char* command;
  } cases[] = {
      {"reads and never answers", "exec cat >/dev/null"},
      {"neither reads nor answers nor ends", "exec tail -f /dev/null"},
      {"answers something else", "echo busy; exec cat >/dev/null"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    {
      PipedChild child("/bin/sh", {"-c", c.command}, 200ms);
      EXPECT_TRUE(child.send("count 1")) << c.what;
      EXPECT_FALSE(child.answered("ok")) << c.what;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << c.what;
  }
  PipedChild echo("/bin/cat", {}, 30s);
  ASSERT_TRUE(echo.send("ok 1"));
  EXPECT_TRUE(echo.answered("ok"));
}

}  // namespace
}  // namespace zbn::testing
