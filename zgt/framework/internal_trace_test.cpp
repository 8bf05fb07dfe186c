/*
 * Checks the internal trace at two levels. Some tests drive a CMInternalTraceTable directly
 * through addEntry() and look at its stack, its name lookups and its dump. Others go through a
 * TestEnvironment inside runInRegion(), where the calling thread's own table does the recording,
 * and check the printed ring or the effect of the level mask.
 */
#include "agf/ras1.h"
#include "zgt/framework/internal_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "zgt/framework/function_trace.h"
#include "zgt/framework/recoverable_thread.h"
#include "zgt/framework/testing/test_environment.h"

namespace zgt {
namespace {

// Makes the va_list that newTraceEntry() wants. The argument after type must be an int, as the
// entry reads it as one.
void addEntry(CMInternalTraceTable& table, const char* unit, const char* function, _ZDWInternalTraceType type, ...) {
  va_list arguments;
  va_start(arguments, type);
  table.newTraceEntry(unit, function, type, arguments);
  va_end(arguments);
}

// Records through the environment, as every traced function does.
void record(CMConfigEnvironment& environment, const char* function, _ZDWInternalTraceType type, int parameter = 0) {
  environment.saveTraceEntry("UNIT", function, type, parameter);
}

TEST(InternalTrace, RingOfThreeKeepsLastThreeOldestFirst) {
  testing::TestEnvironment environment(ZDW_TRACE_PUBLIC, 3);
  agf::TraceCapture trace;
  testing::runInRegion([&] {
    CMRecoverableThread* thread = environment.findThread();
    // Drops what was captured so far, so that the text searched below starts with this test's own
    // output.
    trace.clear();
    record(environment, "f1", ZDWTraceEntry);
    record(environment, "f2", ZDWTraceEntry);
    // There is no entry for f3, but the ring records the exit all the same; only the stack depends
    // on matching. The value 0x2A shows up below padded with blanks to eight places.
    record(environment, "f3", ZDWTraceExit, 0x2A);
    record(environment, "f4", ZDWTraceEntry);
    thread->printInternalTrace();
  });
  std::string text = trace.text();
  // The entries are searched from this heading on, so equal lines before it cannot satisfy the
  // check.
  size_t at = text.find("   Internal Trace for thread id ");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("follows\n"
                      "Trace Entry: File: UNIT  Function: f2   Type: Entry  Parm: 0X       0 \n"
                      "Trace Entry: File: UNIT  Function: f3   Type: Exit  Parm: 0X      2A \n"
                      "Trace Entry: File: UNIT  Function: f4   Type: Entry  Parm: 0X       0 \n",
                      at),
            std::string::npos)
      << text;
}

TEST(InternalTrace, ExitPopsToMatchingEntry) {
  // depthLeft is what stays on the stack after the steps. In the last case a, b, a is followed by
  // an exit of a: only the upper a goes and 2 are left.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, _ZDWInternalTraceType>> steps;
    int depthLeft;
  } cases[] = {
      {"entry and exit", {{"a", ZDWTraceEntry}, {"b", ZDWTraceEntry}, {"b", ZDWTraceExit}}, 1},
      {"exit of an outer entry", {{"a", ZDWTraceEntry}, {"b", ZDWTraceEntry}, {"c", ZDWTraceEntry}, {"a", ZDWTraceExit}}, 0},
      {"exit never pushed", {{"a", ZDWTraceEntry}, {"b", ZDWTraceEntry}, {"z", ZDWTraceExit}}, 0},
      {"nearest equal entry", {{"a", ZDWTraceEntry}, {"b", ZDWTraceEntry}, {"a", ZDWTraceEntry}, {"a", ZDWTraceExit}}, 2},
  };
  for (const Case& c : cases) {
    CMInternalTraceTable table(10);
    for (const auto& [function, type] : c.steps) addEntry(table, "UNIT", function, type, 0);
    EXPECT_EQ(table.stackDepth(), c.depthLeft) << c.name;
  }
}

