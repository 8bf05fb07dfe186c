/*
 * Checks the catalogue texts and the route of a logged line by capturing stdout, stderr or the
 * trace. Each test builds its own Log, so the process-wide Logger pointer is not needed.
 */
#include "zvx/runtime/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "zvx/runtime/testing/test_support.h"
#include "zvx/runtime/trace.h"

namespace zvx {
namespace {

// Texts are pinned letter by letter, spelling included, since operators' tools may match on them.
// Empty rows are listed too: removing one would shift the number of each message after it.
TEST(Log, CatalogueTextsIncludingTheOddRows) {
  Log log;
  const struct {
    int number;
    const char* text;
  } rows[] = {
      {1, "ZVXMI101E VX API Error. Operation=%s CC=%#X RS=%#X"},
      {23, ""},
      {43, "ZVXMI143E Command file ended with a \"-\", continuation is expected."},
      {83, "ZVXMI183E Excessive IPC Dequeue failures.  Event communication terminated"},
      {90, "ZVXMI190I Ferrowind VX command completed for QMgr=%s"},
      {116, "ZVXMI216E Queue %s dose not exist, STATUS(DELETE) is invalid. SET QACCESS ignored"},
      {118, "ZVXMI218E Request for displaying lsstatus failed. RC=%i, CompCode=%i, Reason=%i"},
      {119, ""},
      {120, "ZVXMI220W %s of queue %s ended by the agent's stop: %s"},
      {122, ""},
      {128, "ZVXMI228E No queue manager name in parameters and no default queue manager defined on system; "
            "zvxagent cannot continue."},
      {132, "ZVXMI218E Request for displaying listener failed. RC=%i, CompCode=%i, Reason=%i"},
      {133, ""},
  };
  for (const auto& row : rows) EXPECT_STREQ(log.Text(row.number), row.text) << "row " << row.number;
  // Message_Len takes a 0-based index while Text takes a number, so index 0 pairs with message 1.
  EXPECT_EQ(log.Message_Len(0), static_cast<int>(std::strlen(log.Text(1))));
}

TEST(Log, EveryFilledRowHasItsIdentifier) {
  Log log;
  for (int n = 1; n <= kCatalogueRows; ++n) {
    const std::string text = log.Text(n);
    if (text.empty()) continue;
    // Row 132 carries the same identifier as row 118, ZVXMI218E. The other filled rows use 100
    // plus their number, so row 28 is ZVXMI128.
    const int digits = n == 132 ? 218 : 100 + n;
    const std::regex id("ZVXMI" + std::to_string(digits) + "[IWE] .*");
    EXPECT_TRUE(std::regex_match(text, id)) << "row " << n << ": " << text;
  }
}

TEST(Log, MessageGoesToStdoutAsOneStampedLine) {
  Log log;
  ::testing::internal::CaptureStdout();
  log.LogMessage(28);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d ZVXMI128I VX monitoring terminating\.\.\.\n)")))
      << out;
}

TEST(Log, ErrorGoesToStderrWithInsertsAndSurplusArgumentsIgnored) {
  Log log;
  ::testing::internal::CaptureStderr();
  log.LogError(22, 1208);
  // Text 69 has no conversions, so both arguments are evaluated and then ignored by the formatter.
  log.LogError(69, "CMThread::start", 11);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::MatchesRegex(".* ZVXMI122E Message received with unsupported CCSID=1208, ignored\n"
                                           ".* ZVXMI169E Environment error - Unable to create thread\n"));
}

TEST(Log, FlowTraceTakesTheLineInsteadOfTheStream) {
  Log log;
  // The capture switches the flow level on for as long as it lives, so it must be created before
  // the message is logged.
  testing::TraceCapture trace(kTraceFlow, "zvxlog");
  ::testing::internal::CaptureStdout();
  log.LogMessage(28);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(trace.lines().size(), 1u);
  EXPECT_THAT(trace.lines()[0], ::testing::MatchesRegex(".* ZVXMI128I VX monitoring terminating\\.\\.\\."));
}

TEST(Log, LongTextIsCutNotOverrun) {
  Log log;
  const std::string longName(5000, 'Q');
  ::testing::internal::CaptureStderr();
  log.LogError(13, longName.c_str());
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The stamp "MM/DD/YY HH:MM:SS " takes 18 characters and the cut text 1023. The newline is added
  // after the cut and so survives it, giving 1042.
  EXPECT_EQ(err.size(), 18u + 1023u + 1u);
}

}  // namespace
}  // namespace zvx
