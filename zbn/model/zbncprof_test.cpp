// The reports of one profile, built once per profile: the plug-in node's go
// to the broker log hook, the dump tool's to the trace only.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "zbn/model/testing/model_root.h"
#include "zbn/model/zbncmutx.h"
#include "zbn/model/zbncrec.h"
#include "zbn/model/zbncrept.h"

namespace zbn {
namespace {

// The report functions take the address of a trace point, so the tests share this one.
static RAS1_EPB point = RAS1_POINT("zbncglbl", "ZBN_Test");

struct LogEntry {
  std::string kind;  // "trace" or "message N"
  std::string text;
};

// Registers itself as the plug-in log for its lifetime, so it must exist before the calls under
// test. The destructor sets the log to null rather than to an earlier one, so two captures must
// not be nested.
class CapturedLog : public ZBN_PluginLog {
 public:
  CapturedLog() { ZBN_SetPluginLog(this); }
  ~CapturedLog() override { ZBN_SetPluginLog(nullptr); }
  void traceLine(const char*, int, const char*, const char* text) override { entries.push_back({"trace", text}); }
  void message(const char*, int, const char*, int number, const char* text, const char*, const char*,
               const char*) override {
    // The number becomes part of the kind, so number 2 is stored as "message 2".
    entries.push_back({"message " + std::to_string(number), text});
  }
  std::vector<LogEntry> entries;
};

#ifdef ZBN_PROFILE_PLUGIN
TEST(PluginProfile, FailuresGoToTheBrokerLogAsMessages1And2) {
  CapturedLog log;
  ZBN_ReportAllocationFailure(&point, __LINE__, "ZBN_Shared_Area::read");
  // Set right before the report, since the expected text carries the errno value: ENOENT is 2,
  // hence "Error 2."
  errno = ENOENT;
  ZBN_ReportCallFailure(&point, __LINE__, "OpenMutex", "ZBN_Name_Mutex::ZBN_Name_Mutex");
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].kind, "message 1");
  EXPECT_EQ(log.entries[0].text, "Allocation Error in ZBN_Shared_Area::read");
  EXPECT_EQ(log.entries[1].kind, "message 2");
  // Finding the prefix at position 0 means the text starts with it; what follows the error number
  // is left open.
  EXPECT_EQ(log.entries[1].text.rfind("Function OpenMutex failed in ZBN_Name_Mutex::ZBN_Name_Mutex. Error 2. ", 0), 0u)
      << log.entries[1].text;
}

TEST(PluginProfile, TraceLinesOnlyWhileTheNodeTraceIsOn) {
  testing::ModelRoot::get();
  CapturedLog log;
  // Each mutex below lives in its own block, so both its construction and its destruction happen
  // under the trace setting being tested.
  ZBN_SetNodeTrace(0);
  { ZBN_Name_Mutex quiet("plugin-quiet"); }
  EXPECT_TRUE(log.entries.empty());
  ZBN_SetNodeTrace(1);
  { ZBN_Name_Mutex loud("plugin-loud"); }
  // Switched off before the assertions, because a failing ASSERT leaves the test at once and would
  // leave the trace on for later tests.
  ZBN_SetNodeTrace(0);
  ASSERT_FALSE(log.entries.empty());
  EXPECT_EQ(log.entries[0].kind, "trace");
  EXPECT_EQ(log.entries[0].text.rfind("Initializing mutex ", 0), 0u);
}

TEST(PluginProfile, RecordIdsOfOneMillisecondDiffer) {
  ZBN_Record a(ZBN_RT_STATISTICS, 1);
  ZBN_Record b(ZBN_RT_STATISTICS, 1);
  EXPECT_NE(a.getRecordId()->discriminator, b.getRecordId()->discriminator);
  // Read in the parent beforehand, so the child can compare its own first discriminator with it;
  // the lambda returns 1 if they are equal, and the parent expects 0.
  uint32_t parentFirst = a.getRecordId()->discriminator;
  int status = testing::runInChild([&] {
    ZBN_Record c(ZBN_RT_STATISTICS, 1);
    return c.getRecordId()->discriminator == parentFirst ? 1 : 0;
  });
  EXPECT_EQ(status, 0) << "a child seeds its own generator";
}
#endif

#ifdef ZBN_PROFILE_DEBUG
// The same two failures as in the plug-in test, but the log must stay empty and the trace texts
// leave out the name of the calling method.
TEST(DebugProfile, FailuresGoToTheTraceOnly) {
  CapturedLog log;
  RAS1_Configure("*:0x80");
  agf::TraceCapture trace;
  ZBN_ReportAllocationFailure(&point, __LINE__, "ZBN_Shared_Area::read");
  errno = ENOENT;
  ZBN_ReportCallFailure(&point, __LINE__, "OpenMutex", "ZBN_Name_Mutex::ZBN_Name_Mutex");
  EXPECT_TRUE(log.entries.empty());
  // Stops the test on a wrong count, before the records are indexed.
  ASSERT_EQ(trace.records().size(), 2u);
  EXPECT_EQ(trace.records()[0].text, "Allocation Error");
  EXPECT_EQ(trace.records()[1].text.rfind("Function OpenMutex failed. Error 2. ", 0), 0u);
  ZBN_Record a(ZBN_RT_STATISTICS, 1);
  // In this profile the discriminator is 0, so it does not tell records apart as it does in the
  // plug-in profile.
  EXPECT_EQ(a.getRecordId()->discriminator, 0u);
}
#endif

}  // namespace
}  // namespace zbn
