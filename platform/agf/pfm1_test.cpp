/*
 * Exercises protected regions by recording which steps run, in which order and with which raise
 * code. The cases cover a raise, a normal end, a foreign exception type, nested regions and thread
 * cancellation. Others work on the frame stack directly, with hand-built records or a second
 * thread. Checks that the top is null afterwards rely on each test starting with no frame open.
 */
#include "agf/pfm1.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

namespace {

void raiseInside(int32_t code) { PFM1__Raise(PFM1_Thread(), code); }

TEST(Pfm1, RaiseEndsTheBodyAndReachesTheHandlerWithItsCode) {
  std::vector<std::string> steps;
  struct Cleanup {
    std::vector<std::string>& steps;
    ~Cleanup() { steps.push_back("unwound"); }
  };
  bool normal = PFM1_Protect(
      __FILE__, __LINE__,
      [&] {
        Cleanup cleanup{steps};
        steps.push_back("body");
        // Code 0 is a raise like any other: the handler still runs and PFM1_Protect returns false,
        // so the return value and not the code tells a raise from a normal end.
        raiseInside(0);
        steps.push_back("not reached");
      },
      [&](int32_t code) {
        EXPECT_EQ(PFM1_Thread()->top, nullptr) << "the region's frame is closed in the handler";
        steps.push_back("handler " + std::to_string(code));
      });
  EXPECT_FALSE(normal);
  EXPECT_EQ(steps, (std::vector<std::string>{"body", "unwound", "handler 0"}));
  EXPECT_EQ(PFM1_Thread()->raiseCode, 0);
}

TEST(Pfm1, NormalEndClosesTheFrameWithoutTheHandler) {
  int openedAt = 0;
  bool handled = false;
  EXPECT_TRUE(PFM1_Protect(
      __FILE__, 7, [&] { openedAt = PFM1_Thread()->top->line; }, [&](int32_t) { handled = true; }));
  EXPECT_EQ(openedAt, 7);
  EXPECT_FALSE(handled);
  EXPECT_EQ(PFM1_Thread()->top, nullptr);
}

TEST(Pfm1, AnyOtherExceptionIsAProgramCheck) {
  int32_t received = 0;
  PFM1_Protect(
      __FILE__, __LINE__, [] { throw std::runtime_error("fault"); }, [&](int32_t code) { received = code; });
  EXPECT_EQ(received, PFM1_PROGRAM_CHECK);
  EXPECT_EQ(PFM1_Thread()->raiseCode, PFM1_PROGRAM_CHECK);
}

// The innermost region handles the first raise, so the middle one ends normally and the body goes
// on. The second raise is handled by a handler that raises 5 itself; its own frame is closed by
// then, so the 5 goes to the outer region.
TEST(Pfm1, InnermostRegionCatchesAndAPropagatingHandlerReachesTheOuterOne) {
  std::vector<std::string> steps;
  PFM1_Protect(
      __FILE__, __LINE__,
      [&] {
        PFM1_Protect(
            __FILE__, __LINE__,
            [&] { PFM1_Protect(__FILE__, __LINE__, [] { raiseInside(0); },
                               [&](int32_t) { steps.push_back("inner"); }); },
            [&](int32_t) { steps.push_back("middle: not reached"); });
        steps.push_back("after inner");
        PFM1_Protect(
            __FILE__, __LINE__, [] { raiseInside(0); },
            [&](int32_t) {
              steps.push_back("propagating");
              raiseInside(5);
            });
        steps.push_back("not reached");
      },
      [&](int32_t code) { steps.push_back("outer " + std::to_string(code)); });
  EXPECT_EQ(steps, (std::vector<std::string>{"inner", "after inner", "propagating", "outer 5"}));
  EXPECT_EQ(PFM1_Thread()->top, nullptr);
}

TEST(Pfm1, DropFrameRemovesInnerFramesLeftOpen) {
  PFM1_ANCHOR* anchor = PFM1_Thread();
  PFM1_FRAME outer{anchor->top, "outer", 1};
  anchor->top = &outer;
  PFM1_FRAME inner1{&outer, "inner1", 2};
  PFM1_FRAME inner2{&inner1, "inner2", 3};
  anchor->top = &inner2;
  // The walk passes inner2 and inner1, then sets the top to the outer record's previous, which is
  // null here.
  PFM1__DropFrame(anchor, &outer, __FILE__, __LINE__);
  EXPECT_EQ(anchor->top, nullptr);
  PFM1__DropFrame(anchor, &outer, __FILE__, __LINE__);  // already gone: nothing happens
  EXPECT_EQ(anchor->top, nullptr);
}

TEST(Pfm1, FramesBelongToTheirThread) {
  PFM1_Frame frame(__FILE__, __LINE__);
  // A non-null start value, so the null checked below must have been written by the other thread.
  PFM1_FRAME* otherTop = reinterpret_cast<PFM1_FRAME*>(1);
  std::thread([&] { otherTop = PFM1_Thread()->top; }).join();
  EXPECT_EQ(otherTop, nullptr);
  EXPECT_NE(PFM1_Thread()->top, nullptr);
}

TEST(Pfm1, CancellationPassesThroughARegion) {
  // Static, so that the lambdas can reach it without a capture; pthread_create needs a plain
  // function pointer.
  static bool handled = false;
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, nullptr,
                [](void*) -> void* {
                  PFM1_Protect(
                      __FILE__, __LINE__,
                      [] {
                        while (true) pthread_testcancel();
                      },
                      [](int32_t) { handled = true; });
                  return nullptr;
                },
                nullptr),
            0);
  pthread_cancel(thread);
  void* result = nullptr;
  pthread_join(thread, &result);
  EXPECT_EQ(result, PTHREAD_CANCELED);
  EXPECT_FALSE(handled);
}

}  // namespace
