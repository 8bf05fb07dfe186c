// The application's registries: configured systems with their cascade,
// pending request sets by correlator id, partial requests, the walks.
#include <gtest/gtest.h>

#include <vector>

#include "agf/ras1.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/testing/filter_request.h"

namespace {

using zgt::CMAgentRequest;
using zgt::CMAgentResourceRequestSet;
using zgt::CMConnectedCfgSys;
using zgt::CMDirectConnectedCfgSys;
using zgt::CMIndirectConnectedCfgSys;
using zgt::CMPartialAgentRequest;
using zgt::testing::ScriptedApplication;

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
