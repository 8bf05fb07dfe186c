// The arithmetic of the statistics rows: every worked example of the rates,
// the byte-rate saturation, truncated averages, and the figures of objects
// with and without an earlier sample.
#include "zbn/broker/flow_statistics_figures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace zbn {
namespace {

TEST(StatisticsFigures, MessageRatesRoundHalfUp) {
  struct Case {
    int64_t n;
    uint32_t t;
    int32_t rate;
  } cases[] = {
      {1, 3, 33},        {2, 3, 67},   {2, 4, 50},         {1, 7, 14}, {1, 8, 13}, {1, 1, 100},
      {50000000, 1000000, 5000},       {0, 10, 0},         {-5, 10, 0}, {5, 0, 0},
      // 100 * n beyond 32 bits: formed in 64 bits, the column keeps the low 32.
      {100000000, 1, static_cast<int32_t>(static_cast<uint32_t>(10000000000ull))},
  };
  for (const Case& c : cases) EXPECT_EQ(ZBN_MessageRate(c.n, c.t), c.rate) << c.n << " over " << c.t;
}

// The last case forms 300000000000 before dividing by 100, so the product needs more than 32 bits
// although the result fits and must not be clamped.
TEST(StatisticsFigures, ByteRatesSaturateAtThirtyTwoBits) {
  struct Case {
    uint64_t s;
    uint32_t t;
    uint32_t rate;
  } cases[] = {
      {100, 3, 3333},
      {0, 3, 0},
      {100, 0, 0},
      // 100 * s / t reaches 2^32: all bits set.
      {42949673, 1, 0xFFFFFFFFu},
      // just below 2^32, above 2^31: stored unchanged.
      {42949672, 1, 4294967200u},
      {3000000000ull, 100, 3000000000u},
  };
  for (const Case& c : cases) EXPECT_EQ(ZBN_ByteRate(c.s, c.t), c.rate) << c.s << " over " << c.t;
}

TEST(StatisticsFigures, AveragesTruncateTowardZero) {
  EXPECT_EQ(ZBN_Average(7, 2), 3);
  // Truncation gives -3 where rounding down would give -4.
  EXPECT_EQ(ZBN_Average(-7, 2), -3);
  EXPECT_EQ(ZBN_Average(7, 0), 0);
  EXPECT_EQ(ZBN_Average(0x100000005ll, 1), 5) << "low 32 bits";
}

// Splits into whole seconds and the remaining milliseconds: 1500 becomes {1, 500}.
_TimeStamp ms(uint32_t milliseconds) { return {milliseconds / 1000, milliseconds % 1000}; }

// A record that counted the given messages: size, elapsed and queued ms.
ZBN_STIR counted(std::initializer_list<std::array<int, 3>> messages) {
  ZBN_STIR record(0);
  // The call takes queued time, elapsed time and size, the reverse of the order inside each
  // triple. Collection times are not given here, so tests of flow figures compare overall rates
  // with each other instead of with fixed numbers.
  for (const auto& m : messages) record.updateStatistics(ms(static_cast<uint32_t>(m[2])), ms(static_cast<uint32_t>(m[1])), m[0]);
  return record;
}

// Sizes 100 and 300 average 200, elapsed times 10 and 30 average 20, and queued times 4 and 8
// average 6, so the total is 26. The interval of 60 must have no influence, because every interval
// figure is a copy.
TEST(StatisticsFigures, WithoutAnEarlierSampleIntervalFiguresAreTheOverallOnes) {
  ZBN_STIR input = counted({{100, 10, 4}, {300, 30, 8}});
  ZBN_STIR output = counted({{100, 1, 0}});
  const ZBN_FlowFigures f = ZBN_ComputeFlowFigures(input, output, nullptr, nullptr, 60);
  EXPECT_EQ(f.omsgi, 2);
  EXPECT_EQ(f.omsgo, 1);
  EXPECT_EQ(f.oasiz, 200);
  EXPECT_EQ(f.oasec, 20);
  EXPECT_EQ(f.oaque, 6);
  EXPECT_EQ(f.oatot, 26);
  EXPECT_EQ(f.omsiz, 100);
  EXPECT_EQ(f.oxsiz, 300);
  EXPECT_EQ(f.omsec, 10);
  EXPECT_EQ(f.oxsec, 30);
  EXPECT_EQ(f.omque, 4);
  EXPECT_EQ(f.oxque, 8);
  EXPECT_EQ(f.cmsgi, f.omsgi);
  EXPECT_EQ(f.cmsgo, f.omsgo);
  EXPECT_EQ(f.cirat, f.oirat);
  EXPECT_EQ(f.corat, f.oorat);
  EXPECT_EQ(f.casec, f.oasec);
  EXPECT_EQ(f.casiz, f.oasiz);
  EXPECT_EQ(f.caque, f.oaque);
  EXPECT_EQ(f.catot, f.oatot);
  EXPECT_EQ(f.c_binrate, f.o_binrate);
  EXPECT_EQ(f.c_boutrate, f.o_boutrate);
}

// The input gains 2 messages with 800 bytes, 80 ms elapsed and 20 ms queued, hence averages of
// 400, 40 and 10. Over 3 seconds that is 200 / 3 = 67 for messages and 80000 / 3 = 26667 for
// bytes.
TEST(StatisticsFigures, IntervalFiguresAreTheChangeOverTheInterval) {
  ZBN_STIR previousInput = counted({{100, 10, 4}});
  // An earlier record without messages still counts as an earlier sample, so the output change is
  // 1 - 0.
  ZBN_STIR previousOutput = counted({});
  ZBN_STIR input = counted({{100, 10, 4}, {300, 30, 8}, {500, 50, 12}});
  ZBN_STIR output = counted({{100, 1, 0}});
  struct Case {
    uint32_t interval;
    int32_t cirat;
    uint32_t c_binrate;
  } cases[] = {{3, 67, 26667}, {0, 0, 0}};
  for (const Case& c : cases) {
    const ZBN_FlowFigures f = ZBN_ComputeFlowFigures(input, output, &previousInput, &previousOutput, c.interval);
    EXPECT_EQ(f.cmsgi, 2) << c.interval;
    EXPECT_EQ(f.cmsgo, 1) << c.interval;
    EXPECT_EQ(f.cirat, c.cirat) << c.interval;
    EXPECT_EQ(f.c_binrate, c.c_binrate) << c.interval;
    EXPECT_EQ(f.casiz, 400) << "averages are computed also over interval " << c.interval;
    EXPECT_EQ(f.casec, 40) << c.interval;
    EXPECT_EQ(f.caque, 10) << c.interval;
    EXPECT_EQ(f.catot, 50) << c.interval;
  }
}

// Counts of 0 and 0 are comparable, so this runs the difference path and shows that its averages
// tolerate a change of 0 messages.
TEST(StatisticsFigures, AnObjectWithoutMessagesGivesZeros) {
  ZBN_STIR empty(0);
  const ZBN_FlowFigures f = ZBN_ComputeFlowFigures(empty, empty, &empty, &empty, 60);
  EXPECT_EQ(f.omsgi, 0);
  EXPECT_EQ(f.oirat, 0);
  EXPECT_EQ(f.oasec, 0);
  EXPECT_EQ(f.o_binrate, 0u);
  EXPECT_EQ(f.cmsgi, 0);
  EXPECT_EQ(f.cirat, 0);
  EXPECT_EQ(f.c_binrate, 0u);
  EXPECT_EQ(f.first, 0u);
  EXPECT_EQ(f.last, 0u);
}

TEST(StatisticsFigures, ALowerCountThanBeforeIsTreatedAsANewObject) {
  ZBN_STIR previousInput = counted({{100, 10, 0}, {100, 10, 0}, {100, 10, 0}});
  ZBN_STIR input = counted({{100, 10, 0}});
  ZBN_STIR output(0);
  // The same output record serves as current and earlier, so the input count alone, 1 after 3,
  // causes the fallback. A plain difference would be -2.
  const ZBN_FlowFigures f = ZBN_ComputeFlowFigures(input, output, &previousInput, &output, 60);
  EXPECT_EQ(f.cmsgi, 1) << "never negative";
  EXPECT_EQ(f.casiz, f.oasiz);
}

// The second message brings 200 bytes, 20 ms elapsed and 6 ms queued. Over 4 seconds that gives
// 100 / 4 = 25 for messages and 20000 / 4 = 5000 for bytes; the overall total is 30 / 2 + 10 / 2 =
// 20.
TEST(StatisticsFigures, NodeFiguresCountQueuedTimesOnlyForInputNodes) {
  ZBN_STIR previous = counted({{100, 10, 4}});
  ZBN_STIR record = counted({{100, 10, 4}, {200, 20, 6}});
  const ZBN_NodeFigures input = ZBN_ComputeNodeFigures(&record, &previous, true, 4);
  EXPECT_EQ(input.omsg, 2);
  EXPECT_EQ(input.oaque, 5);
  EXPECT_EQ(input.oatot, 20);
  EXPECT_EQ(input.cmsg, 1);
  EXPECT_EQ(input.crat, 25);
  EXPECT_EQ(input.caque, 6);
  EXPECT_EQ(input.c_brate, 5000u);
  // The same records with the queued flag off: only the queued columns drop to 0, and the total
  // shrinks to the elapsed average.
  const ZBN_NodeFigures output = ZBN_ComputeNodeFigures(&record, &previous, false, 4);
  EXPECT_EQ(output.oaque, 0);
  EXPECT_EQ(output.omque, 0);
  EXPECT_EQ(output.oxque, 0);
  EXPECT_EQ(output.caque, 0);
  EXPECT_EQ(output.oatot, output.oasec);
  // A missing record gives zeros even with the queued flag on and a non-zero interval.
  const ZBN_NodeFigures none = ZBN_ComputeNodeFigures(nullptr, nullptr, true, 4);
  EXPECT_EQ(none.omsg, 0);
  EXPECT_EQ(none.first, 0u);
  EXPECT_EQ(none.c_brate, 0u);
  const ZBN_NodeFigures fresh = ZBN_ComputeNodeFigures(&record, nullptr, true, 4);
  EXPECT_EQ(fresh.cmsg, fresh.omsg);
  EXPECT_EQ(fresh.c_brate, fresh.o_brate);
}

// The table has no earlier samples and checks the clamping of the extremes; the records after the
// loop check the net average of an interval.
TEST(StatisticsFigures, SubFlowElapsedTimesAreNetOfTheOutputSide) {
  struct Case {
    const char* name;
    ZBN_STIR input, output;
    int32_t oasec, omsec, oxsec;
  } cases[] = {
      // net (105 - 50) / 3 = 18; output average 25: 5 - 25 raised to 0, 60 - 25 = 35.
      {"smallest below the output average", counted({{1, 5, 0}, {1, 40, 0}, {1, 60, 0}}),
       counted({{1, 20, 0}, {1, 30, 0}}), 18, 0, 35},
      // net (300 - 10) / 2 = 145; 100 - 10 = 90 stays; 200 - 10 = 190.
      {"clamps not needed", counted({{1, 100, 0}, {1, 200, 0}}), counted({{1, 10, 0}}), 145, 90, 190},
      // net (40 - 0) / 2 = 20; no output messages: 10 and 30 stay.
      {"no output messages", counted({{1, 10, 0}, {1, 30, 0}}), ZBN_STIR(0), 20, 10, 30},
      // net 22 / 2 = 11: both extremes equal the average.
      {"equal elapsed times", counted({{1, 11, 0}, {1, 11, 0}}), ZBN_STIR(0), 11, 11, 11},
      // net (30 - 40) / 1 = -10: smallest lowered to -10 then raised to 0, largest 30 - 40 = -10.
      {"output side longer", counted({{1, 30, 0}}), counted({{1, 40, 0}}), -10, 0, -10},
  };
  for (const Case& c : cases) {
    const ZBN_FlowFigures f = ZBN_ComputeSubFlowFigures(c.input, c.output, nullptr, nullptr, 60);
    EXPECT_EQ(f.oasec, c.oasec) << c.name;
    EXPECT_EQ(f.omsec, c.omsec) << c.name;
    EXPECT_EQ(f.oxsec, c.oxsec) << c.name;
    // The bound is the average or 0, whichever is larger, because a negative net average leaves
    // the smallest at 0, above the average.
    EXPECT_LE(f.omsec, std::max(f.oasec, 0)) << c.name;
    EXPECT_GE(f.oxsec, f.oasec) << c.name;
    EXPECT_EQ(f.casec, f.oasec) << c.name << ": no earlier sample";
    EXPECT_EQ(f.oatot, f.oasec + f.oaque) << c.name;
  }
  // Input sums go from 10 to 40 and output sums from 4 to 12, so the net time rises from 6 to 28
  // while one message is added.
  ZBN_STIR previousInput = counted({{1, 10, 0}});
  ZBN_STIR previousOutput = counted({{1, 4, 0}});
  ZBN_STIR input = counted({{1, 10, 0}, {1, 30, 0}});
  ZBN_STIR output = counted({{1, 4, 0}, {1, 8, 0}});
  const ZBN_FlowFigures f = ZBN_ComputeSubFlowFigures(input, output, &previousInput, &previousOutput, 60);
  EXPECT_EQ(f.casec, 22) << "(40 - 12) - (10 - 4) over 1 message";
}

}  // namespace
}  // namespace zbn
