// The message-statistics engine against a stand-in queue manager: the
// collection thread runs in this process and serves each browse step; the
// messages carry put times set by vxsput, read against this process's clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/access/message_statistics_collector.h"
#include "zvx/access/origin_node.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/requests/message_statistics_receiver.h"
#include "zvx/requests/message_statistics_sample.h"
#include "zvx/requests/name_masks.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvxmessage_standin_bed.h"

namespace zvx {
namespace {

// Runs during static initialization, before main starts any test, so the scale is in the
// environment by the time this process reads it. SetUp asserts the value read back.
const double kAgentScale = [] {
  setenv("AGF_TIME_SCALE", "0.1", 1);
  return agf::timeScale();
}();

constexpr char kQMgr[] = "QMSTAT";
// STAT.Q is where put and collect go by default. No test may put to STAT.EMPTY, because the zero
// counts expected of it depend on that.
constexpr char kObjects[] =
    "DEFINE QLOCAL(STAT.DLQ)\n"
    "ALTER QMGR DEADQ(STAT.DLQ)\n"
    "DEFINE QLOCAL(STAT.EMPTY)\n"
    "DEFINE QLOCAL(STAT.Q)\n";

// What a sample handed back showed.
struct Returned {
  std::string queue;
  std::string group;
  int total, delayed, largest, latency, grouping;
  // Ages in hundredths of a second, as the checks show: a message 1000 s old is expected at 100000
  // or more.
  double oldest, newest;
};

// Copies each sample's values as it arrives, so the tests can inspect them after the engine call
// has returned.
class Receiver : public MessageStatisticsReceiver {
 public:
  void returnSample(const ZVX_MessageStatisticsSample* s) override {
    // The values must stand in the field order of Returned, since neighbouring ints would swap
    // unnoticed. The group is built from pointer and length because an identifier may hold zero
    // bytes, which a C string would cut short.
    samples.push_back({s->getQueueName(), std::string(s->getGroupIdentifier().data(), s->getGroupIdentifier().length()),
                       s->getTotalMessages(), s->getDelayedMessages(), s->getMaxMessageSize(), s->getLatency(),
                       s->getGroupingMechanism(), s->getOldestMessageSeconds(), s->getNewestMessageSeconds()});
  }
  std::vector<Returned> samples;
};

// A put date and time (UTC) the given seconds before now on this process's clock.
std::string putTimeBefore(long seconds) {
  // A negative argument gives a time in the future: -86400 is one day ahead.
  const time_t at = agf::nowSeconds() - seconds;
  struct tm utc {};
  gmtime_r(&at, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d,%H%M%S00", &utc);
  return text;
}

class MessageStatisticsEngine : public MessageStandInBed {
 protected:
  void SetUp() override {
    ASSERT_EQ(kAgentScale, 0.1);
    startCollection(kQMgr, kObjects, [] { return true; });
  }
  // Each line of the text becomes one message. A failed ASSERT here leaves only this helper, so
  // the test body goes on with the failure recorded.
  void put(const std::vector<std::string>& options, const std::string& lines, const std::string& queue = "STAT.Q") {
    std::vector<std::string> args = options;
    args.push_back(queue);
    args.push_back(kQMgr);
    const vx::test::RunResult r = installation_.run("vxsput", args, lines);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }
  void putAged(long seconds, const std::vector<std::string>& options, const std::string& lines) {
    std::vector<std::string> all = {"-x", putTimeBefore(seconds) + ",ageapp"};
    all.insert(all.end(), options.begin(), options.end());
    put(all, lines);
  }
  // Latency is in hundredths of a second, so 12000 means 120 s. A keep of 1 collects as a
  // situation does, whose samples can enter the history; 0 collects as a report. The receiver is
  // new for each call, so the result holds this call's samples only.
  std::vector<Returned> collect(QMMSG_STAT_Groupmech grouping, int latency = 12000, int keep = 0,
                                const char* queue = "STAT.Q") {
    Receiver receiver;
    engine_.collectStatistics(kQMgr, queue, "", grouping, latency, keep, origin_, &receiver);
    return receiver.samples;
  }

  ZVX_MessageStatisticsCollector engine_;
};

TEST_F(MessageStatisticsEngine, AnEmptyQueueGivesOneSampleOfZeros) {
  // Grouping finds no groups in an empty queue, yet one sample must still come back, with an empty
  // identifier and the grouping that was asked for.
  for (QMMSG_STAT_Groupmech grouping : {kGroupNone, kGroupByCorrelId, kGroupByGroupId}) {
    const std::vector<Returned> samples = collect(grouping, 12000, 0, "STAT.EMPTY");
    ASSERT_EQ(samples.size(), 1u) << "grouping " << grouping;
    EXPECT_EQ(samples[0].queue, "STAT.EMPTY");
    EXPECT_EQ(samples[0].group, "");
    EXPECT_EQ(samples[0].total, 0);
    EXPECT_EQ(samples[0].grouping, grouping);
  }
}

TEST_F(MessageStatisticsEngine, AgesAgainstTheLatencyAndTheLargestSize) {
  putAged(1000, {}, "old message\n");
  putAged(10, {}, "new\n");
  putAged(-86400, {}, "from the future\n");
  // 50000 hundredths are 500 s. Against ages of 1000 s, 10 s and a put time still to come, one
  // message counts as delayed.
  std::vector<Returned> samples = collect(kGroupNone, 50000);
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].total, 3);
  EXPECT_EQ(samples[0].delayed, 1) << "only the message 1000 s old reaches 500 s";
  // The length of "from the future"; the line end is not part of the message.
  EXPECT_EQ(samples[0].largest, 15);
  EXPECT_GE(samples[0].oldest, 100000);
  // Leaves 60 s of slack for the time that passes between the put and the collection.
  EXPECT_LT(samples[0].oldest, 100000 + 60 * 100);
  EXPECT_EQ(samples[0].newest, 0) << "the future message counts with age 0";
}

TEST_F(MessageStatisticsEngine, GroupsByCorrelationIdAsBytes) {
  // The identifiers are given in hexadecimal: 414200 is "AB" and a trailing zero byte, and joins
  // 4142. In 41420031 and 41420032 the zero byte is followed by "1" and "2", so both stay
  // separate, which makes three groups of four messages.
  put({"-k", "414200"}, "a\n");
  put({"-k", "4142"}, "b\n");
  put({"-k", "41420031"}, "c\n");
  put({"-k", "41420032"}, "dd\n");
  const std::vector<Returned> samples = collect(kGroupByCorrelId);
  ASSERT_EQ(samples.size(), 3u);
  std::vector<std::string> groups;
  int total = 0;
  for (const Returned& s : samples) {
    groups.push_back(s.group);
    total += s.total;
    EXPECT_EQ(s.largest, 0) << "grouped samples keep no size";
    if (s.group == "AB") {
      EXPECT_EQ(s.total, 2) << "trailing zero bytes do not make a group";
    }
  }
  EXPECT_EQ(total, 4);
  std::sort(groups.begin(), groups.end());
  // The octal escape ends after three digits, so "AB\0001" is A, B, a zero byte and the character
  // 1. The length 4 keeps the string from ending at the zero byte.
  EXPECT_EQ(groups, (std::vector<std::string>{"AB", std::string("AB\0001", 4), std::string("AB\0002", 4)}));
}

TEST_F(MessageStatisticsEngine, WithoutGroupIdsTheMessagesFallIntoTheEmptyGroup) {
  put({}, "one\ntwo\n");
  put({"-g", "C0FFEE"}, "grouped\n");
  const std::vector<Returned> samples = collect(kGroupByGroupId);
  ASSERT_EQ(samples.size(), 2u);
  for (const Returned& s : samples) EXPECT_EQ(s.total, s.group.empty() ? 2 : 1) << s.group;
}

TEST_F(MessageStatisticsEngine, SituationSamplesAreKeptOnlyWhileHistoryIsOn) {
  put({}, "one\n");
  // With history off the sample still reaches the receiver; only the keeping is left out.
  EXPECT_EQ(collect(kGroupNone, 12000, 1).size(), 1u);
  Receiver none;
  engine_.reportHistory(kQMgr, "", &none);
  EXPECT_TRUE(none.samples.empty()) << "history off: nothing kept";

  engine_.setHistoryOn(kQMgr, 60);
  // Two situation collections of one message each add two samples to the history, whatever their
  // grouping; the report after them adds none.
  EXPECT_EQ(collect(kGroupNone, 12000, 1).size(), 1u);
  EXPECT_EQ(collect(kGroupByCorrelId, 12000, 1).size(), 1u);
  EXPECT_EQ(collect(kGroupNone, 12000, 0).size(), 1u) << "a report is not kept";
  Receiver reported;
  engine_.reportHistory(kQMgr, "STAT.Q", &reported);
  EXPECT_EQ(reported.samples.size(), 2u);
  Receiver otherQueue;
  engine_.reportHistory(kQMgr, "STAT.EMPTY", &otherQueue);
  EXPECT_TRUE(otherQueue.samples.empty());
  Receiver drained;
  // Unlike reportHistory, returnHistory takes the samples out, so the second call below finds
  // nothing.
  engine_.returnHistory(kQMgr, &drained);
  EXPECT_EQ(drained.samples.size(), 2u) << "reportHistory kept them";
  Receiver again;
  engine_.returnHistory(kQMgr, &again);
  EXPECT_TRUE(again.samples.empty());

  engine_.setHistoryOff(kQMgr);
  EXPECT_EQ(collect(kGroupNone, 12000, 1).size(), 1u);
  // The receiver is still empty from the call above, so a sample here could come only from the
  // collection made after history went off.
  engine_.reportHistory(kQMgr, "", &again);
  EXPECT_TRUE(again.samples.empty());
}

TEST_F(MessageStatisticsEngine, AFailedStartIsLoggedAndReturnsNothing) {
  ::testing::internal::CaptureStderr();
  ::testing::internal::CaptureStdout();
  const std::vector<Returned> samples = collect(kGroupNone, 12000, 1, "NO.SUCH.QUEUE");
  // Both streams are captured because the log may go to either; capturing must end before the
  // checks so that their own output is shown.
  const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(samples.empty());
  EXPECT_NE(out.find("ZVXMI210E Collection of message statistics failed. QMgr=QMSTAT, Queue=NO.SUCH.QUEUE"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("RS=2085"), std::string::npos) << out;
}

// No queue manager is started here, so the collection must fail. With keep 1 the failure stays out
// of the log; with keep 0 it is logged with the user and reason 2059.
TEST(MessageStatisticsEngineAlone, AnInactiveManagerIsNotLoggedForSituations) {
  Log log;
  Logger = &log;
  ZVX_MessageStatisticsCollector engine;
  Receiver receiver;
  for (int keep : {1, 0}) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    engine.collectStatistics("QMNONE", "Q1", "user1", kGroupNone, 12000, keep, nullptr, &receiver);
    const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.find("ZVXMI210E"), keep == 1 ? std::string::npos : out.find("ZVXMI210E")) << out;
    if (keep == 0) {
      EXPECT_NE(out.find("Userid=user1, RS=2059"), std::string::npos) << out;
    }
  }
  EXPECT_TRUE(receiver.samples.empty());
  // The logger is a local of this test, so the global pointer must not outlast it.
  Logger = nullptr;
}

}  // namespace
}  // namespace zvx
