// Test bed of the on-demand inquiry tests against a stand-in queue manager:
// the queue manager with its own command server and a few queues, and the
// agent's collection thread running in the test's process.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "vx/testing/vx_test_fixture.h"
#include "zvx/access/origin_node.h"
#include "zvx/access/queue_inquiries.h"
#include "zvx/model/agf_vx_manager_resource.h"
#include "zvx/model/monitored_resource.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/requests/demand_commands.h"
#include "zvx/runtime/agf_base_container.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {

using namespace std::chrono_literals;

// This process's clock is fixed at its first use. A test program fixes it
// before any test runs, slower than the stand-in's (the fixture starts the
// stand-in's programs at 0.01), so that the agent's 60-second reply deadline
// leaves a loaded machine time to answer.
inline double FixAgentClockScale(const char* scale) {
  setenv("AGF_TIME_SCALE", scale, 1);
  return agf::timeScale();
}

constexpr char kQMgr[] = "QMINQ";

constexpr char kObjects[] =
    "DEFINE QLOCAL(APP.IN) DESCR('orders in') MAXDEPTH(5000)\n"
    "DEFINE QLOCAL(APP.OUT)\n"
    "DEFINE QLOCAL(APP.EMPTY)\n"
    "DEFINE QALIAS(APP.ALIAS) TARGET(APP.IN)\n"
    "DEFINE QREMOTE(APP.REMOTE) RNAME(REMOTE.IN) RQMNAME(QMHUB)\n";

inline std::string text(const char* column, size_t width) {
  std::string s(column, width);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

class InquiryStandInBed : public ::testing::Test {
 protected:
  void SetUp() override {
    installation_.createAndStart(kQMgr);
    ASSERT_EQ(installation_.run("strvxcsv", {kQMgr}).exitCode, 0);
    const vx::test::RunResult defined = installation_.run("runvxsc", {kQMgr}, kObjects);
    ASSERT_EQ(defined.exitCode, 0) << defined.output;
    ASSERT_EQ(installation_.run("vxsput", {"APP.IN", kQMgr}, "one\ntwo\nthree\nfour\nfive\n").exitCode, 0);
    ASSERT_EQ(installation_.run("vxsput", {"APP.OUT", kQMgr}, "one\n").exitCode, 0);
    pAGFBaseContainer = &config_;
    config_.SampInt = 300;
    resource_ = new AGFVXManagerResource(kQMgr, "SYSTEM.DEFAULT.LOCAL.QUEUE");
    pAGFVXManagerResource = resource_;
    thread_ = std::thread([] { StatDaemon(nullptr); });
    resource_->WaitInitiation();
    ASSERT_TRUE(waitUntil([&] { return resource_->Status() == kStatusActive && modelHolds("APP.ALIAS"); }))
        << "the first sample did not see the defined queues";
  }
  void TearDown() override {
    MAGFExceptionHandler::Get()->SetShutdown();
    resource_->WakeUp.post();
    if (thread_.joinable()) thread_.join();
    pAGFVXManagerResource = nullptr;
    delete resource_;
    ZVX_ReleaseOriginNode();
    pAGFBaseContainer = nullptr;
    MAGFExceptionHandler::Get()->InitSignals();
  }

  template <class Condition>
  bool waitUntil(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  bool modelHolds(const char* queue) {
    resource_->ResourceLock.get(LockExclusive, WaitForLock);
    const bool found = resource_->Queues.Find(testing::Padded(queue, 48).c_str(), 48, 0) != nullptr;
    resource_->ResourceLock.release(LockExclusive);
    return found;
  }
  void testSwitch(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-m", kQMgr};
    all.insert(all.end(), args.begin(), args.end());
    const vx::test::RunResult r = installation_.run("vxtestsw", all);
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  // The QMQ_DATA rows of one walk, by queue name, and what the log got meanwhile.
  std::vector<zvx_qmq_data_data_t> queueRows(const char* pattern, int nonEmpty, std::string* log = nullptr) {
    char name[49];
    std::strcpy(name, pattern);
    char qmgr[49];
    std::strcpy(qmgr, kQMgr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    std::vector<zvx_qmq_data_data_t> rows;
    qinfoDataHandle handle;
    zvx_qmq_data_data_t row{};
    while (ZVX_GetQueueInfo(&row, &handle, name, qmgr, nonEmpty, 0) != 0) rows.push_back(row);
    std::string out = ::testing::internal::GetCapturedStdout();
    out += ::testing::internal::GetCapturedStderr();
    if (log != nullptr) *log = out;
    return rows;
  }

  // A queue inquiry's request, executed on this thread.
  std::unique_ptr<DemandRequest> inquire(char* name) {
    auto request = std::make_unique<DemandRequest>(new DisplayQueueDemandCmd(name, 1, 60));
    request->Execute();
    return request;
  }

  testing::ModelTestEnvironment environment_;
  vx::test::Installation installation_;
  AGFBaseContainer config_;
  AGFVXManagerResource* resource_ = nullptr;
  std::thread thread_;
};

}  // namespace zvx
