// The queue-manager status test and the QMCURSTAT row against a stand-in
// queue manager, on a framework thread of its own: stopped, running without
// command server, and running; the agent's error state is left as found,
// also while another thread's error is pending.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vx/testing/vx_test_fixture.h"
#include "zvx/access/connection_inquiries.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/exceptions.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {
namespace {

constexpr char kQMgr[] = "QMSTAT";

std::string text(const char* column, size_t width) {
  std::string s(column, width);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class ManagerStatusAgainstStandIn : public ::testing::Test {
 protected:
  // One status sample as the collector takes it: rows until the function returns 0,
  // plus the substitute row.
  std::vector<zvx_qmcurstat_data_t> sample(std::string* log) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::vector<zvx_qmcurstat_data_t> rows;
    zvx_qmcurstat_data_t row{};
    std::memset(row.qmname, ' ', sizeof row.qmname);
    std::memcpy(row.qmname, kQMgr, sizeof kQMgr - 1);
    curstatDataHandle handle;
    int rowFlag = 1;
    int more = 0;
    do {
      more = ZVX_GetCurrentQMStatus(&row, &handle, &rowFlag);
      if (more != 0 || rowFlag == 0) rows.push_back(row);
    } while (more != 0);
    *log = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    return rows;
  }

  testing::ModelTestEnvironment environment_;
  vx::test::Installation installation_;
};

TEST_F(ManagerStatusAgainstStandIn, SubstituteRowsOfAManagerThatCannotBeAsked) {
  installation_.createAndStart(kQMgr);
  struct Case {
    const char* name;
    const char* program;  // run before the sample
    int32_t qmstatus, cmdserv;
  };
  const Case cases[] = {
      {"running without command server", nullptr, 2, 0},
      {"stopped", "endvxm", 0, 0},
  };
  for (const Case& c : cases) {
    if (c.program != nullptr) {
      ASSERT_EQ(installation_.run(c.program, {"-i", kQMgr}).exitCode, 0) << c.name;
    }
    // Another thread's error is pending meanwhile: the sample neither meets nor clears it.
    MAGFExceptionHandler::Get()->Create(ExpVX);
    const int pending = MAGFExceptionHandler::Get()->GetExpType();
    ASSERT_NE(pending, ExpNone);
    std::string log;
    const auto rows = sample(&log);
    EXPECT_EQ(MAGFExceptionHandler::Get()->GetExpType(), pending) << c.name;
    MAGFExceptionHandler::Get()->Remove();
    ASSERT_EQ(rows.size(), 1u) << c.name;
    EXPECT_EQ(rows[0].qmstatus, c.qmstatus) << c.name;
    EXPECT_EQ(rows[0].cmdserv, c.cmdserv) << c.name;
    EXPECT_EQ(rows[0].chinit, -1) << c.name;
    EXPECT_EQ(rows[0].conns, -1) << c.name;
    EXPECT_EQ(text(rows[0].logpath, 1024), "") << c.name;
    EXPECT_EQ(log.find("ZVXMI"), std::string::npos) << c.name << ": no message\n" << log;
    std::string again;
    sample(&again);
    EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK()) << c.name << ": nothing left behind";

    // A walk that already holds a request releases it when the test fails.
    curstatDataHandle handle;
    handle.request = new DemandRequest(nullptr);
    handle.request->NewResponse(testing::NewReply({161, 1, 1, 0, 0}).release());
    zvx_qmcurstat_data_t row{};
    std::memset(row.qmname, ' ', sizeof row.qmname);
    std::memcpy(row.qmname, kQMgr, sizeof kQMgr - 1);
    int rowFlag = 1;
    EXPECT_EQ(ZVX_GetCurrentQMStatus(&row, &handle, &rowFlag), 0) << c.name;
    EXPECT_EQ(rowFlag, 0) << c.name;
    EXPECT_EQ(handle.request, nullptr) << c.name;
  }
}

TEST_F(ManagerStatusAgainstStandIn, TheTestFollowsTheCommandServer) {
  installation_.createAndStart(kQMgr);
  long reason = 0, code = 0;
  EXPECT_EQ(ZVX_TestQMgrStatus(kQMgr, &reason, &code), 0);
  EXPECT_EQ(code, 9999);
  ASSERT_EQ(installation_.run("strvxcsv", {kQMgr}).exitCode, 0);
  // The command server opens its queue once it runs (real time, bounded generously).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int passed = 0;
  while (passed == 0 && std::chrono::steady_clock::now() < deadline) {
    reason = code = 0;
    passed = ZVX_TestQMgrStatus(kQMgr, &reason, &code);
    if (passed == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(passed, 1);
  EXPECT_EQ(reason, 0);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK());

  // Ended again: the queue manager runs without its command server.
  ASSERT_EQ(installation_.run("endvxcsv", {kQMgr}).exitCode, 0);
  while (passed == 1 && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(60)) {
    passed = ZVX_TestQMgrStatus(kQMgr, &reason, &code);
    if (passed == 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string log;
  const auto rows = sample(&log);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].qmstatus, 2);
  EXPECT_EQ(rows[0].cmdserv, 0);
  EXPECT_EQ(log.find("ZVXMI"), std::string::npos) << log;
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK());
}

}  // namespace
}  // namespace zvx
