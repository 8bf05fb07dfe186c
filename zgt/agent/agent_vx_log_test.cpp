/*
 * Pins the text that the agent's log writes and the names that getVXError gives to completion and
 * reason codes. The log tests go through logged(), which installs a fresh log as the global
 * Logger, runs one write under a trace capture and hands back what follows the stamp. The reason
 * tests need no log: they call getVXError with a buffer of their own, first for chosen pairs, then
 * over a range to see that no name serves two reasons.
 */
#include "zgt/agent/agent_vx_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <regex>
#include <set>
#include <string>

#include "agf/ras1.h"

namespace zgt {
namespace {

// The one line a write produced, without its date and time.
std::string logged(const std::function<void(const CMAgentVXLog&)>& write) {
  CMAgentVXLog log;
  Logger = &log;
  agf::TraceCapture trace;
  write(*Logger);
  // The global is cleared before log leaves scope, so it does not keep pointing at a dead stack
  // object.
  Logger = nullptr;
  auto records = trace.records();
  // A count other than one comes back as text, so a case can also expect that nothing was written.
  if (records.size() != 1) return "(" + std::to_string(records.size()) + " lines)";
  std::smatch match;
  const std::string& text = records[0].text;
  // The whole text must match, and the dot stops at line breaks, so a message with a line break
  // would come back marked as unstamped.
  if (!std::regex_match(text, match, std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d  (.*))"))) return "(no stamp) " + text;
  return match[1];
}

TEST(CMAgentVXLog, MessagesAndErrorsWriteTheSameLine) {
  std::string message = logged([](const CMAgentVXLog& l) { l.LogMessage(20, "QM1"); });
  EXPECT_EQ(message, "ZGTRCA020I Disconnecting from Queue Manager QM1");
  EXPECT_EQ(logged([](const CMAgentVXLog& l) { l.LogError(20, "QM1"); }), message);
}

// Slots 28 and 29 write a stamped line with no text, whereas 0 and 33 write no record and come
// back as "(0 lines)".
TEST(CMAgentVXLog, TextsFromTheirSlots) {
  struct Case {
    const char* name;
    std::function<void(const CMAgentVXLog&)> write;
    // Slot 22 prints its codes in hexadecimal, so 2033 becomes 0X7F1, while slot 3 prints 2059 in
    // decimal. The cut case keeps 255 characters after the stamp: the prefix takes 25, so 230 of
    // the 400 x remain.
    std::string expected;
  } cases[] = {
      {"2 with its four values",
       [](const CMAgentVXLog& l) { l.LogMessage(2, uint32_t{0xABC}, uint32_t{0xDEF0}, "Jan  1 2026", "10:00:00"); },
       "ZGTRCA002I Pellam VXSeries Configuration Agent Starting up.  Entry = ABC Object = DEF0 Build date/time = "
       "Jan  1 2026 10:00:00"},
      {"3", [](const CMAgentVXLog& l) { l.LogError(3, 2059, "QM"); },
       "ZGTRCA003E Connection Failed,  Error=2059, Queue Manager=QM"},
      {"22", [](const CMAgentVXLog& l) { l.LogError(22, "Q", "GET", 2, 2033); },
       "ZGTRCA022E Error accessing queue Q  Operation= GET CC = 0X2  RC = 0X7F1"},
      {"32", [](const CMAgentVXLog& l) { l.LogError(32); },
       "ZGTRCA032E There is no configuration file named \"tdm_vx.cfg\" at config directory or that file is empty"},
      {"28 unused", [](const CMAgentVXLog& l) { l.LogError(28); }, ""},
      {"29 unused", [](const CMAgentVXLog& l) { l.LogError(29); }, ""},
      {"0 outside", [](const CMAgentVXLog& l) { l.LogError(0); }, "(0 lines)"},
      {"33 outside", [](const CMAgentVXLog& l) { l.LogError(33); }, "(0 lines)"},
      {"cut at 255", [](const CMAgentVXLog& l) { l.LogMessage(8, std::string(400, 'x').c_str()); },
       "ZGTRCA008W Line ignored: " + std::string(255 - 25, 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(logged(c.write), c.expected) << c.name;
}

TEST(CMAgentVXLog, ReasonNames) {
  struct Case {
    int cc;
    int rc;
    const char* expected;
  } cases[] = {
      {2, 2035, "VX Code=VXCC_FAILED(2), Reason=VXRC_NOT_AUTHORIZED(2035)"},
      {5, 2015, "VX Code=Unknown(5), Reason=Unknown(2015)"},
      {0, -1, "VX Code=VXCC_OK(0), Reason=Unknown(-1)"},
      {-1, 0, "VX Code=VXCC_UNKNOWN(-1), Reason=VXRC_NONE(0)"},
      {1, 2009, "VX Code=VXCC_WARNING(1), Reason=VXRC_CONNECTION_BROKEN(2009)"},
      {2, 2340, "VX Code=VXCC_FAILED(2), Reason=Unknown(2340)"},
      {2, 2001, "VX Code=VXCC_FAILED(2), Reason=VXRC_ALIAS_BASE_Q_TYPE_ERROR(2001)"},
      {2, 2012, "VX Code=VXCC_FAILED(2), Reason=VXRC_ENVIRONMENT_ERROR(2012)"},
      {1, 2161, "VX Code=VXCC_WARNING(1), Reason=VXRC_Q_MGR_QUIESCING(2161)"},
      {2, 2163, "VX Code=VXCC_FAILED(2), Reason=VXRC_DUPLICATE_RECOV_COORD(2163)"},
      {2, 2173, "VX Code=VXCC_FAILED(2), Reason=VXRC_PMO_ERROR(2173)"},
      {2, 2182, "VX Code=VXCC_FAILED(2), Reason=VXRC_API_EXIT_NOT_FOUND(2182)"},
      {2, 2273, "VX Code=VXCC_FAILED(2), Reason=VXRC_CONNECTION_ERROR(2273)"},
      {2, 2297, "VX Code=VXCC_FAILED(2), Reason=VXRC_UOW_CANCELED(2297)"},
      {2, 2298, "VX Code=VXCC_FAILED(2), Reason=Unknown(2298)"},
      {2, 2299, "VX Code=VXCC_FAILED(2), Reason=VXRC_SELECTOR_TYPE_ERROR(2299)"},
      {2, 2339, "VX Code=VXCC_FAILED(2), Reason=VXRC_RFH_PARM_MISSING(2339)"},
  };
  for (const Case& c : cases) {
    char buffer[128];
    EXPECT_EQ(std::string(getVXError(c.cc, c.rc, buffer)), c.expected);
  }
}

TEST(CMAgentVXLog, EveryReasonOfTheTableHasItsOwnName) {
  std::set<std::string> names;
  int named = 0;
  for (int reason = -10; reason <= 4000; ++reason) {
    char buffer[128];
    const std::string text = getVXError(0, reason, buffer);
    // Seven is the length of "Reason=". The bracket is searched from there on, because the
    // completion code before it has brackets too.
    const size_t start = text.find("Reason=") + 7;
    const std::string name = text.substr(start, text.find('(', start) - start);
    if (name == "Unknown") continue;
    ++named;
    EXPECT_EQ(name.compare(0, 5, "VXRC_"), 0) << reason;
    EXPECT_TRUE(names.insert(name).second) << name << " twice";
  }
  EXPECT_EQ(named, 288) << "VXRC_NONE and 287 reasons";
}

}  // namespace
}  // namespace zgt
