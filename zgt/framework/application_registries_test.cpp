// The application's registries: configured systems with their cascade,
// pending request sets by correlator id, partial requests, the walks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agf/ras1.h"
#include "clock/clock.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/agent_application.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/resource_request.h"
#include "zgt/framework/testing/filter_request.h"
#include "zgt/framework/testing/unit_of_work.h"

namespace {

using zgt::CMAgentRequest;
using zgt::CMAgentResourceRequestSet;
using zgt::CMConnectedCfgSys;
using zgt::CMDirectConnectedCfgSys;
using zgt::CMIndirectConnectedCfgSys;
using zgt::CMPartialAgentRequest;
using zgt::CMSystemRoute;
using zgt::testing::ScriptedApplication;
using zgt::testing::unitOfWork;

class Registries : public testing::Test {
 protected:
  ScriptedApplication application{[] { return 0; }};
};

TEST_F(Registries, SystemsAreFoundByExactName) {
  auto* first = new CMDirectConnectedCfgSys("QM1", 3);
  EXPECT_EQ(application.defineNewConnection(*first), 1);
  CMDirectConnectedCfgSys second("QM1", 4);
  EXPECT_EQ(application.defineNewConnection(second), 0);
  EXPECT_EQ(application.getNumConnections(), 1);
  EXPECT_EQ(application.findConnection("QM1"), first);
  EXPECT_EQ(application.findConnection("QM1")->getVersionNumber(), 3);
  EXPECT_EQ(application.findConnection("qm1"), nullptr);
  EXPECT_EQ(application.defineNewConnection(*new CMDirectConnectedCfgSys("qm1", 0)), 1);
  EXPECT_EQ(application.getNumConnections(), 2);
  const auto& constant = application;
  EXPECT_EQ(constant.findConnection(RWCString("qm1"))->getName(), RWCString("qm1"));
}

TEST_F(Registries, ForgettingADirectSystemTakesItsIndirectOnes) {
  auto* direct = new CMDirectConnectedCfgSys("DIRECT", 0);
  application.defineNewConnection(*direct);
  application.defineNewConnection(*new CMDirectConnectedCfgSys("OTHER", 0));
  application.defineNewConnection(*new CMIndirectConnectedCfgSys("VIA1", 0, direct));
  application.defineNewConnection(*new CMIndirectConnectedCfgSys("VIA2", 0, direct));
  ASSERT_EQ(direct->getConnectCount(), 2);

  CMConnectedCfgSys key("DIRECT", 0);
  CMConnectedCfgSys* removed = application.noLongerConnected(key);
  ASSERT_EQ(removed, direct);
  EXPECT_EQ(direct->getConnectCount(), 0);  // both indirect systems were deleted
  EXPECT_EQ(application.getNumConnections(), 1);
  EXPECT_EQ(application.findConnection("VIA1"), nullptr);
  EXPECT_NE(application.findConnection("OTHER"), nullptr);
  delete removed;

  CMConnectedCfgSys unknown("NOWHERE", 0);
  EXPECT_EQ(application.noLongerConnected(unknown), nullptr);
  EXPECT_EQ(application.getNumConnections(), 1);
}

TEST_F(Registries, UnregisteredIndirectSystemDoesNotHoldTheRemoval) {
  auto* direct = new CMDirectConnectedCfgSys("DIRECT", 0);
  application.defineNewConnection(*direct);
  // Still being connected: counts against the direct system, not registered.
  auto* connecting = new CMIndirectConnectedCfgSys("CONNECTING", 0, direct);
  agf::TraceCapture capture;
  CMConnectedCfgSys key("DIRECT", 0);
  CMConnectedCfgSys* removed = application.noLongerConnected(key);
  EXPECT_EQ(removed, direct);
  EXPECT_TRUE(capture.contains("1 systems still count against DIRECT, none of them registered"));
  delete connecting;
  EXPECT_EQ(direct->getConnectCount(), 0);
  delete removed;
}

TEST_F(Registries, RemoveAndDestroyAll) {
  application.removeAndDestroyAllConnections();  // empty: nothing happens
  auto* direct = new CMDirectConnectedCfgSys("D", 0);
  application.defineNewConnection(*direct);
  application.defineNewConnection(*new CMIndirectConnectedCfgSys("I", 0, direct));
  application.noLongerConnected(RWCString("I"));
  EXPECT_EQ(direct->getConnectCount(), 0);
  application.defineNewConnection(*new CMIndirectConnectedCfgSys("I2", 0, direct));
  application.removeAndDestroyAllConnections();
  EXPECT_EQ(application.getNumConnections(), 0);
}

TEST_F(Registries, PendingSetsAreFoundByCorrelatorIdAlone) {
  EXPECT_EQ(application.isResourceRequestPending(nullptr), 0);
  auto* first = new CMAgentResourceRequestSet(7, CMAgentRequest::UpdateResourceRequestSet, "B", &application);
  auto* second = new CMAgentResourceRequestSet(7, CMAgentRequest::GetResourceRequestSet, "C", &application);
  application.definePendingRequest(*first);
  application.definePendingRequest(*second);
  EXPECT_EQ(application.isResourceRequestPending(nullptr), 1);
  EXPECT_EQ(application.locatePendingRequest(7, "A", CMAgentRequest::GetResourceRequestSet), first);
  EXPECT_EQ(application.locatePendingRequest(8, "B", CMAgentRequest::UpdateResourceRequestSet), nullptr);
  CMAgentResourceRequestSet key(7, CMAgentRequest::GetResourceRequestSet, "", nullptr);
  EXPECT_EQ(application.removePendingRequest(key), first);
  EXPECT_EQ(application.removePendingRequest(key), second);
  EXPECT_EQ(application.removePendingRequest(key), nullptr);
  EXPECT_EQ(application.isResourceRequestPending(nullptr), 0);
  delete first;
  delete second;
}

TEST_F(Registries, PendingForASystemMeansThatVeryObject) {
  auto* system = new CMDirectConnectedCfgSys("QM1", 0);
  application.defineNewConnection(*system);
  CMDirectConnectedCfgSys twin("QM1", 0);
  application.definePendingRequest(
      *new CMAgentResourceRequestSet(1, CMAgentRequest::GetResourceRequestSet, "QM1", &application));
  EXPECT_EQ(application.isResourceRequestPending(system), 1);
  EXPECT_EQ(application.isResourceRequestPending(&twin), 0);
}

TEST_F(Registries, PartialRequestIsTakenOut) {
  application.savePartialAgentRequest(*new CMPartialAgentRequest(3, 4, "Q1", 0));
  EXPECT_EQ(application.getPartialAgentRequest(3, 5), nullptr);
  CMPartialAgentRequest* taken = application.getPartialAgentRequest(3, 4);
  ASSERT_NE(taken, nullptr);
  EXPECT_STREQ(taken->getResourceName().data(), "Q1");
  EXPECT_EQ(application.getPartialAgentRequest(3, 4), nullptr);
  delete taken;
}

TEST_F(Registries, WalksStopAtOne) {
  for (const char* name : {"A", "B", "C"}) application.defineNewConnection(*new CMDirectConnectedCfgSys(name, 0));
  int calls = 0;
  auto secondStops = [](zgt::CMSerializedObject*, void* argument) {
    return ++*static_cast<int*>(argument) == 2 ? 1 : 0;
  };
  EXPECT_EQ(application.forEachConnection(secondStops, &calls), 1);
  EXPECT_EQ(calls, 2);
  // A callback may remove the entry it is given.
  auto removeIt = [](zgt::CMSerializedObject* entry, void* argument) {
    auto* app = static_cast<ScriptedApplication*>(argument);
    delete app->noLongerConnected(*static_cast<CMConnectedCfgSys*>(entry));
    return 0;
  };
  EXPECT_EQ(application.forEachConnection(removeIt, &application), 0);
  EXPECT_EQ(application.getNumConnections(), 0);
  calls = 0;
  EXPECT_EQ(application.forEachRequest(secondStops, &calls), 0);
  EXPECT_EQ(calls, 0);
}

}  // namespace

