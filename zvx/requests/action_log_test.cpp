// The action log's row layout, time stamp and single instance.
#include "zvx/requests/action_log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace zvx {
namespace {

ActionLogSample EmptySample() {
  ActionLogSample sample;
  std::memset(&sample, 0, sizeof sample);
  return sample;
}

TEST(ActionLogRow, ColumnsCopyTheSampleWithinTheirWidths) {
  ActionLogSample sample = EmptySample();
  // Twelve characters for a 10-byte field: SetSampleText already cuts here, leaving userid without
  // a terminator, so the check below builds its string with an explicit length.
  SetSampleText(sample.userid, sizeof sample.userid, "abcdefghijkl");
  SetSampleText(sample.actcmd, sizeof sample.actcmd, "DISPLAY QMGR");
  SetSampleText(sample.qmname, sizeof sample.qmname, "QM1");
  SetSampleText(sample.srcqname, sizeof sample.srcqname, "Q1");
  sample.acttype = kActionDelete;
  sample.vxrsncode = 2035;
  zvx_qmactlog_data_t row;
  // The 0x55 pattern makes any byte that setActionLogData fails to clear or write show up in the
  // checks.
  std::memset(&row, 0x55, sizeof row);
  ActiontLogCollector::setActionLogData(row, sample);
  EXPECT_EQ(std::string(row.userid, sizeof row.userid), "abcdefghij") << "a 12-character user keeps its first 10";
  EXPECT_EQ(std::string(row.actcmd), "DISPLAY QMGR");
  // "DISPLAY QMGR" has 12 characters, so index 12 is the first byte after the text and 1023 the
  // last of the column.
  EXPECT_EQ(row.actcmd[12], '\0');
  EXPECT_EQ(row.actcmd[1023], '\0') << "shorter texts are zero-padded";
  EXPECT_EQ(std::string(row.qmname), "QM1");
  EXPECT_EQ(std::string(row.srcqname), "Q1");
  EXPECT_EQ(row.acttype, kActionDelete);
  EXPECT_EQ(row.vxrsncode, 2035);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&row);
  // The fields up to userid take 128 + 48 + 48 + 16 + 10 = 250 bytes, so 250 and 251 are the two
  // unused bytes before acttype.
  EXPECT_EQ(bytes[250], 0);
  EXPECT_EQ(bytes[251], 0);
}

TEST(ActionLogRow, ACommandOfAtLeast1024CharactersFillsTheColumn) {
  // 1024 fills the column exactly and 1500 must be cut; neither leaves room for a terminator.
  for (size_t length : {1024u, 1500u}) {
    ActionLogSample sample = EmptySample();
    const std::string text(length, 'c');
    SetSampleText(sample.actcmd, sizeof sample.actcmd, text.c_str());
    // The row starts uninitialized, so an empty msgid proves both that the row was cleared and
    // that actcmd did not run over.
    zvx_qmactlog_data_t row;
    ActiontLogCollector::setActionLogData(row, sample);
    EXPECT_EQ(std::string(row.actcmd, sizeof row.actcmd), std::string(1024, 'c')) << length;
    EXPECT_EQ(std::string(row.msgid, sizeof row.msgid), std::string(48, '\0')) << "the next column stays empty";
  }
}

TEST(ActionLogRow, AnEmptySampleGivesARowWithOnlyTheReason) {
  ActionLogSample sample = EmptySample();
  sample.vxrsncode = 2035;
  zvx_qmactlog_data_t row;
  std::memset(&row, 0x55, sizeof row);
  ActiontLogCollector::setActionLogData(row, sample);
  zvx_qmactlog_data_t expected;
  std::memset(&expected, 0, sizeof expected);
  expected.vxrsncode = 2035;
  // Comparing whole rows also covers the gap bytes, which is why both the sample and the expected
  // row are zeroed with memset.
  EXPECT_EQ(std::memcmp(&row, &expected, sizeof row), 0);
}

TEST(ActionLogTimeStamp, YearsSince1900ThenMonthDayAndTimeAnd000) {
  // The clock may tick during the call, so the stamp has to match some second from before to
  // after, not one fixed time.
  const time_t before = time(nullptr);
  char stamp[17];
  ASSERT_EQ(ActiontLogCollector::getTimeStamp(stamp), stamp);
  const time_t after = time(nullptr);
  ASSERT_EQ(std::strlen(stamp), 16u);
  for (char c : std::string(stamp)) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << stamp;
  // Year and five two-digit fields take 3 + 5 * 2 = 13 characters; the zeros start there.
  EXPECT_EQ(std::string(stamp + 13), "000");
  bool matches = false;
  for (time_t t = before; t <= after; ++t) {
    struct tm local {};
    localtime_r(&t, &local);
    char expected[32];
    // tm_year is used without the modulo of the code under test; the two agree while it is below
    // 1000, that is before the year 2900.
    std::snprintf(expected, sizeof expected, "%03d%02d%02d%02d%02d%02d000", local.tm_year, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    matches |= std::string(expected) == stamp;
  }
  EXPECT_TRUE(matches) << stamp;
}

TEST(ActionLogCollector, ThreadsAskingAtOnceShareOneInstance) {
  // An instance left by an earlier test would hide a race in the creation, so the threads must
  // start without one.
  ActiontLogCollector::destroy();
  // The vector has its full size before the threads start, so each writes its own element and no
  // lock is needed.
  std::vector<ActiontLogCollector*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = ActiontLogCollector::getInstance(); });
  }
  // The results are read only after all joins, which make the threads' writes visible here.
  for (std::thread& thread : threads) thread.join();
  for (ActiontLogCollector* instance : seen) {
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance, seen[0]);
  }
  ActiontLogCollector::destroy();
  EXPECT_NE(ActiontLogCollector::getInstance(), nullptr) << "a new one after destroy";
  ActiontLogCollector::destroy();
}

// There is no expectation: the test passes when emitSample returns normally without a manager.
TEST(ActionLogCollector, ARowWithoutTheTablesManagerGoesNowhere) {
  ActionLogSample sample = EmptySample();
  sample.vxrsncode = 1;
  ActiontLogCollector::getInstance()->emitSample(sample);
  ActiontLogCollector::destroy();
}

}  // namespace
}  // namespace zvx
