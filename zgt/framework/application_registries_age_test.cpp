// The ages of the application's registries at the grain where whole clock
// seconds went wrong: a unit of work collected, and a partial request sent
// to, more often than its age. The margin between the two is below a clock
// second, so these tests run on a clock ten times faster (not a hundred):
// each margin is 50 ms of real time.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>

#include "clock/clock.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/testing/filter_request.h"
#include "zgt/framework/testing/unit_of_work.h"

namespace {

using zgt::CMAgentApplication;
using zgt::CMAgentRequest;
using zgt::CMAgentResourceRequestSet;
using zgt::CMPartialAgentRequest;
using zgt::CMResourceType;
using zgt::testing::ScriptedApplication;

constexpr int kAge = 2;                                   // clock seconds
constexpr auto kInterval = std::chrono::milliseconds(1500);  // clock time between two samples or rows
constexpr int kTold = 8;                                  // samples or rows that must come within the age

// The ages of 2 clock seconds for the applications of one test.
class RegistryAges : public testing::Test {
 protected:
  void SetUp() override {
    setenv("ZDW_UOW_MAX_AGE", "2", 1);
    setenv("ZDW_PARTIAL_MAX_AGE", "2", 1);
  }
  void TearDown() override {
    unsetenv("ZDW_UOW_MAX_AGE");
    unsetenv("ZDW_PARTIAL_MAX_AGE");
  }
  // Whether this process was held up for the whole age since the moment.
  static bool heldUpSince(std::chrono::steady_clock::time_point moment) {
    return std::chrono::steady_clock::now() - moment >= agf::realDurationSeconds(kAge);
  }
};

// A complete unit of work collected more often than its age is never dropped
// in the middle of its collection, however the clock's seconds fall between
// the collects: its age is the time since its last sample (or its
// completion), not a count of whole seconds.
TEST_F(RegistryAges, AUnitOfWorkAgesByTheTimeSinceItsLastSample) {
  ScriptedApplication application{[] { return 0; }};
  int told = 0;
  for (int id = 1; id <= 30 && told < kTold; ++id) {
    auto lastSample = std::chrono::steady_clock::now();
    CMAgentResourceRequestSet* set = zgt::testing::unitOfWork(application, id, true, 2);
    while (told < kTold) {
      agf::sleepFor(kInterval);
      CMAgentResourceRequestSet* found =
          application.usePendingRequest(id, "QM1", CMAgentRequest::GetResourceRequestSet);
      // A collect held up for the whole age cannot tell: another unit of
      // work is taken then.
      if (heldUpSince(lastSample)) {
        application.dropPendingRequest(found);
        break;
      }
      ASSERT_EQ(found, set) << "unit " << id << ", collect " << told;
      ++told;
      lastSample = std::chrono::steady_clock::now();
      application.dropPendingRequest(found);
    }
  }
  EXPECT_EQ(told, kTold) << "the collects were held up for the whole age";
}

// A partial request whose rows come more often than its age is never
// dropped, however the clock's seconds fall between them: its age is the
// time since its last row, not a count of whole seconds.
TEST_F(RegistryAges, APartialRequestAgesByTheTimeSinceItsLastRow) {
  ScriptedApplication application{[] { return 0; }};
  int told = 0;
  for (int correlatorId = 1; correlatorId <= 30 && told < kTold; ++correlatorId) {
    auto* partial = new CMPartialAgentRequest(8, correlatorId, "Q", CMResourceType(0));
    while (told < kTold) {
      const auto saved = std::chrono::steady_clock::now();
      ASSERT_EQ(application.savePartialAgentRequest(*partial), CMAgentApplication::PartialSaved);
      agf::sleepFor(kInterval);
      partial = application.getPartialAgentRequest(8, correlatorId);
      // A row held up for the whole age cannot tell: another request is taken then.
      if (heldUpSince(saved)) break;
      ASSERT_NE(partial, nullptr) << "request " << correlatorId << ", row " << told;
      ++told;
    }
    delete partial;
  }
  EXPECT_EQ(told, kTold) << "the rows were held up for the whole age";
}

}  // namespace
