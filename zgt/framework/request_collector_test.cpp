// The request-table frame's reading of number columns.
#include "zgt/framework/request_collector.h"

#include <gtest/gtest.h>

#include <string>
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

// One sample of a table with a number column TYPE, given the predicates.
Outcome sampleWith(const std::vector<Predicate>& predicates) {
  static RAS1_EPB point = RAS1_POINT("ZDWTEST", "request_collector_test");
  Row row;
  Outcome outcome;
  FilterRequest request(predicates);
  ZDWRequestCollector frame(nullptr, "ZDWTEST", point, &row, sizeof row, row.rc, row.reason,
                            [&] { return ++outcome.rows; }, {});
  RWCString type;
  const _ZDWFilterTableDef filters[] = {{&type, "TYPE"}};
  frame.extract(request, filters, 1);
  outcome.value = frame.number(type, "TYPE");
  frame.run("sampleWith", [&] {
    outcome.ran = true;
    frame.addRow();
  });
  outcome.rc = row.rc;
  outcome.reason = row.reason;
  return outcome;
}

// A text value is read whole as a 32-bit integer: "2abc" is no 2. Such a
// request runs nothing and is refused with RC 2, REASON 3035, said once.
TEST(RequestCollector, ANumberColumnThatIsNoNumberRunsNothing) {
  for (const char* text : {"2abc", " 2", "2 ", "+2", "2 3", "0x2", "4294967298", "-", "--2"}) {
    SCOPED_TRACE(std::string("TYPE '") + text + "'");
    agf::TraceCapture capture;
    const Outcome outcome = sampleWith({TextPredicate("TYPE", text)});
    EXPECT_FALSE(outcome.ran);
    EXPECT_EQ(outcome.value, 0);
    EXPECT_EQ(outcome.rc, 2);
    EXPECT_EQ(outcome.reason, 3035);
    const std::string said = std::string("its TYPE value '") + text + "' is no number";
    const std::string trace = capture.text();
    const size_t at = trace.find(said);
    ASSERT_NE(at, std::string::npos) << trace;
    EXPECT_EQ(trace.find(said, at + 1), std::string::npos) << "said once";
  }
}

TEST(RequestCollector, ANumberColumnReadsItsNumber) {
  struct Case {
    Predicate predicate;
    int32_t value;
  };
  const Case cases[] = {{TextPredicate("TYPE", "2"), 2},           {TextPredicate("TYPE", "-7"), -7},
                        {TextPredicate("TYPE", "2147483647"), INT32_MAX}, {IntegerPredicate("TYPE", -5), -5},
                        {TextPredicate("TYPE", ""), 0},            {TextPredicate("OTHER", "x"), 0}};
  for (const Case& c : cases) {
    const Outcome outcome = sampleWith({c.predicate});
    EXPECT_TRUE(outcome.ran) << c.predicate.value;
    EXPECT_EQ(outcome.value, c.value) << c.predicate.value;
    EXPECT_EQ(outcome.rc, 0) << c.predicate.value;
  }
}

}  // namespace
