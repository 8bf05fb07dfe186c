/*
 * Drives the data model's two report functions and checks where the reports end up. With the
 * fixture, a logger and an exception handler are present and the reports become messages 104 and
 * 71. The last test runs without a logger and expects trace lines instead.
 */
#include "zbn/runtime/model_failures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "agf/ras1.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/model/zbncglbl.h"
#include "zbn/model/zbncrept.h"

namespace zbn {
namespace {

static RAS1_EPB point = RAS1_POINT("zbncglbl", "ZBN_Test");

class ModelLog : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.nodeSet = 1;
    agent_.install();
    pExcHndlr = ZBN_Exception_Handler::getHandler();
    ZBN_InstallModelLog();
  }
  void TearDown() override {
    // The route is taken out first, then a leftover exception is removed, so that the next test
    // starts with neither.
    ZBN_SetAgentLog(nullptr);
    if (pExcHndlr->getCurrentExc() != nullptr) pExcHndlr->remove();
    agent_.uninstall();
  }
  testing::MessageCapture log_;
  testing::AgentDouble agent_;
};

TEST_F(ModelLog, AllocationFailureHandlesThePendingExceptionAndWritesMessage104) {
  ASSERT_EQ(pExcHndlr->createNewException(), 0);
  // Type 11 is the condition for the handling; with another type the exception would still be
  // pending below.
  ASSERT_EQ(pExcHndlr->getExcType(), 11);
  agf::TraceCapture trace;
  ZBN_ReportAllocationFailure(&point, __LINE__, "ZBN_Test::allocate");
  EXPECT_EQ(pExcHndlr->getExcType(), -1) << "handled and removed";
  ASSERT_TRUE(log_.waitForMessages(1));
  const auto messages = log_.messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().id, "ZBNA104E");
  EXPECT_EQ(messages.back().key, "zbncglbl.001");
  EXPECT_NE(messages.back().text.find("9517"), std::string::npos) << messages.back().text;
  EXPECT_TRUE(trace.contains("Allocation Error")) << "the error line at the default level 0x80";
}

TEST_F(ModelLog, FailedCallWritesMessage71WithTheOperationAndTheErrorText) {
  agf::TraceCapture trace;
  // Set directly before the report, whose text is built from errno: ENOENT gives "Error 2. ".
  errno = ENOENT;
  ZBN_ReportCallFailure(&point, __LINE__, "OpenMutex", "ZBN_Name_Mutex::ZBN_Name_Mutex");
  ASSERT_TRUE(log_.waitForMessages(1));
  const auto messages = log_.messages();
  EXPECT_EQ(messages.back().id, "ZBNA071E");
  EXPECT_EQ(messages.back().key, "zbncglbl.002");
  EXPECT_NE(messages.back().text.find("OpenMutex"), std::string::npos) << messages.back().text;
  EXPECT_NE(messages.back().text.find("Error 2. "), std::string::npos) << messages.back().text;
  EXPECT_TRUE(trace.contains("Function OpenMutex failed. Error 2. "));
  EXPECT_TRUE(log_.universalLog().empty()) << "no universal log for message 71";
}

TEST(ModelLogWithoutLogger, ReportsGoToTheTrace) {
  ZBN_InstallModelLog();
  // Level 0 switches off the error line that the first test sees at 0x80, so the fallback lines
  // must appear regardless of the trace level. The default is restored before the checks.
  RAS1_Configure("*:0");
  agf::TraceCapture trace;
  errno = EACCES;
  ZBN_ReportCallFailure(&point, __LINE__, "shmget", "ZBN_Shared_Memory::init");
  ZBN_ReportAllocationFailure(&point, __LINE__, "ZBN_Test::allocate");
  ZBN_SetAgentLog(nullptr);
  RAS1_Configure("*:0x80");
  EXPECT_TRUE(trace.contains("Function shmget failed. Error 13. ")) << trace.text();
  EXPECT_TRUE(trace.contains("Allocation Error")) << trace.text();
}

}  // namespace
}  // namespace zbn
