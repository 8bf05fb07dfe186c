/*
 * Checks the trace through its public functions: the text of an entry, the ring's limit and order,
 * an entry's arguments, and saving without a ring. Tests that need a ring install one through a
 * guard object that removes it again, so the last test can expect a null pointer. Printed output
 * is read back from a TraceCapture.
 */
#include "zgt/agent/vx_series_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agf/ras1.h"

namespace zgt {
namespace {

// Installs a ring for one test and removes it again.
class InstalledRing {
 public:
  // The member ring_ is complete before this body publishes its address, and the destructor body
  // withdraws the address before ring_ is destroyed.
  explicit InstalledRing(int32_t maximum) : ring_(maximum) { SetCurrentVXSeriesTrace(&ring_); }
  ~InstalledRing() { SetCurrentVXSeriesTrace(nullptr); }
  ZGTVXSeriesTrace& ring() { return ring_; }

 private:
  ZGTVXSeriesTrace ring_;
};

TEST(ZGTVXSeriesTraceEntry, DescribesIssuedAndFailedCalls) {
  // One nonzero code is enough for the error form, as the last two rows show. The bracketed value
  // is hexadecimal: 2033 = 7*256 + 15*16 + 1 = 7f1.
  struct Case {
    const char* call;
    int32_t cc;
    int32_t rc;
    const char* expected;
  } cases[] = {
      {"VXCONN", 0, 0, "VXSeries VXCONN issued - RC = 0(0), Reason = 0(0)"},
      {"VXGET", 2, 2033, "VXSeries VXGET error - RC = 2(2), Reason = 2033(7f1)"},
      {"VXOPEN", 0, 2035, "VXSeries VXOPEN error - RC = 0(0), Reason = 2035(7f3)"},
      {"VXCMIT", 102, 0, "VXSeries VXCMIT error - RC = 102(66), Reason = 0(0)"},
  };
  for (const Case& c : cases) {
    ZGTVXSeriesTraceEntry entry(c.call, c.cc, c.rc);
    EXPECT_EQ(std::string(entry.getTraceEntryType().data()), c.expected) << c.call << " " << c.cc << " " << c.rc;
  }
}

TEST(ZGTVXSeriesTrace, KeepsTheNewestFiftyOfFiftyOneUnderItsTitle) {
  InstalledRing installed(50);
  // One entry more than the ring holds, so CALL1 must drop out. The ring owns what it took, hence
  // no delete here.
  for (int i = 1; i <= 51; ++i) {
    auto* entry = new ZGTVXSeriesTraceEntry(("CALL" + std::to_string(i)).c_str(), 0, 0);
    ASSERT_EQ(saveVXSeriesTraceEntry(entry), 1);
  }
  EXPECT_EQ(installed.ring().entries(), 50u);
  agf::TraceCapture capture;
  installed.ring().print();
  std::vector<int> printed;
  for (const auto& record : capture.records()) {
    size_t at = record.text.find("VXSeries CALL");
    // "VXSeries CALL" has 13 characters, so stoi starts at the number; the title line does not
    // contain that text and is passed over.
    if (at != std::string::npos) printed.push_back(std::stoi(record.text.substr(at + 13)));
  }
  std::vector<int> expected;
  for (int i = 2; i <= 51; ++i) expected.push_back(i);
  EXPECT_EQ(printed, expected);
  EXPECT_TRUE(capture.contains("VXSeries API Internal Trace Contents"));
}

TEST(ZGTVXSeriesTrace, PrintsEachEntryWithItsThreadAndNamedArguments) {
  InstalledRing installed(50);
  auto* entry = new ZGTVXSeriesTraceEntry("VXCONN", 0, 0);
  entry->newArgument("Queue Manager Name", "QM1", 3);
  ASSERT_EQ(saveVXSeriesTraceEntry(entry), 1);
  agf::TraceCapture capture;
  installed.ring().print();
  EXPECT_TRUE(capture.contains(" VXSeries VXCONN issued - RC = 0(0), Reason = 0(0) Thread ")) << capture.text();
  EXPECT_TRUE(capture.contains("Queue Manager Name")) << capture.text();
}

TEST(ZGTVXSeriesTrace, WithoutARingNothingIsSaved) {
  ASSERT_EQ(CurrentVXSeriesTrace(), nullptr);
  EXPECT_FALSE(isVXSeriesTraceActive());
  auto* entry = new ZGTVXSeriesTraceEntry("VXPUT", 0, 0);
  EXPECT_EQ(saveVXSeriesTraceEntry(entry), 0);
  delete entry;  // the caller keeps what was not taken (ASan reports a leak otherwise)
}

}  // namespace
}  // namespace zgt
