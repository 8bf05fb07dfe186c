// An on-demand inquiry that times out after some of its replies, against a
// stand-in queue manager whose command server waits before each reply. The
// agent's clock in this process runs twenty times slower than the stand-in's,
// so the first reply comes well before the 60-second deadline and the second
// well after it, however loaded the machine.
#include "zvxrequests_standin_bed.h"

namespace zvx {
namespace {

const double kAgentScale = FixAgentClockScale("0.2");

using InquiryTimeOut = InquiryStandInBed;

TEST_F(InquiryTimeOut, ATimeOutAfterSomeRepliesStillWalksThem) {
  ASSERT_EQ(kAgentScale, 0.2);
  // 800 stand-in seconds (8 s) before each reply; the deadline is 60 agent seconds (12 s).
  testSwitch({"csvdelay", "800000"});
  std::string log;
  const auto rows = queueRows("APP.*", 0, &log);
  EXPECT_EQ(rows.size(), 1u);
  EXPECT_NE(log.find("Request for queue data failed. RC=9009"), std::string::npos) << log;
}

}  // namespace
}  // namespace zvx
