/*
 * These tests build RNODESTS requests through SampledRequest, sample them and read the returned
 * bytes as rows. Expected host, system and location texts come from the same calls the collector
 * makes, so they follow the machine the tests run on. Environment variables, VXAGF_Initialized and
 * zvx::Logger are shared by the whole process, so the tests set them up or put them back. The
 * connection messages depend on which request is the process's first and are therefore checked in
 * a process of their own.
 */
#include "zvx_rnodests_agent.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "agf/agf.h"
#include "agf/bss1.h"
#include "testing/collector_requests.h"
#include "zvx/runtime/log.h"
#include "zvx/streams/pure_events.h"

namespace {

using zvx::testing::SampledRequest;

// Takes the full width, zero bytes included, so that comparisons cover the padding as well as the
// text.
std::string Field(const char* column, size_t width) { return std::string(column, width); }

// A text as this row holds it: the text, then zero bytes.
std::string Zeroed(const std::string& text, size_t width) {
  // Cuts a long text as the collector does; "V" at width 4 becomes "V" and three zero bytes.
  std::string field = text.substr(0, width);
  field.resize(width, '\0');
  return field;
}

// The row is a view into the string's bytes and may be used only as long as that string lives.
const zvx_rnodests_data_t& RowOf(const std::string& bytes) {
  return *reinterpret_cast<const zvx_rnodests_data_t*>(bytes.data());
}

class Rnodests : public ::testing::Test {
 protected:
  // Runs once, ahead of the tests, which ask for their table by name.
  static void SetUpTestSuite() { zvx::testing::RegisterTables(); }
  void SetUp() override {
    // A setting inherited from the caller's environment would change the interval, the expiry text
    // and the server name.
    unsetenv("QNAGF_HEARTBEAT");
    unsetenv("QNAGF_CELL_NAME");
  }
  void TearDown() override { unsetenv("QNAGF_HEARTBEAT"); }
};

TEST_F(Rnodests, TheHeartbeatRowDescribesTheNode) {
  SampledRequest heartbeat("RNODESTS", 0);
  // Checked before the first sample, because construction alone has to set it.
  EXPECT_EQ(VXAGF_Initialized.load(), 1);
  const auto rows = heartbeat.Sample();
  ASSERT_EQ(rows.size(), 1u);
  const zvx_rnodests_data_t& row = RowOf(rows[0]);

  char host[33] = {};
  DetermineLocalHost(host, sizeof host);
  char system[33] = {};
  BSS1_Info(BSS1_INFO_SYSTEM_NAME, system, sizeof system);
  // Built with blanks because hostloc is the blank-padded column; the other short texts are
  // compared with zero padding.
  std::string location = std::string(AGF_GetNodeLocation("")).substr(0, 20);
  location.resize(20, ' ');

  EXPECT_EQ(row.sampleno, 1u);
  EXPECT_EQ(Field(row.node, 32), Zeroed(host, 32));
  EXPECT_EQ(Field(row.nodetype, 4), Zeroed("V", 4));
  EXPECT_EQ(Field(row.online, 4), Zeroed("  ", 4));
  EXPECT_EQ(Field(row.o4online, 4), Zeroed("Y", 4));
  EXPECT_EQ(Field(row.product, 4), Zeroed("VX", 4));
  EXPECT_EQ(Field(row.version, 12), Zeroed("06.01.01", 12));
  EXPECT_EQ(Field(row.expirytime, 16), "9               ");
  EXPECT_EQ(Field(row.affinities, 48), Zeroed(RemoteManagerProductAffinity(), 48));
  EXPECT_EQ(Field(row.hostinfo, 20), Zeroed(AGF_GetNodeInfo(""), 20));
  EXPECT_EQ(Field(row.hostloc, 20), location);
  EXPECT_EQ(Field(row.sysname, 36), Zeroed(system, 36));
  const std::string stamp = Field(row.timestamp, 16);
  EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
  EXPECT_EQ(stamp[0], '1') << "years from 2000 carry century digit 1";
}

TEST_F(Rnodests, EverySampleCountsAndANewRequestStartsAgain) {
  {
    SampledRequest heartbeat("RNODESTS", 0);
    for (uint32_t expected = 1; expected <= 10; ++expected) {
      const auto rows = heartbeat.Sample();
      ASSERT_EQ(rows.size(), 1u) << "sample " << expected << " sends the one row, the earlier ones cleared";
      EXPECT_EQ(RowOf(rows[0]).sampleno, expected);
    }
  }
  EXPECT_EQ(VXAGF_Initialized.load(), 0) << "the request's end clears it";
  SampledRequest again("RNODESTS", 0);
  EXPECT_EQ(RowOf(again.Sample()[0]).sampleno, 1u);
}

TEST_F(Rnodests, TheHeartbeatSettingSetsIntervalAndExpiry) {
  struct Case {
    const char* setting;  // null: unset
    long interval;
    std::string expiry;
  };
  // The zero byte is added as a character of its own because a literal would end there. Each
  // expiry is 16 bytes: "*INT: 15" is 8, the zero byte 1 and the blanks 7.
  const Case cases[] = {
      {nullptr, 600, "9               "},
      {"15", 900, std::string("*INT: 15") + '\0' + "       "},
      // Leading digits as atoi reads them.
      {"  7min", 420, std::string("*INT: 7") + '\0' + "        "},
      {"7min", 420, std::string("*INT: 7") + '\0' + "        "},
      {" 5", 300, std::string("*INT: 5") + '\0' + "        "},
      {"+2", 120, std::string("*INT: 2") + '\0' + "        "},
      // Not a positive number: the default interval stays.
      {"", 600, "9               "},
      {"0", 600, "9               "},
      {"-3", 600, "9               "},
      {"abc", 600, "9               "},
      {"-99999999999999999999", 600, "9               "},
      // Larger values are held at the longest interval whose seconds fit 32 bits.
      {"35791394", 2147483640, std::string("*INT: 35791394") + '\0' + " "},
      {"35791395", 2147483640, std::string("*INT: 35791394") + '\0' + " "},
      {"2147483647", 2147483640, std::string("*INT: 35791394") + '\0' + " "},
      {"99999999999999999999", 2147483640, std::string("*INT: 35791394") + '\0' + " "},
  };
  for (const Case& c : cases) {
    const std::string name = c.setting != nullptr ? c.setting : "(unset)";
    if (c.setting != nullptr) {
      // Has to happen before the request is built, since the constructor is what reads the
      // setting.
      setenv("QNAGF_HEARTBEAT", c.setting, 1);
    } else {
      unsetenv("QNAGF_HEARTBEAT");
    }
    // The last argument is the interval the request starts with, so 600 must come back wherever
    // the setting is refused; "7min" replaces it with 7 * 60 = 420.
    SampledRequest heartbeat("RNODESTS", 0, {}, 600);
    EXPECT_EQ(heartbeat.request()->Interval(), c.interval) << name;
    const auto rows = heartbeat.Sample();
    ASSERT_EQ(rows.size(), 1u) << name;
    EXPECT_EQ(Field(RowOf(rows[0]).expirytime, 16), c.expiry) << name;
  }
}

TEST_F(Rnodests, TheServerMessagesTellConnectReconnectAndDisconnect) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing logged yet
  // EXPECT_EXIT matches the standard error output, while the messages are captured from standard
  // output, so the child replays them there. The pattern also fixes their order. The cell name is
  // set between the two requests to show that the server is looked up again for each message.
  EXPECT_EXIT(
      {
        zvx::Logger = new zvx::Log;
        ::testing::internal::CaptureStdout();
        { SampledRequest first("RNODESTS", 0); }
        setenv("QNAGF_CELL_NAME", "CELL1", 1);
        { SampledRequest second("RNODESTS", 0); }
        std::fputs(::testing::internal::GetCapturedStdout().c_str(), stderr);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "ZVXMI187I Agent Successfully Connected to the server \\(Unknown\\).*"
      "ZVXMI187I Agent Disconnected from the server \\(Unknown\\).*"
      "ZVXMI187I Agent Successfully Reconnected to the server \\(CELL1\\).*"
      "ZVXMI187I Agent Disconnected from the server \\(CELL1\\)");
}

TEST_F(Rnodests, GoingOfflineSendsTheRowMarkedN) {
  SampledRequest heartbeat("RNODESTS", 0);
  // The stand-in gives a request its handle only once it is published; reading
  // the request again then stands for a framework that knows it at construction.
  static_cast<zvx_rnodests_agent*>(heartbeat.request())->TakeSampleConstructor();
  // Two samples bring the number to 2, which going offline must not raise to 3.
  heartbeat.Sample();
  heartbeat.Sample();
  // A value unlike 0, the result without a request, shows that the dispatch result is passed
  // through.
  heartbeat.requester().answer = 5;
  EXPECT_EQ(zvx_rnodests_agent::SetOffline(), 5) << "the dispatch result";
  ASSERT_EQ(heartbeat.requester().rows.size(), 1u);
  const zvx_rnodests_data_t& row = RowOf(heartbeat.requester().rows[0]);
  EXPECT_EQ(Field(row.o4online, 4), Zeroed("N", 4));
  EXPECT_EQ(row.sampleno, 2u) << "as the last sample left it";
}

TEST_F(Rnodests, GoingOfflineWithoutARequestLogsAndReturnsZero) {
  { SampledRequest ended("RNODESTS", 0); }
  // SetOffline writes message 101 only through the process's log and has no fallback like that of
  // the connection messages, so a log must be in place.
  zvx::Log log;
  zvx::Log* previous = zvx::Logger;
  zvx::Logger = &log;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(zvx_rnodests_agent::SetOffline(), 0);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  // Put back before the local log goes out of scope, or the global pointer would be left pointing
  // at a destroyed object.
  zvx::Logger = previous;
  EXPECT_NE(logged.find("ZVXMI201W Failed to notify offline status"), std::string::npos) << logged;
}

}  // namespace
