#include "zbn/link/receiver.h"

#include <gtest/gtest.h>

#include <optional>

namespace zbn {
namespace {

// The get waits: the command time-out interval capped at 60 seconds, lowered
// to the nearest command deadline; a command due now waits one second.
TEST(ReceiverWaits, GetWaitFollowsTheTimeOutAndTheNearestDeadline) {
  struct Case {
    const char* name;
    int commandTimeout;
    std::optional<int> remaining;  // of the nearest outstanding command
    int32_t expectedMillis;
  };
  const Case cases[] = {
      {"time-out 30, nothing outstanding", 30, std::nullopt, 30000},
      {"time-out 120, nothing outstanding", 120, std::nullopt, 60000},
      {"command due in 5 seconds", 60, 5, 5000},
      {"command due now", 60, 0, 1000},
      {"command overdue and re-armed late", 60, -3, 1000},
      {"command due after the base wait", 30, 45, 30000},
  };
  for (const Case& c : cases) {
    int wait = ZBN_Qmgr_Receiver::baseWait(c.commandTimeout);
    if (c.remaining) wait = ZBN_Qmgr_Receiver::lowerWait(wait, *c.remaining);
    EXPECT_EQ(ZBN_Qmgr_Receiver::waitMillis(wait), c.expectedMillis) << c.name;
  }
}

}  // namespace
}  // namespace zbn