TEST(InternalTrace, NamesAreCutAndEqualWhenTheyDifferOnlyBeyond) {
  CMInternalTraceTable table(5);
  // 130 letters plus a digit: the digit that tells the two names apart lies beyond the 119
  // characters kept, so the exit below still matches the entry.
  std::string longFunction(130, 'f');
  addEntry(table, "UNITNAMEOFTWENTYFIVEXXXXX", (longFunction + "1").c_str(), ZDWTraceEntry, 0);
  RWCString unit;
  RWCString function;
  ASSERT_EQ(table.getSourceFileAndFunctionName(unit, function, 0), 1);
  EXPECT_EQ(unit, "UNITNAMEOFTWENTYFIV");
  EXPECT_EQ(function.length(), 119u);
  addEntry(table, "UNITNAMEOFTWENTYFIVEYYYYY", (longFunction + "2").c_str(), ZDWTraceExit, 0);
  EXPECT_EQ(table.stackDepth(), 0);
  EXPECT_EQ(table.getSourceFileAndFunctionName(unit, function, 0), 0);
}

TEST(InternalTrace, StackDumpAndDepthLookups) {
  CMInternalTraceTable table(5);
  addEntry(table, "U1", "outer", ZDWTraceEntry, 0);
  addEntry(table, "U2", "inner", ZDWTraceEntry, 0);
  RWCString unit;
  RWCString function;
  // Depth counts outward from the innermost function, so 1 is "outer", and 2 is already past the
  // end of a stack of two.
  ASSERT_EQ(table.getSourceFileAndFunctionName(unit, function, 1), 1);
  EXPECT_EQ(function, "outer");
  EXPECT_EQ(table.getSourceFileAndFunctionName(unit, function, 2), 0);
  agf::TraceCapture trace;
  table.printStackDump();
  // The dump runs from the innermost out, and the number is the depth each entry had when pushed,
  // not its distance from the top.
  EXPECT_EQ(trace.text(), "  1 U2 inner\n  0 U1 outer\n");
}

TEST(InternalTrace, MaskDecidesWhichLevelsRecord) {
  // The public level is on in every case; the innermost recorded function tells the rest.
  struct Case { int mask; bool privateRecorded, minorRecorded; } cases[] = {
      {0x0600, false, false}, {0x1E00, true, true}, {0x0E00, true, false}};
  for (const Case& c : cases) {
    testing::TestEnvironment environment(c.mask, 20);
    // The trace belongs to a thread, so a new thread for each case keeps entries of an earlier
    // mask out of the result.
    std::thread worker([&] {
      testing::runInRegion([&] {
        RWCString function;
        auto innermost = [&] {
          RWCString unit;
          // Stays in place if the lookup finds nothing, which makes the check below fail with a
          // readable value.
          function = "(none)";
          environment.getSourceFileAndFunctionName(unit, function, 0);
        };
        auto minor = [&] {
          ZGT_TRACE_FUNCTION("T", "minor", ZDW_TRACE_MINOR);
          // Asked while all three functions are still open. With 0x0E00 the bit 0x1000 is off, so
          // "minor" is not on the stack and "private" is the innermost.
          innermost();
        };
        auto privateLevel = [&] {
          ZGT_TRACE_FUNCTION("T", "private", ZDW_TRACE_PRIVATE);
          minor();
        };
        ZGT_TRACE_FUNCTION("T", "public", ZDW_TRACE_PUBLIC);
        privateLevel();
        EXPECT_EQ(function, c.minorRecorded ? "minor" : c.privateRecorded ? "private" : "public") << c.mask;
      });
    });
    worker.join();
  }
  testing::TestEnvironment off(0);
  EXPECT_FALSE(off.isInternalTraceEnabled());
}

}  // namespace
}  // namespace zgt
