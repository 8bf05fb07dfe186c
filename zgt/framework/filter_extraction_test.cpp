// Filter extraction and the framework component trace.
#include "zgt/framework/filter_extraction.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zgt/framework/framework_trace.h"
#include "zgt/framework/testing/filter_request.h"

namespace {

using zgt::testing::FilterRequest;
using zgt::testing::IntegerPredicate;
using zgt::testing::Predicate;
using zgt::testing::TextPredicate;

// Both strings start with a marker text, so a case can tell a target that was left alone from one
// that was set to empty.
struct Targets {
  RWCString system = "unchanged";
  RWCString type = "unchanged";
  // The entries point at this object's own strings; a copy of the struct would still write into
  // the original.
  _ZDWFilterTableDef table[2] = {{&system, "MGSYS"}, {&type, "REQTYPE"}};
};

// One predicate list and the text each target must hold after the walk.
struct ExtractCase {
  const char* name;
  std::vector<Predicate> predicates;
  const char* system;
  const char* type;
};

// The cases cover the edges of value conversion: empty and NUL-led texts, signed lengths, value
// types that give nothing, and repeated columns. A later empty text still overwrites, whereas a
// later predicate of an unsupported type leaves the earlier value in place.
TEST(FilterExtraction, PredicatesBecomeArguments) {
  const ExtractCase cases[] = {
      {"text", {TextPredicate("MGSYS", "QM1")}, "QM1", "unchanged"},
      {"length 0", {TextPredicate("MGSYS", "")}, "", "unchanged"},
      {"leading NUL", {TextPredicate("MGSYS", std::string("\0QM", 3))}, "", "unchanged"},
      {"integer 16", {IntegerPredicate("REQTYPE", 16)}, "unchanged", "16"},
      {"integer -5", {IntegerPredicate("REQTYPE", -5)}, "unchanged", "-5"},
      {"unknown column", {TextPredicate("OTHER", "x")}, "unchanged", "unchanged"},
      {"column names are exact", {TextPredicate("mgsys", "x")}, "unchanged", "unchanged"},
      {"other type", {{"MGSYS", 500, 3, "QM1"}}, "unchanged", "unchanged"},
      {"a later predicate overwrites", {TextPredicate("MGSYS", "QM1"), TextPredicate("MGSYS", "QM2")}, "QM2",
       "unchanged"},
      {"a later integer overwrites a text", {TextPredicate("REQTYPE", "1"), IntegerPredicate("REQTYPE", 3)},
       "unchanged", "3"},
      {"a later empty text overwrites", {TextPredicate("MGSYS", "QM1"), TextPredicate("MGSYS", "")}, "",
       "unchanged"},
      {"a later predicate of another type leaves the value", {TextPredicate("MGSYS", "QM1"), {"MGSYS", 500, 3, "QM2"}},
       "QM1", "unchanged"},
      {"negative length counts as 0", {{"MGSYS", FLT1_VALUE_TEXT, 0xFFFB, "QM1"}}, "", "unchanged"},
      {"nothing past the length", {{"MGSYS", FLT1_VALUE_TEXT, 2, "QM1"}}, "QM", "unchanged"},
      {"integer of length 2 ignored", {{"REQTYPE", FLT1_VALUE_INTEGER, 2, std::string("\1\0", 2)}}, "unchanged",
       "unchanged"},
  };
  for (const ExtractCase& c : cases) {
    FilterRequest request(c.predicates);
    Targets targets;
    // The walk stops on a non-zero code, which is also the return value, so even a list read to
    // its end does not give 0.
    EXPECT_NE(ZDWExtractFilterInfo(request, targets.table, 2, 0, nullptr), 0) << c.name;
    EXPECT_STREQ(targets.system.data(), c.system) << c.name;
    EXPECT_STREQ(targets.type.data(), c.type) << c.name;
  }
}

// The comparison plays no part in extraction: a term that is no plain
// equality gives its value as one that is. The first of the columns asked
// about that has such a term is named (the request collector refuses a
// request that acts when it is one of its acting columns).
TEST(FilterExtraction, ATermThatIsNoEqualityGivesItsValueAndIsNamedWhenAskedAbout) {
  // Takes the predicate by value, so it changes and returns a copy, which lets a case be written
  // in one expression.
  const auto inexact = [](Predicate predicate, int16_t compare, int32_t function) {
    predicate.compare = compare;
    predicate.function = function;
    return predicate;
  };
  // REQTYPE stands first here, but the case with inexact terms on both columns expects MGSYS,
  // whose term comes first in the filter.
  const char* const asked[] = {"REQTYPE", "MGSYS"};
  const struct {
    const char* name;
    std::vector<Predicate> predicates;
    const char* system;
    const char* type;
    const char* named;  // null: none
  } cases[] = {
      {"equality", {TextPredicate("MGSYS", "QM1"), IntegerPredicate("REQTYPE", 1)}, "QM1", "1", nullptr},
      {"not equal", {inexact(TextPredicate("MGSYS", "QM1"), INTF_NE, 0)}, "QM1", "unchanged", "MGSYS"},
      {"a range on a number", {inexact(IntegerPredicate("REQTYPE", 0), INTF_GT, 0)}, "unchanged", "0", "REQTYPE"},
      {"at most", {inexact(TextPredicate("MGSYS", "QM9"), INTF_LE, 0)}, "QM9", "unchanged", "MGSYS"},
      {"a function", {inexact(IntegerPredicate("REQTYPE", 1), INTF_EQ, 1)}, "unchanged", "1", "REQTYPE"},
      {"the later value whatever its comparison",
       {TextPredicate("MGSYS", "QM0"), inexact(TextPredicate("MGSYS", "QM1"), INTF_NE, 0)}, "QM1", "unchanged",
       "MGSYS"},
      {"the first column with such a term",
       {inexact(TextPredicate("MGSYS", "QM1"), INTF_NE, 0), inexact(IntegerPredicate("REQTYPE", 3), INTF_GE, 0)},
       "QM1", "3", "MGSYS"},
      {"a column not asked about", {inexact(TextPredicate("OTHER", "x"), INTF_NE, 0)}, "unchanged", "unchanged",
       nullptr},
  };
  for (const auto& c : cases) {
    FilterRequest request(c.predicates);
    Targets targets;
    ZDWExtractFilterInfo(request, targets.table, 2, 0, nullptr);
    EXPECT_STREQ(targets.system.data(), c.system) << c.name;
    EXPECT_STREQ(targets.type.data(), c.type) << c.name;
    // The extraction above has used up the walk, so this finds a term only because the function
    // rewinds before it reads.
    const char* named = ZDWInexactTermColumn(request, asked, 2);
    // Null becomes a text on both sides, so that an unexpected name and a missing one are both
    // readable in a failure.
    EXPECT_STREQ(named != nullptr ? named : "(none)", c.named != nullptr ? c.named : "(none)") << c.name;
    // The walk starts again for the next reader.
    Targets again;
    // Without the rewind at the end of the column check, this second extraction would find no
    // predicates and the target would keep its marker text.
    ZDWExtractFilterInfo(request, again.table, 2, 0, nullptr);
    EXPECT_STREQ(again.system.data(), c.system) << c.name;
  }
}

// Two predicates on the same column: the target holds the second value.
TEST(FilterExtraction, AColumnGivenTwiceTakesTheLaterValue) {
  // The two columns alternate, which shows that overwriting goes by column and not by position in
  // the list.
  FilterRequest request({TextPredicate("MGSYS", "QM1"), IntegerPredicate("REQTYPE", 1), TextPredicate("MGSYS", "QM2"),
                         IntegerPredicate("REQTYPE", 3)});
  Targets targets;
  ZDWExtractFilterInfo(request, targets.table, 2, 0, nullptr);
  EXPECT_STREQ(targets.system.data(), "QM2");
  EXPECT_STREQ(targets.type.data(), "3");
}

// Whether the filter drops every row that echoes the values taken: each AND
// group has an equality term on a checked column with another value.
TEST(FilterExtraction, AFilterHidesTheRowsOfValuesNoGroupAdmits) {
  using zgt::testing::EndingGroup;
  // Extraction takes QB from this term although it says not equal, but the hiding check does not
  // let it exclude anything. After an equality on QA the target is QB, so the QA term hides the
  // rows; alone, the term hides none.
  Predicate notEqual = TextPredicate("MGSYS", "QB");
  notEqual.compare = INTF_NE;
  // The last MGSYS value in the list is the one the groups are tested against. Where every group
  // excludes, that is QA, and each group also has an equality on QB. Where the first group is QB
  // alone, the target is QB, so that group admits it even though the second one does not.
  const struct {
    const char* name;
    std::vector<Predicate> predicates;
    bool hidden;
  } cases[] = {
      {"no terms", {}, false},
      {"one value", {TextPredicate("MGSYS", "QA")}, false},
      {"the same value twice", {TextPredicate("MGSYS", "QA"), TextPredicate("MGSYS", "QA")}, false},
      {"trailing blanks do not count", {TextPredicate("MGSYS", "QA "), TextPredicate("MGSYS", "QA")}, false},
      {"two values in one group", {TextPredicate("MGSYS", "QA"), TextPredicate("MGSYS", "QB")}, true},
      {"two values in two groups", {EndingGroup(TextPredicate("MGSYS", "QA")), TextPredicate("MGSYS", "QB")}, false},
      {"the earlier value's group ends the filter",
       {EndingGroup(TextPredicate("MGSYS", "QB")), TextPredicate("MGSYS", "QA"), TextPredicate("MGSYS", "QB")},
       false},
      {"every group excludes",
       {TextPredicate("MGSYS", "QA"), EndingGroup(TextPredicate("MGSYS", "QB")), TextPredicate("MGSYS", "QB"),
        TextPredicate("MGSYS", "QA")},
       true},
      {"a later group admits the value taken",
       {TextPredicate("MGSYS", "QA"), EndingGroup(TextPredicate("MGSYS", "QB")), TextPredicate("MGSYS", "QA")},
       false},
      {"a group without the column admits",
       {TextPredicate("MGSYS", "QA"), EndingGroup(TextPredicate("MGSYS", "QB")), IntegerPredicate("REQTYPE", 1)},
       false},
      {"a column not checked", {IntegerPredicate("REQTYPE", 1), IntegerPredicate("REQTYPE", 3)}, false},
      {"a later term that is no equality gives the value", {TextPredicate("MGSYS", "QA"), notEqual}, true},
      {"a term that is no equality alone", {notEqual}, false},
  };
  for (const auto& c : cases) {
    FilterRequest request(c.predicates);
    Targets targets;
    ZDWExtractFilterInfo(request, targets.table, 2, 0, nullptr);
    // The count of 1 limits the check to MGSYS. That is why the case with REQTYPE 1 and 3 is not
    // hidden, although the REQTYPE target holds 3 and the first term asks for 1.
    EXPECT_EQ(ZDWFilterHidesRowsOf(request, targets.table, 1), c.hidden) << c.name;
    FLT1_FILTERINFO* first = nullptr;
    // The test request answers 0 while it has a term and 1 at the end, so 0 here shows that the
    // cursor is back at the first term.
    EXPECT_EQ(request.GetFilterInfo(&first), c.predicates.empty() ? 1 : 0) << c.name << ": the walk starts again";
  }
}

// Neither ATTRBLOB nor NOTINTABLE is in the table, so their dumps show that snapping does not
// depend on a column being wanted.
TEST(FilterExtraction, SnapDumpsEveryPredicateWithCredentialsMasked) {
  FilterRequest request({TextPredicate("ATTRBLOB", "<3518;0;1;secret;>"), TextPredicate("NOTINTABLE", "v"),
                         IntegerPredicate("REQTYPE", 3)});
  Targets targets;
  // Has to exist before the extraction, since the dumps are written during the walk.
  agf::TraceCapture capture;
  ZDWExtractFilterInfo(request, targets.table, 2, 1, nullptr);
  EXPECT_TRUE(capture.contains("Contents of ATTRBLOB column follows"));
  EXPECT_TRUE(capture.contains("Contents of NOTINTABLE column follows"));
  EXPECT_TRUE(capture.contains("Contents of REQTYPE column follows"));
  EXPECT_TRUE(capture.contains("****"));  // the dump lines hold 16 bytes each
  EXPECT_FALSE(capture.contains("secret"));
  // The shorter piece also catches a dump that breaks the word, which the check for the whole word
  // would miss.
  EXPECT_FALSE(capture.contains("secr"));
}

// Masking must apply to what is recorded but not to the argument, which the collector needs in
// full. Snap is 0 here, so the credential could reach the trace only through the entry.
TEST(FilterExtraction, TraceEntryRecordsTheValuesMasked) {
  FilterRequest request({TextPredicate("MGSYS", "<2048;0;1;hidden;>"), IntegerPredicate("REQTYPE", 16)});
  Targets targets;
  zgt::CMAgentFrameworkComponentTraceEntry entry("ZDWTEST");
  ZDWExtractFilterInfo(request, targets.table, 2, 0, &entry);
  EXPECT_STREQ(targets.system.data(), "<2048;0;1;hidden;>");  // the argument itself is not masked
  // Started after the extraction, so it holds just what the entry prints from its stored
  // arguments.
  agf::TraceCapture capture;
  entry.print();
  EXPECT_TRUE(capture.contains("Configuration agent framework processing request for table ZDWTEST"));
  EXPECT_TRUE(capture.contains("MGSYS"));
  EXPECT_TRUE(capture.contains("****"));  // the dump lines hold 16 bytes each
  EXPECT_FALSE(capture.contains("hidden"));
}

// The loop saves 51 entries, T0 to T50, one more than are kept. The oldest, T0, must be gone, and
// the other 50 must all still be printed.
TEST(FrameworkComponentTrace, KeepsTheLast50Requests) {
  // With the variable unset the trace is on, as the assertion below confirms; a value left in the
  // environment could turn it off.
  unsetenv("ZDW_AGENT_COMPONENT_TRACE");
  zgt::testing::ScriptedApplication application([] { return 0; });
  ASSERT_EQ(application.isComponentTraceActive(), 1);
  for (int i = 0; i <= 50; ++i) {
    // The closing X keeps one name from being found inside another: T1 would also match T10, but
    // T1X does not.
    const std::string table = "T" + std::to_string(i) + "X";
    EXPECT_EQ(application.saveComponentTraceEntry(new zgt::CMAgentFrameworkComponentTraceEntry(table.c_str())), 1);
  }
  agf::TraceCapture capture;
  // Reporting an exception is what writes the saved entries to the trace, so no real failure is
  // needed to see them.
  application.displayException("ZTESTUNT", "FrameworkComponentTrace");
  EXPECT_TRUE(capture.contains("Configuration Agent Framework Internal Trace Table Contents"));
  EXPECT_FALSE(capture.contains("for table T0X"));
  for (int i = 1; i <= 50; ++i) EXPECT_TRUE(capture.contains("for table T" + std::to_string(i) + "X")) << i;
}

TEST(FrameworkComponentTrace, OffMeansNoEntries) {
  setenv("ZDW_AGENT_COMPONENT_TRACE", "NO", 1);
  zgt::testing::ScriptedApplication application([] { return 0; });
  // Removed at once so that later tests start from the default. The application still reports the
  // trace as off, so it took the setting while it was being constructed.
  unsetenv("ZDW_AGENT_COMPONENT_TRACE");
  EXPECT_EQ(application.isComponentTraceActive(), 0);
  zgt::CMAgentFrameworkComponentTraceEntry entry("ZDWTEST");
  // The result 0 says the entry was not taken, so a local object can be passed here, unlike the
  // allocated ones in the test above.
  EXPECT_EQ(application.saveComponentTraceEntry(&entry), 0);
}

}  // namespace
