// The request-table frame: its reading of number columns and of columns
// given twice.
#include "zgt/framework/request_collector.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "agf/ras1.h"
#include "zgt/framework/testing/filter_request.h"

namespace {

using zgt::ZDWRequestCollector;
using zgt::testing::FilterRequest;
using zgt::testing::IntegerPredicate;
using zgt::testing::Predicate;
using zgt::testing::TextPredicate;

struct Row {
  int32_t rc = 0;
  int32_t reason = 0;
};

struct Outcome {
  int32_t value = -1;
  bool ran = false;
  int32_t rc = 0;
  int32_t reason = 0;
  int rows = 0;  // rows the work added
};

// One sample of a table with a number column TYPE and the naming columns
// MGSYS and RESNAME, given the predicates.
Outcome sampleWith(const std::vector<Predicate>& predicates) {
  static RAS1_EPB point = RAS1_POINT("ZDWTEST", "request_collector_test");
  Row row;
  Outcome outcome;
  FilterRequest request(predicates);
  ZDWRequestCollector frame(nullptr, "ZDWTEST", point, &row, sizeof row, row.rc, row.reason,
                            [&] { return ++outcome.rows; }, {});
  RWCString type, system, resource;
  const _ZDWFilterTableDef filters[] = {{&type, "TYPE"}, {&system, "MGSYS"}, {&resource, "RESNAME"}};
  frame.extract(request, filters, 3);
  outcome.value = frame.number("TYPE", type);
  frame.run("sampleWith", [&] {
    outcome.ran = true;
    frame.addRow();
  });
  outcome.rc = row.rc;
  outcome.reason = row.reason;
  return outcome;
}

// Read as atoi reads it: leading blanks, a sign, the digits up to the first
// other character; text without digits is 0. The request runs, but for a
// number past 32 bits (held at the end of the range): that one is refused
// with RC 2, REASON 3035, and runs nothing.
TEST(RequestCollector, ANumberColumnIsReadAsAtoiReadsIt) {
  struct Case {
    Predicate predicate;
    int32_t value;
    bool runs = true;
  };
  const Case cases[] = {
      {TextPredicate("TYPE", "2"), 2},          {TextPredicate("TYPE", "-7"), -7},
      {TextPredicate("TYPE", "2abc"), 2},       {TextPredicate("TYPE", " 2"), 2},
      {TextPredicate("TYPE", "+2"), 2},         {TextPredicate("TYPE", "2 3"), 2},
      {TextPredicate("TYPE", "0x2"), 0},        {TextPredicate("TYPE", "abc"), 0},
      {TextPredicate("TYPE", "-"), 0},          {TextPredicate("TYPE", ""), 0},
      {TextPredicate("TYPE", "2147483647"), INT32_MAX},
      {TextPredicate("TYPE", "-2147483648"), INT32_MIN},
      {TextPredicate("TYPE", "000000000000000000000000000002"), 2},
      {TextPredicate("TYPE", "2147483648"), INT32_MAX, false},
      {TextPredicate("TYPE", "4294967298"), INT32_MAX, false},
      {TextPredicate("TYPE", "-99999999999"), INT32_MIN, false},
      {TextPredicate("TYPE", "0000000000000000000004294967298"), INT32_MAX, false},
      {IntegerPredicate("TYPE", -5), -5},       {TextPredicate("OTHER", "x"), 0},
  };
  for (const Case& c : cases) {
    const Outcome outcome = sampleWith({c.predicate});
    EXPECT_EQ(outcome.ran, c.runs) << "'" << c.predicate.value << "'";
    EXPECT_EQ(outcome.value, c.value) << "'" << c.predicate.value << "'";
    EXPECT_EQ(std::make_pair(outcome.rc, outcome.reason), c.runs ? std::make_pair(0, 0) : std::make_pair(2, 3035))
        << "'" << c.predicate.value << "'";
  }
}

// A column given twice takes its later value. Only where MGSYS, THRUMGSYS or
// RESNAME get values that the filter would hide the row of (two values in
// one group) does the request run nothing: it is refused with RC 2, REASON
// 3035, its row inserted past the filter.
TEST(RequestCollector, AColumnGivenTwiceTakesTheLaterValueUnlessItsRowWouldBeHidden) {
  using zgt::testing::EndingGroup;
  const struct {
    const char* name;
    std::vector<Predicate> predicates;
    bool runs;
    int32_t value;
  } cases[] = {
      {"a number twice", {TextPredicate("TYPE", "1"), TextPredicate("TYPE", "2")}, true, 2},
      {"a number as text and integer", {TextPredicate("TYPE", "1"), IntegerPredicate("TYPE", 3)}, true, 3},
      {"MGSYS twice alike", {TextPredicate("MGSYS", "QA"), TextPredicate("MGSYS", "QA")}, true, 0},
      {"MGSYS twice in two groups", {EndingGroup(TextPredicate("MGSYS", "QA")), TextPredicate("MGSYS", "QB")}, true,
       0},
      {"MGSYS twice in one group", {TextPredicate("MGSYS", "QA"), TextPredicate("MGSYS", "QB")}, false, 0},
      {"RESNAME twice in one group", {TextPredicate("RESNAME", "A"), TextPredicate("RESNAME", "B")}, false, 0},
  };
  for (const auto& c : cases) {
    agf::TraceCapture capture;
    const Outcome outcome = sampleWith(c.predicates);
    EXPECT_EQ(outcome.ran, c.runs) << c.name;
    if (c.runs) {
      EXPECT_EQ(outcome.value, c.value) << c.name;
      EXPECT_EQ(outcome.rc, 0) << c.name;
    } else {
      EXPECT_EQ(outcome.rc, 2) << c.name;
      EXPECT_EQ(outcome.reason, 3035) << c.name;
      EXPECT_EQ(outcome.rows, 0) << c.name << ": inserted past the filter, not added";
      EXPECT_TRUE(capture.contains("ZDWTEST request refused (RC 2, REASON 3035)")) << capture.text();
    }
  }
}

}  // namespace