namespace {

using zgt::CMAgentApplication;
using zgt::CMAgentResourceRequest;
using zgt::CMAgentResourceResult;
using zgt::CMAttributeSet;
using zgt::CMConnectedCfgSysUse;
using zgt::CMResourceType;

// A system that counts its destructions.
class CountedSystem : public CMDirectConnectedCfgSys {
 public:
  CountedSystem(const char* name, int& deleted) : CMDirectConnectedCfgSys(name, 0), deleted_(deleted) {}
  ~CountedSystem() override { ++deleted_; }

 private:
  int& deleted_;
};

TEST_F(Registries, TrailingBlanksOfANameDoNotCount) {
  auto* system = new CMDirectConnectedCfgSys("QM1  ", 0);
  EXPECT_EQ(system->getName(), RWCString("QM1")) << "registered under the name itself";
  ASSERT_EQ(application.defineNewConnection(*system), 1);
  CMDirectConnectedCfgSys padded("QM1 ", 0);
  EXPECT_EQ(application.defineNewConnection(padded), 0) << "the same queue manager";
  EXPECT_EQ(application.findConnection("QM1   "), system);
  EXPECT_EQ(application.findConnection(" QM1"), nullptr) << "leading blanks are part of a name";
  auto* indirect = new CMIndirectConnectedCfgSys("FAR ", 0, system);
  ASSERT_EQ(application.defineNewConnection(*indirect), 1);
  EXPECT_EQ(application.findConnection("FAR"), indirect);
  EXPECT_EQ(indirect->isConnectedTo(padded), 1);
  // A set addressed with blanks is the system's and goes with it.
  auto* set = new CMAgentResourceRequestSet(3, CMAgentRequest::GetResourceRequestSet, "QM1 ", &application);
  application.definePendingRequest(*set);
  EXPECT_EQ(set->getCfgSys(), system);
  EXPECT_EQ(set->getCfgSysName(), RWCString("QM1"));
  application.noLongerConnected(RWCString("QM1 "));
  EXPECT_EQ(application.getNumConnections(), 0);
  EXPECT_EQ(set->getCfgSys(), nullptr);
}

TEST_F(Registries, AForgottenSystemStaysWholeWhileItIsUsed) {
  int deleted = 0;
  auto* system = new CountedSystem("QM1", deleted);
  application.defineNewConnection(*system);
  auto* set = new CMAgentResourceRequestSet(1, CMAgentRequest::GetResourceRequestSet, "QM1", &application);
  application.definePendingRequest(*set);
  {
    CMConnectedCfgSysUse byName(application.useConnection("QM1"));
    CMConnectedCfgSysUse bySet(application.useConnectionOf(*set));
    ASSERT_EQ(byName.get(), system);
    ASSERT_EQ(bySet.get(), system);
    application.noLongerConnected(RWCString("QM1"));
    EXPECT_EQ(deleted, 0) << "used: released, not deleted";
    EXPECT_EQ(set->getCfgSys(), nullptr) << "the set forgets it";
    EXPECT_EQ(set->connectionLost(), 1);
    EXPECT_EQ(bySet.get()->getName(), RWCString("QM1"));
    CMConnectedCfgSysUse later(application.useConnectionOf(*set));
    EXPECT_EQ(later.get(), nullptr);
  }
  EXPECT_EQ(deleted, 1) << "the last use deletes it";
  EXPECT_EQ(application.useConnection("QM1"), nullptr);
}

TEST_F(Registries, ASetMadeBeforeItsSystemWasForgottenForgetsItWhenRegistered) {
  int deleted = 0;
  application.defineNewConnection(*new CountedSystem("QM1", deleted));
  auto* set = new CMAgentResourceRequestSet(1, CMAgentRequest::GetResourceRequestSet, "QM1", &application);
  ASSERT_NE(set->getCfgSys(), nullptr);
  application.noLongerConnected(RWCString("QM1"));
  ASSERT_EQ(deleted, 1);
  // Another system may now live where the forgotten one was.
  application.defineNewConnection(*new CMDirectConnectedCfgSys("QM2", 0));
  application.definePendingRequest(*set);
  EXPECT_EQ(set->getCfgSys(), nullptr);
  EXPECT_EQ(set->connectionLost(), 1);
  // Made and registered while its system is: it keeps it.
  auto* kept = new CMAgentResourceRequestSet(2, CMAgentRequest::GetResourceRequestSet, "QM2", &application);
  application.definePendingRequest(*kept);
  EXPECT_EQ(kept->getCfgSys(), application.findConnection("QM2"));
  EXPECT_EQ(kept->connectionLost(), 0);
}

TEST_F(Registries, ASetIsRemovedItselfBeforeAnEqualOne) {
  auto* first = new CMAgentResourceRequestSet(0, CMAgentRequest::GetResourceRequestSet, "A", &application);
  auto* second = new CMAgentResourceRequestSet(0, CMAgentRequest::GetResourceRequestSet, "B", &application);
  application.definePendingRequest(*first);
  application.definePendingRequest(*second);
  EXPECT_EQ(application.removePendingRequest(*second), second);
  EXPECT_EQ(application.locatePendingRequest(0, "", CMAgentRequest::GetResourceRequestSet), first);
  delete second;
}

// The clock's second now.
int64_t clockSecond() {
  BSS1_TIME now{};
  BSS1_GetTime(&now);
  return now.seconds;
}

// Looks again, a short pause apart, until the condition holds: true then;
// false once a thousand clock seconds, and at least half a minute of real
// time, have passed. The ages these tests wait for are clock seconds, and a
// loaded machine may hold this process up for a while between two looks.
bool eventually(const std::function<bool()>& holds) {
  const auto deadline = agf::processDeadlineAfterSeconds(1000);
  for (;;) {
    if (holds()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    agf::pollPause(std::chrono::milliseconds(100));
  }
}

// Sets the bounds' variables for one application; gone with the object.
class BoundSettings {
 public:
  BoundSettings(const char* age, const char* results) {
    if (age != nullptr) setenv("ZDW_UOW_MAX_AGE", age, 1);
    if (results != nullptr) setenv("ZDW_UOW_MAX_RESULTS", results, 1);
  }
  ~BoundSettings() {
    unsetenv("ZDW_UOW_MAX_AGE");
    unsetenv("ZDW_UOW_MAX_RESULTS");
  }
};

TEST(UncollectedUnitsOfWork, BoundSettings) {
  {
    const BoundSettings unset(nullptr, nullptr);
    ScriptedApplication application{[] { return 0; }};
    EXPECT_EQ(application.getMaxUnitOfWorkAge(), CMAgentApplication::kDefaultUnitOfWorkAge);
    EXPECT_EQ(application.getMaxHeldResults(), CMAgentApplication::kDefaultHeldResults);
    EXPECT_EQ(application.getRefusedSettings(), 0);
  }
  const struct {
    const char* text;
    int expected;
  } cases[] = {{"30", 30}, {"0", 0}, {"2147483647", 2147483647}};
  for (const auto& c : cases) {
    const BoundSettings settings(c.text, c.text);
    ScriptedApplication application{[] { return 0; }};
    EXPECT_EQ(application.getMaxUnitOfWorkAge(), c.expected) << c.text;
    EXPECT_EQ(application.getMaxHeldResults(), c.expected) << c.text;
    EXPECT_EQ(application.getRefusedSettings(), 0) << c.text;
  }
}

// A bound's setting that is no whole number in its range is refused with a
// trace line that names it, and the agent starts nothing: taken as the
// default, a typing error would run the agent with a bound nobody chose.
TEST(UncollectedUnitsOfWork, BadBoundSettingsAreRefused) {
  for (const char* text : {"abc", "12abc", "", " 7", "7 ", "+5", "-1", "0x10", "99999999999", "2147483648"}) {
    const BoundSettings settings(text, text);
    agf::TraceCapture capture;
    int loops = 0;
    ScriptedApplication application{[&] { return ++loops; }};
    EXPECT_EQ(application.getRefusedSettings(), 2) << text;
    EXPECT_EQ(application.Process(0, nullptr), CMAgentApplication::kRefusedSetting) << text;
    EXPECT_EQ(loops, 0) << text << ": the framework's loop never ran";
    EXPECT_TRUE(capture.contains(std::string("ZDW setting ZDW_UOW_MAX_AGE=") + text +
                                 " refused: a whole number from 0 to 2147483647 is wanted"))
        << capture.text();
    EXPECT_TRUE(capture.contains(std::string("ZDW setting ZDW_UOW_MAX_RESULTS=") + text + " refused")) << text;
  }
}

// Sets the partial requests' bounds for one application; gone with the object.
class PartialBoundSettings {
 public:
  PartialBoundSettings(const char* age, const char* requests, const char* text) {
    setenv("ZDW_PARTIAL_MAX_AGE", age, 1);
    setenv("ZDW_PARTIAL_MAX_REQUESTS", requests, 1);
    setenv("ZDW_PARTIAL_MAX_TEXT", text, 1);
  }
  ~PartialBoundSettings() {
    unsetenv("ZDW_PARTIAL_MAX_AGE");
    unsetenv("ZDW_PARTIAL_MAX_REQUESTS");
    unsetenv("ZDW_PARTIAL_MAX_TEXT");
  }
};

TEST(PartialRequests, BoundSettings) {
  {
    ScriptedApplication application{[] { return 0; }};
    EXPECT_EQ(application.getMaxPartialAge(), CMAgentApplication::kDefaultPartialAge);
    EXPECT_EQ(application.getMaxPartialRequests(), CMAgentApplication::kDefaultPartialRequests);
    EXPECT_EQ(application.getMaxPartialText(), CMAgentApplication::kDefaultPartialText);
  }
  {
    const PartialBoundSettings settings("1", "2", "3");
    ScriptedApplication application{[] { return 0; }};
    EXPECT_EQ(application.getRefusedSettings(), 0);
    EXPECT_EQ(application.getMaxPartialAge(), 1);
    EXPECT_EQ(application.getMaxPartialRequests(), 2);
    EXPECT_EQ(application.getMaxPartialText(), 3);
  }
  // None of them can be switched off.
  for (const char* text : {"0", "-1", "many", ""}) {
    const PartialBoundSettings settings(text, text, text);
    agf::TraceCapture capture;
    ScriptedApplication application{[] { return 0; }};
    EXPECT_EQ(application.getRefusedSettings(), 3) << text;
    EXPECT_TRUE(capture.contains(std::string("ZDW setting ZDW_PARTIAL_MAX_TEXT=") + text +
                                 " refused: a whole number from 1 to 2147483647 is wanted"))
        << capture.text();
  }
}

// A partial request whose next row never comes ages out with a trace line;
// the count and the text of those kept are bounded.
TEST(PartialRequests, CountAndTextAreBoundedAndTheyAgeOut) {
  // 300 clock seconds (3 real: the test's clock runs 100 times faster), so
  // that no request ages out before the bounds are checked on a loaded machine.
  const PartialBoundSettings settings("300", "2", "10");
  ScriptedApplication application{[] { return 0; }};
  agf::TraceCapture capture;
  const auto partial = [](int correlatorId, const char* text) {
    auto* made = new CMPartialAgentRequest(1, correlatorId, RWCString(("Q" + std::to_string(correlatorId)).c_str()), 0);
    made->append(text);
    return made;
  };
  CMPartialAgentRequest* first = partial(1, "1234");
  ASSERT_EQ(application.savePartialAgentRequest(*first), CMAgentApplication::PartialSaved);
  CMPartialAgentRequest* second = partial(2, "5678");
  ASSERT_EQ(application.savePartialAgentRequest(*second), CMAgentApplication::PartialSaved);
  std::unique_ptr<CMPartialAgentRequest> third(partial(3, ""));
  EXPECT_EQ(application.savePartialAgentRequest(*third), CMAgentApplication::PartialCountBound);
  // Taken out, given more text, put back: 8 + 4 bytes pass the bound of 10.
  ASSERT_EQ(application.getPartialAgentRequest(1, 2), second);
  second->append("abcd");
  const auto refused = application.savePartialAgentRequest(*second);
  EXPECT_EQ(refused, CMAgentApplication::PartialTextBound);
  if (refused != CMAgentApplication::PartialSaved) delete second;  // a saved one is the application's
  EXPECT_EQ(application.savePartialAgentRequest(*third), CMAgentApplication::PartialSaved);
  third.release();
  // Each look for another request checks the ages.
  EXPECT_TRUE(eventually([&] {
    EXPECT_EQ(application.getPartialAgentRequest(-1, -1), nullptr);
    return capture.contains("ZDW partial update request 1/1 of Q1 dropped") &&
           capture.contains("ZDW partial update request 1/3 of Q3 dropped");
  }));
  EXPECT_TRUE(capture.contains("ZDW partial update request 1/1 of Q1 dropped: no further row for")) << capture.text();
  EXPECT_TRUE(capture.contains("4 bytes of text (ZDW_PARTIAL_MAX_AGE)")) << capture.text();
  EXPECT_EQ(application.getPartialAgentRequest(1, 1), nullptr);
  EXPECT_EQ(application.getPartialAgentRequest(1, 3), nullptr);
  // Their text no longer counts.
  std::unique_ptr<CMPartialAgentRequest> last(partial(4, "0123456789"));
  EXPECT_EQ(application.savePartialAgentRequest(*last), CMAgentApplication::PartialSaved);
  last.release();
}

// What a row of the ids finds; a partial request it takes is saved again,
// as the row with more to follow does.
CMAgentApplication::_PartialRow rowFinds(CMAgentApplication& application, int unitOfWorkId, int correlatorId,
                                         const std::function<bool(const CMPartialAgentRequest&)>& isOfRow,
                                         bool last) {
  CMPartialAgentRequest* partial = nullptr;
  const auto found = application.takePartialRow(unitOfWorkId, correlatorId, isOfRow, last, partial);
  if (partial != nullptr && application.savePartialAgentRequest(*partial) != CMAgentApplication::PartialSaved)
    delete partial;
  return found;
}

// A partial request dropped for its age leaves its resource broken: its
// next rows are its own broken rows (up to its last, which ends the record);
// another user's row of the ids is no row of it and finds the ids free.
TEST(PartialRequests, OneDroppedForItsAgeLeavesItsResourceBroken) {
  const PartialBoundSettings settings("300", "10", "1000");  // 3 real seconds each, as above
  ScriptedApplication application{[] { return 0; }};
  agf::TraceCapture capture;
  const auto partial = [](int correlatorId) {
    auto* made = new CMPartialAgentRequest(2, correlatorId, "Q", CMResourceType(0));
    made->setFirstRow(CMSystemRoute("QM1", ""), 2, "alice");
    made->append("<2013;1;1;");
    return made;
  };
  ASSERT_EQ(application.savePartialAgentRequest(*partial(1)), CMAgentApplication::PartialSaved);
  ASSERT_EQ(application.savePartialAgentRequest(*partial(2)), CMAgentApplication::PartialSaved);
  const auto ofRow = [](const char* user) {
    return [user](const CMPartialAgentRequest& held) {
      return held.getSubmitter() == user && held.isOfRow(CMSystemRoute("QM1", ""), "Q", CMResourceType(0), 2) != 0;
    };
  };
  EXPECT_EQ(rowFinds(application, 2, 1, ofRow("alice"), false), CMAgentApplication::PartialTaken)
      << "whole while its rows come";
  // Another user's row of the ids neither takes it nor keeps it from aging.
  EXPECT_TRUE(eventually(
      [&] { return rowFinds(application, 2, 1, ofRow("mallory"), false) == CMAgentApplication::NoPartial; }));
  EXPECT_EQ(rowFinds(application, 2, 1, ofRow("alice"), false), CMAgentApplication::BrokenOwnRow);
  EXPECT_TRUE(capture.contains("ZDW partial update request 2/1 of Q dropped: no further row for")) << capture.text();
  EXPECT_EQ(application.getPartialAgentRequest(2, 1), nullptr) << "its text is gone";
  EXPECT_EQ(rowFinds(application, 2, 1, ofRow("mallory"), true), CMAgentApplication::NoPartial);
  EXPECT_EQ(rowFinds(application, 2, 1, ofRow("alice"), true), CMAgentApplication::BrokenOwnRow)
      << "its last row";
  EXPECT_EQ(rowFinds(application, 2, 1, ofRow("alice"), false), CMAgentApplication::NoPartial)
      << "the ids are free again";
  // The other one is broken too once its own age has passed; another
  // caller's rows leave it broken, and its own last row ends it.
  const auto others = [](const CMPartialAgentRequest&) { return false; };
  EXPECT_TRUE(eventually([&] { return rowFinds(application, 2, 2, others, false) == CMAgentApplication::NoPartial; }));
  EXPECT_TRUE(capture.contains("ZDW partial update request 2/2 of Q dropped")) << capture.text();
  EXPECT_EQ(rowFinds(application, 2, 2, others, true), CMAgentApplication::NoPartial);
  EXPECT_EQ(rowFinds(application, 2, 2, ofRow("alice"), false), CMAgentApplication::BrokenOwnRow);
  EXPECT_EQ(rowFinds(application, 2, 2, ofRow("alice"), true), CMAgentApplication::BrokenOwnRow);
  EXPECT_EQ(rowFinds(application, 2, 2, ofRow("alice"), false), CMAgentApplication::NoPartial);
}

// A resource is the caller's own by its ids, route, name, type, update type
// and user together. Another caller (another user or route) using the same
// ids at once keeps its partial request and its broken resource whatever
// becomes of this one's: breaking one resource takes out that resource's own
// partial request only, and its rows never find another caller's broken
// record. The caller's own refused row with more to follow breaks its open
// update of the ids whatever resource it names.
TEST(PartialRequests, ARefusedResourceEndsOnlyItsCallersOwnRecords) {
  ScriptedApplication application{[] { return 0; }};
  const auto record = [](const char* system, const char* user, int updateType) {
    auto* made = new CMPartialAgentRequest(7, 1, "D", CMResourceType(0));
    made->setFirstRow(CMSystemRoute(system, ""), updateType, user);
    return made;
  };
  const auto ofRow = [](const char* system, const char* user, int updateType) {
    return [=](const CMPartialAgentRequest& held) {
      return held.getSubmitter() == user && held.isOfRow(CMSystemRoute(system, ""), "D", CMResourceType(0), updateType);
    };
  };
  // Bob's update holds the ids on QM2; alice's first row of them on QM1 is
  // refused, and so is her row of them on QM2.
  CMPartialAgentRequest* bobs = record("QM2", "bob", 3);
  bobs->append("<1007;1;");
  ASSERT_EQ(application.savePartialAgentRequest(*bobs), CMAgentApplication::PartialSaved);
  const struct {
    const char* title;
    const char* system;
    const char* user;
    int updateType;
  } refused[] = {
      {"alice on another queue manager", "QM1", "alice", 3},
      {"alice on the same queue manager", "QM2", "alice", 3},
  };
  for (const auto& r : refused) application.refuseResourceRow(record(r.system, r.user, r.updateType), true);
  for (const auto& r : refused) {
    EXPECT_EQ(rowFinds(application, 7, 1, ofRow(r.system, r.user, r.updateType), false),
              CMAgentApplication::BrokenOwnRow)
        << r.title;
  }
  // Bob's own rows take his partial request, its text whole.
  CMPartialAgentRequest* taken = nullptr;
  ASSERT_EQ(application.takePartialRow(7, 1, ofRow("QM2", "bob", 3), false, taken), CMAgentApplication::PartialTaken);
  ASSERT_NE(taken, nullptr);
  EXPECT_STREQ(taken->getText().data(), "<1007;1;");
  ASSERT_EQ(application.savePartialAgentRequest(*taken), CMAgentApplication::PartialSaved);
  // A refused last row ends its own resource alone.
  application.refuseResourceRow(record("QM1", "alice", 3), false);
  EXPECT_EQ(rowFinds(application, 7, 1, ofRow("QM1", "alice", 3), false), CMAgentApplication::PartialOfOtherRow)
      << "alice's resource ended; bob's partial request holds the ids";
  EXPECT_EQ(rowFinds(application, 7, 1, ofRow("QM2", "alice", 3), false), CMAgentApplication::BrokenOwnRow);
  // Bob's own refused row with more to follow, though it names another
  // update type, takes his partial request with it: its last row must never
  // run without that row's text.
  application.refuseResourceRow(record("QM2", "bob", 2), true);
  EXPECT_EQ(rowFinds(application, 7, 1, ofRow("QM2", "bob", 2), false), CMAgentApplication::BrokenOwnRow);
  EXPECT_EQ(application.getPartialAgentRequest(7, 1), nullptr);
  EXPECT_EQ(rowFinds(application, 7, 1, ofRow("QM2", "bob", 3), true), CMAgentApplication::BrokenOwnRow);
  EXPECT_EQ(rowFinds(application, 7, 1, ofRow("QM2", "bob", 3), false), CMAgentApplication::NoPartial);
}

// A resource broken by a dropped partial request stays broken through its
// last row however slowly its rows come: each of them, the last among them,
// is its own broken row (answered 225, nothing runs). Left to age out, its
// last row would update alone: a delete whose first row said NOPURGE would
// run with the PURGE of its last.
TEST(PartialRequests, ABrokenResourceStaysBrokenThroughItsLastRowHoweverLate) {
  const PartialBoundSettings settings("1", "10", "1000");  // 1 clock second: 10 ms of real time
  ScriptedApplication application{[] { return 0; }};
  auto* first = new CMPartialAgentRequest(1007, 1, "PURGE.Q", CMResourceType(0));
  first->setFirstRow(CMSystemRoute("QM1", ""), 3, "alice");
  first->append("<1007;1;1;0;>");
  ASSERT_EQ(application.savePartialAgentRequest(*first), CMAgentApplication::PartialSaved);
  const auto own = [](const CMPartialAgentRequest& held) {
    return held.getSubmitter() == "alice" &&
           held.isOfRow(CMSystemRoute("QM1", ""), "PURGE.Q", CMResourceType(0), 3) != 0;
  };
  const struct {
    const char* title;
    bool last;
  } rows[] = {{"its second row", false}, {"its third row", false}, {"its last row", true}};
  for (const auto& row : rows) {
    agf::sleepFor(std::chrono::milliseconds(2200));  // 2.2 clock seconds: past the age each time
    EXPECT_EQ(rowFinds(application, 1007, 1, own, row.last), CMAgentApplication::BrokenOwnRow)
        << row.title;
  }
  EXPECT_EQ(rowFinds(application, 1007, 1, own, false), CMAgentApplication::NoPartial)
      << "its last row ended the record";
}

// The broken resources kept are bounded, and a full list gives up a record of
// the newcomer's own submitter (or of the one holding most): another caller
// breaking resources by the thousand never frees a caller's ids for a row
// from the middle of its text.
TEST(PartialRequests, AnotherCallersBrokenResourcesNeverPushOutOnesOwn) {
  ScriptedApplication application{[] { return 0; }};
  const auto breakOne = [&](int unitOfWork, const char* user) {
    auto* broken = new CMPartialAgentRequest(unitOfWork, 1, "Q", CMResourceType(0));
    broken->setFirstRow(CMSystemRoute("QM1", ""), 2, user);
    application.breakPartialRequest(broken);
  };
  const auto ofUser = [](const char* user) {
    return [user](const CMPartialAgentRequest& held) { return held.getSubmitter() == user; };
  };
  breakOne(1, "alice");
  const int many = static_cast<int>(CMAgentApplication::kBrokenPartialsKept) + 5;
  for (int i = 0; i < many; ++i) breakOne(100 + i, "mallory");
  EXPECT_EQ(rowFinds(application, 1, 1, ofUser("alice"), false), CMAgentApplication::BrokenOwnRow)
      << "alice's resource stays broken";
  EXPECT_EQ(rowFinds(application, 100, 1, ofUser("mallory"), false), CMAgentApplication::NoPartial)
      << "mallory's oldest went";
  EXPECT_EQ(rowFinds(application, 100 + many - 1, 1, ofUser("mallory"), false),
            CMAgentApplication::BrokenOwnRow);
  // A newcomer without records takes the place of the oldest of the one holding most.
  breakOne(2, "bob");
  EXPECT_EQ(rowFinds(application, 2, 1, ofUser("bob"), false), CMAgentApplication::BrokenOwnRow);
  EXPECT_EQ(rowFinds(application, 1, 1, ofUser("alice"), false), CMAgentApplication::BrokenOwnRow);
}

// Waits for the application to drop the unit of work; each look is a sample
// of another unit of work.
bool droppedSoon(CMAgentApplication& application, int id) {
  return eventually([&] {
    application.dropPendingRequest(application.usePendingRequest(-1, "QM1", CMAgentRequest::GetResourceRequestSet));
    return application.locatePendingRequest(id, "QM1", CMAgentRequest::GetResourceRequestSet) == nullptr;
  });
}

TEST(UncollectedUnitsOfWork, ACompleteUnitNobodyCollectsIsDroppedAfterItsAge) {
  const BoundSettings settings("30", "0");  // 30 clock seconds; the test's clock runs 100 times faster
  ScriptedApplication application{[] { return 0; }};
  agf::TraceCapture capture;
  unitOfWork(application, 1, true, 2);
  unitOfWork(application, 2, false);  // still running: may still have a command listed
  // Held by a sample before it is done: held after it, a hold-up of this
  // process for the age in between would let it go first.
  CMAgentResourceRequestSet* held = unitOfWork(application, 3, false);
  ASSERT_EQ(application.usePendingRequest(3, "QM1", CMAgentRequest::GetResourceRequestSet), held);
  held->getPendingElements().front()->setRequestComplete();
  ASSERT_TRUE(droppedSoon(application, 1));
  EXPECT_TRUE(capture.contains("ZDW unit of work 1 on QM1 dropped: complete, 2 results not collected for"))
      << capture.text();
  EXPECT_NE(application.locatePendingRequest(2, "QM1", CMAgentRequest::GetResourceRequestSet), nullptr);
  EXPECT_EQ(application.locatePendingRequest(3, "QM1", CMAgentRequest::GetResourceRequestSet), held)
      << "a sample holds it";
  application.dropPendingRequest(held);
  EXPECT_TRUE(droppedSoon(application, 3)) << "no longer held";
}

TEST(UncollectedUnitsOfWork, AUnitAgesFromWhenItIsDoneNotFromItsSubmit) {
  const BoundSettings settings("100", "0");  // a second of real time between completion and its sample
  ScriptedApplication application{[] { return 0; }};
  agf::TraceCapture capture;
  // A round in which this process was held up for the whole age between the
  // completion and the sample cannot tell when the unit began to age: another
  // round, with another unit, is taken then.
  bool told = false;
  for (int id = 1; id <= 3 && !told; ++id) {
    CMAgentResourceRequestSet* set = unitOfWork(application, id, false);
    // Its replies take longer than the age, with no sample meanwhile.
    const int64_t submitted = clockSecond();
    ASSERT_TRUE(eventually([&] { return clockSecond() - submitted > 100; }));
    const int64_t completed = clockSecond();
    set->getPendingElements().front()->setRequestComplete();
    application.dropPendingRequest(application.usePendingRequest(-1, "QM1", CMAgentRequest::GetResourceRequestSet));
    if (clockSecond() - completed >= 100) continue;
    told = true;
    EXPECT_EQ(application.locatePendingRequest(id, "QM1", CMAgentRequest::GetResourceRequestSet), set)
        << "done just now: its collect is still to come";
    EXPECT_TRUE(droppedSoon(application, id)) << "uncollected for the age after it was done";
    EXPECT_TRUE(capture.contains("ZDW unit of work " + std::to_string(id) + " on QM1 dropped: complete, 1 results"))
        << capture.text();
  }
  EXPECT_TRUE(told) << "every round was held up for the whole age";
}

// A drop's record is the dropped unit's own: a submit of its LUWID for
// another queue manager, route or user leaves it (that caller's next collect
// of its own answers 225), and only a submit of the same LUWID, MGSYS,
// THRUMGSYS and user forgets it.
TEST(UncollectedUnitsOfWork, OnlyASubmitOfItsOwnForgetsADrop) {
  const struct {
    const char* title;
    const char* system;
    const char* through;
    const char* submitter;
    bool forgets;
  } cases[] = {
      {"another queue manager", "QM2", "", "alice", false},
      {"another route", "QM1", "QMX", "alice", false},
      {"another user", "QM1", "", "bob", false},
      {"its own", "QM1", "", "alice", true},
      {"its own, MGSYS with a trailing blank", "QM1 ", "", "alice", true},
  };
  for (const auto& c : cases) {
    const BoundSettings settings("0", "1");  // a unit of two results goes when the next one comes
    ScriptedApplication application{[] { return 0; }};
    CMAgentResourceRequestSet* dropped = unitOfWork(application, 777, false, 2);
    dropped->setSubmitter("alice");
    dropped->getPendingElements().front()->setRequestComplete();
    auto* submitted = new CMAgentResourceRequestSet(777, CMAgentRequest::GetResourceRequestSet, c.system, &application);
    submitted->setThroughSystemName(c.through);
    submitted->setSubmitter(c.submitter);
    application.definePendingRequest(*submitted);  // drops alice's unit first, then registers
    EXPECT_EQ(application.locatePendingRequest(777, "QM1", CMAgentRequest::GetResourceRequestSet), submitted)
        << c.title << ": alice's unit was dropped";
    EXPECT_EQ(application.takeDroppedUnit(777, "QM1", "", "alice"), !c.forgets) << c.title;
  }
}

TEST(UncollectedUnitsOfWork, OverTheResultCapTheUnitsIdleLongestGoFirst) {
  const BoundSettings settings("0", "5");
  ScriptedApplication application{[] { return 0; }};
  agf::TraceCapture capture;
  // Checked as each new unit of work is registered; among units idle alike,
  // the one registered first counts as idle longest.
  unitOfWork(application, 1, true, 3);
  unitOfWork(application, 2, true, 2);
  unitOfWork(application, 3, true, 1);
  EXPECT_NE(application.locatePendingRequest(1, "QM1", CMAgentRequest::GetResourceRequestSet), nullptr)
      << "5 results were within the cap when unit 3 came";
  unitOfWork(application, 4, false);
  EXPECT_EQ(application.locatePendingRequest(1, "QM1", CMAgentRequest::GetResourceRequestSet), nullptr);
  EXPECT_NE(application.locatePendingRequest(2, "QM1", CMAgentRequest::GetResourceRequestSet), nullptr);
  EXPECT_NE(application.locatePendingRequest(3, "QM1", CMAgentRequest::GetResourceRequestSet), nullptr);
  EXPECT_TRUE(capture.contains("ZDW unit of work 1 on QM1 dropped")) << capture.text();
  EXPECT_TRUE(capture.contains("(ZDW_UOW_MAX_RESULTS)"));
}

// The dropped units of work remembered for their collect are bounded, and a
// full list gives up a drop of the newcomer's own submitter (or of the one
// holding most): another caller's units dropped by the thousand never turn a
// caller's RC 225 into a collect with no row.
TEST(UncollectedUnitsOfWork, AnotherCallersDropsNeverPushOutOnesOwn) {
  const BoundSettings settings("0", "1");  // a unit of two results goes when the next one comes
  ScriptedApplication application{[] { return 0; }};
  agf::TraceCapture capture;  // a line for each drop
  const auto unitOf = [&](int id, const char* user) {
    CMAgentResourceRequestSet* set = unitOfWork(application, id, false, 2);
    set->setSubmitter(user);
    set->getPendingElements().front()->setRequestComplete();
  };
  unitOf(1, "alice");
  const int many = static_cast<int>(CMAgentApplication::kDroppedUnitsKept) + 5;
  for (int i = 0; i < many; ++i) unitOf(100 + i, "mallory");
  unitOfWork(application, 99, false);  // drops the last of mallory's
  EXPECT_TRUE(application.takeDroppedUnit(1, "QM1", "", "alice")) << "alice's drop is still told";
  EXPECT_FALSE(application.takeDroppedUnit(100, "QM1", "", "mallory")) << "mallory's oldest went";
  EXPECT_TRUE(application.takeDroppedUnit(100 + many - 1, "QM1", "", "mallory"));
}

}  // namespace
