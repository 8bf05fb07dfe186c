/*
 * Drives single and nested regions through real raises and checks the codes, trace text, quiesce
 * requests and thread objects they leave. TestEnvironment supplies the environment that regions
 * and raises look up, so a test builds it before entering a region, and TraceCapture collects what
 * is written while it lives. The expected codes carry the message number in their low 16 bits:
 * 0x42180D holds 6157 and 0x421A38 holds 6712.
 */
#include "agf/ras1.h"
#include "zgt/framework/protected_region.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "rw/cstring.h"
#include "zgt/framework/environment.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/recoverable_thread.h"
#include "zgt/framework/testing/test_environment.h"

namespace zgt {
namespace {

using testing::RegionOutcome;
using testing::TestEnvironment;
using testing::runInRegion;

// The search resumes one character after each hit, so overlapping hits count as well: "aa" is
// found twice in "aaa".
int countOf(const std::string& text, const std::string& fragment) {
  int n = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) ++n;
  return n;
}

void raise(unsigned number, int recoverable) { CMRaise(CMException(number, recoverable, 0)); }

// With no TestEnvironment there is no element to take the exception, so CMRaise returns to the
// body, which then ends normally.
TEST(ProtectedRegion, RaiseWithoutEnvironmentDoesNothing) {
  bool carriedOn = false;
  RegionOutcome outcome = runInRegion([&] {
    raise(6157, 1);
    carriedOn = true;
  });
  EXPECT_TRUE(outcome.ended);
  EXPECT_TRUE(carriedOn);
}

// The same raise goes through both kinds of inner region. Only the propagating one cuts the outer
// body off before outerBodyResumed is set. The exception takes its displayed state along, so the
// outer handler adds no second ZDWCM037E line.
TEST(ProtectedRegion, NestedRegionsShowExceptionOnce) {
  struct Case {
    CMRegionKind inner;
    bool outerSees;
  } cases[] = {{CMRegionAbsorbing, false}, {CMRegionPropagating, true}};
  for (const Case& c : cases) {
    TestEnvironment environment;
    agf::TraceCapture trace;
    RegionOutcome inner;
    bool outerBodyResumed = false;
    RegionOutcome outer = runInRegion([&] {
      // A propagating region does not return to its caller: the outcome is
      // taken in its recovery.
      CMProtectedRegion("ZGTTEST", "InnerRegion", c.inner, [] { raise(6157, 1); }, [&](const CMException& caught) {
        inner.ended = false;
        inner.code = caught;
        inner.displayed = caught.displayOK();
      });
      outerBodyResumed = true;
    }, CMRegionAbsorbing, "OuterRegion");
    SCOPED_TRACE(c.inner == CMRegionAbsorbing ? "absorbing" : "propagating");
    EXPECT_FALSE(inner.ended);
    EXPECT_EQ(inner.code, 0x42180Du);
    EXPECT_EQ(inner.displayed, 1);
    EXPECT_EQ(outer.ended, !c.outerSees);
    EXPECT_EQ(outerBodyResumed, !c.outerSees);
    if (c.outerSees) {
      EXPECT_EQ(outer.code, 0x42180Du);
      EXPECT_EQ(outer.displayed, 1);
    }
    EXPECT_EQ(countOf(trace.text(), "ZDWCM037E"), 1) << trace.text();
    EXPECT_TRUE(trace.contains("ZDWCM037E Deadlock condition averted Exception caught in Unit ZGTTEST  Function InnerRegion"));
    EXPECT_TRUE(environment.quiesceCodes().empty());
  }
}

// The foreign exception arrives as a nonzero raise code, which is kept as the fault of a 6006
// exception (0x1776) built with recoverable 0. That zero is what leads to the one quiesce request.
TEST(ProtectedRegion, ForeignExceptionIsProgramCheckWithQuiesce) {
  TestEnvironment environment;
  agf::TraceCapture trace;
  RegionOutcome outcome = runInRegion([] { throw std::runtime_error("not ours"); });
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(outcome.code, 0x421776u);
  EXPECT_EQ(outcome.recoverable, 0);
  EXPECT_EQ(outcome.fault, static_cast<unsigned long>(PFM1_PROGRAM_CHECK));
  EXPECT_EQ(countOf(trace.text(), "ZDWCM037E Program exception caught Exception caught in Unit ZGTTEST  Function TestRegion"), 1);
  EXPECT_EQ(environment.quiesceCodes(), std::vector<unsigned>{0x421A38u});
}

// Each handler asks for a quiesce on its own, while the message depends on the state carried by
// the exception, so two regions give two codes and one message.
TEST(ProtectedRegion, NonRecoverableQuiescesAtEveryRegionItPasses) {
  TestEnvironment environment;
  agf::TraceCapture trace;
  runInRegion([] { runInRegion([] { raise(6165, 0); }, CMRegionPropagating); });
  EXPECT_EQ(environment.quiesceCodes(), (std::vector<unsigned>{0x421A38u, 0x421A38u}));
  EXPECT_EQ(countOf(trace.text(), "ZDWCM037E"), 1);
}

TEST(ProtectedRegion, MessageLineAndDiagnosticDump) {
  TestEnvironment environment;
  agf::TraceCapture trace;
  runInRegion([] { raise(6158, 1); });
  std::string text = trace.text();
  EXPECT_NE(text.find("ZDWCM037E Ran out of main storage Exception caught in Unit ZGTTEST  Function TestRegion \r\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("The current amount of memory in use is"), std::string::npos);
  EXPECT_NE(text.find("Dump of all registered threads follows"), std::string::npos);
  // The dump is written before TestRegion's element is popped. diagDump runs in a region of its
  // own, and the stack prints from the innermost element outwards, so its line comes first.
  EXPECT_NE(text.find("   Recovery stack follows\nZDWCCMEN CMConfigEnvironment::diagDump\nZGTTEST TestRegion"), std::string::npos) << text;
}

TEST(ProtectedRegion, FrameworkThreadObjectLivesForOutermostRegion) {
  TestEnvironment environment;
  std::thread framework([&] {
    EXPECT_EQ(environment.findThread(), nullptr);
    CMRecoverableThread* seenOuter = nullptr;
    CMRecoverableThread* seenInner = nullptr;
    runInRegion([&] {
      seenOuter = environment.findThread();
      runInRegion([&] { seenInner = environment.findThread(); });
      EXPECT_EQ(environment.findThread(), seenOuter);
      EXPECT_EQ(seenOuter->depth(), 1u);
      // The inner region's pop lowers the depth to 1 but keeps its element for reuse, so two are
      // still held.
      EXPECT_EQ(seenOuter->elementsHeld(), 2u);
    });
    // The thread object has left the table by now, so the saved pointers are only compared, not
    // followed.
    ASSERT_NE(seenOuter, nullptr);
    EXPECT_EQ(seenInner, seenOuter);
    EXPECT_EQ(environment.findThread(), nullptr);
    EXPECT_EQ(environment.getThreadTable().entries(), 0);
    // Also after a raise.
    runInRegion([] { raise(6157, 1); });
    EXPECT_EQ(environment.findThread(), nullptr);
  });
  framework.join();
}

// Registering by hand keeps the thread object alive between outermost regions. One made on demand
// would go with the first of them, leaving no element to reuse.
TEST(ProtectedRegion, ReusedElementStartsWithEmptyException) {
  TestEnvironment environment;
  CMRecoverableThread thread;  // registered by hand, as a started thread is
  thread.registerThread();
  runInRegion([] { runInRegion([] { runInRegion([] {}); }); });
  EXPECT_EQ(thread.depth(), 0u);
  EXPECT_EQ(thread.elementsHeld(), 3u);
  runInRegion([] { raise(6157, 1); });  // leaves the exception in the first element
  // This region takes the first slot again, where 6157 was left, so its code reads 0 only if the
  // push replaced the exception along with the names.
  runInRegion([&] {
    EXPECT_EQ(static_cast<unsigned>(*environment.getCurrentRecoveryElement()->getCurrentException()), 0u);
  });
  thread.deregisterThread();
}

// Index 5 is out of bounds for a string of two characters. Inside a region that error becomes a
// recoverable 6159 (0x180F) and asks for no program check.
TEST(ProtectedRegion, ClassLibraryErrorBecomes6159InsideRegion) {
  TestEnvironment environment;
  agf::TraceCapture trace;
  RegionOutcome outcome = runInRegion([] {
    RWCString text("ab");
    (void)text[5u];
  });
  EXPECT_FALSE(outcome.ended);
  EXPECT_EQ(outcome.code, 0x42180Fu);
  EXPECT_EQ(outcome.recoverable, 1);
  // Outside every region the library keeps its own behaviour.
  RWCString text("ab");
  EXPECT_THROW((void)text[5u], RWBoundsErr);
}

TEST(ProtectedRegion, DisplayOfShownExceptionWritesNothing) {
  TestEnvironment environment;
  runInRegion([&] {
    CMThreadRecoveryEnvironmentElement* element = environment.getCurrentRecoveryElement();
    CMException shown(6157, 1, 0);
    shown.logExceptionMessage(nullptr);
    element->setException(shown);
    // The capture starts after logExceptionMessage has shown the exception, so that only output
    // from displayException could land in it.
    agf::TraceCapture trace;
    environment.displayException("U", "F");
    EXPECT_TRUE(trace.records().empty()) << trace.text();
  });
}

TEST(ProtectedRegion, TerminateHandlerTracesAndDumps) {
  {
    agf::TraceCapture trace;
    ZDWTerminateHandler();  // no environment: nothing
    EXPECT_TRUE(trace.records().empty());
  }
  TestEnvironment environment(ZDW_TRACE_PUBLIC);
  agf::TraceCapture trace;
  // Run inside a region so that the calling thread has an object, and with it an internal trace,
  // for the handler to print.
  runInRegion([] { ZDWTerminateHandler(); });
  std::string text = trace.text();
  size_t entered = text.find("ZDW Termination Handler entered\n   Internal Trace for thread id ");
  EXPECT_NE(entered, std::string::npos) << text;
  // Searching from the position of the entry line also checks the order: the thread dump must come
  // after it.
  EXPECT_NE(text.find("Dump of all registered threads follows", entered), std::string::npos) << text;
}

}  // namespace
}  // namespace zgt
