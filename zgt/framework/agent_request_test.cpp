// Requests, configured systems and the system-command, connect, discovery and
// properties requests.
#include "zgt/framework/agent_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "rw/collstr.h"
#include "zgt/framework/configured_system.h"
#include "zgt/framework/pending_requests.h"
#include "zgt/framework/system_requests.h"
#include "zgt/framework/testing/filter_request.h"
#include "zgt/framework/testing/test_environment.h"

namespace {

using namespace zgt;
using zgt::testing::ScriptedApplication;

// The completion comes first here, so the wait must find the request already done instead of
// blocking for an event that has already passed.
TEST(AgentRequest, CompletionBeforeTheWait) {
  ScriptedApplication application([] { return 0; });
  CMAgentRequest request(CMAgentRequest::ConnectRequest, &application);
  EXPECT_EQ(request.isDone(), 0);
  request.setRequestComplete();
  zgt::testing::runWithWatchdog("wait after completion", 60, [&] { request.waitForRequestToFinish(); });
  EXPECT_EQ(request.isDone(), 1);
  request.waitForRequestToFinish();  // done stays done
}

// Repeated 20 times because the scheduler decides whether the completion lands before the wait or
// in the middle of it; both orders must end the wait.
TEST(AgentRequest, CompletionDuringTheWait) {
  ScriptedApplication application([] { return 0; });
  for (int round = 0; round < 20; ++round) {
    CMAgentRequest request(CMAgentRequest::PropertiesRequest, &application);
    zgt::testing::runWithWatchdog("wait while another thread completes", 60, [&] {
      std::thread completer([&] { request.setRequestComplete(); });
      request.waitForRequestToFinish();
      // The request lives on this round's stack, so the completer must have finished before the
      // round ends and destroys it.
      completer.join();
    });
    EXPECT_EQ(request.isDone(), 1);
  }
}

// A waiter that sees the request done may delete it at once: it returns only
// once the completer, who marks it done under the request's lock, has let go.
TEST(AgentRequest, ABoundedWaitEndsOnlyOnceTheCompleterHasLetGo) {
  // On the heap, since the waiter thread itself deletes the request as soon as its wait returns.
  auto request = std::make_unique<CMAgentRequest>();
  std::atomic<bool> returned{false};
  std::thread waiter;
  {
    // With this outer hold, setRequestComplete() below marks the request done while this thread
    // still has the lock: the very moment at which isDone() is already 1 but deleting would be too
    // early.
    CMSerializedObjectHold completer(*request, LockExclusive);
    waiter = std::thread([&] {
      EXPECT_TRUE(request->waitForRequestUntil(std::chrono::steady_clock::time_point::max(), [] { return false; }));
      returned = true;
      request.reset();
    });
    request->setRequestComplete();
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Goes on once the waiter is seen queued on the lock, has returned too early, or 60 seconds
    // have passed. Without this loop the check below could pass merely because the waiter had not
    // run yet.
    while (request->lockWaiters() == 0 && !returned && std::chrono::steady_clock::now() < bound)
      std::this_thread::yield();
    EXPECT_FALSE(returned.load()) << "the waiter went on while the completer still held the request";
  }
  // Joined only after the block has given back the lock; inside it the waiter would need the lock
  // this thread holds, and neither would go on.
  waiter.join();
  EXPECT_TRUE(returned.load());
}

TEST(AgentRequest, ABoundedWaitEndsAtItsDeadlineOrAStop) {
  CMAgentRequest request;
  EXPECT_FALSE(request.waitForRequestUntil(std::chrono::steady_clock::now(), [] { return false; }));
  // There is no deadline to reach here, so only the stop condition can end the wait.
  EXPECT_FALSE(request.waitForRequestUntil(std::chrono::steady_clock::time_point::max(), [] { return true; }));
  request.setRequestComplete();
  // Being done wins: the deadline has passed and the stop holds, yet the result is true.
  EXPECT_TRUE(request.waitForRequestUntil(std::chrono::steady_clock::now(), [] { return true; }));
}

TEST(AgentRequest, DefaultRequestHasADefinedTypeOutsideTheKnownOnes) {
  CMAgentRequest request;
  // The known types run from 0 to 6; a request built without a type has UnknownRequest, -1, and so
  // meets the first condition.
  EXPECT_TRUE(request.getRequestType() < 0 || request.getRequestType() > 6);
  EXPECT_EQ(request.getApplication(), nullptr);
  EXPECT_EQ(request.getCfgSys(), nullptr);
  EXPECT_EQ(request.isA(), 32511);
}

TEST(AgentRequest, ConfiguredSystemIsLookedUpOnce) {
  ScriptedApplication application([] { return 0; });
  // Built before QM1 is registered, so its one lookup finds nothing, and the later registration
  // does not change that.
  CMAgentCfgSysRequest early(CMAgentRequest::ConnectRequest, "QM1", &application);
  auto* system = new CMDirectConnectedCfgSys("QM1", 0);
  application.defineNewConnection(*system);
  EXPECT_EQ(early.getCfgSys(), nullptr);
  EXPECT_STREQ(early.getCfgSysName().data(), "QM1");
  CMAgentCfgSysRequest late(CMAgentRequest::ConnectRequest, "QM1", &application);
  // The registry keeps the pointer it was given, so the lookup yields the same object and not just
  // an equal one.
  EXPECT_EQ(late.getCfgSys(), system);
  late.clearConfigSys();
  EXPECT_EQ(late.getCfgSys(), nullptr);
  CMAgentCfgSysRequest without(CMAgentRequest::ConnectRequest, "QM1", nullptr);
  EXPECT_EQ(without.getCfgSys(), nullptr);
}

// The application's registry searches with a plain CMConnectedCfgSys key of version 0, so direct
// and indirect systems must equal a plain one of the same name whatever their version, here 5
// against 0.
TEST(ConfiguredSystems, EqualityByClassIdAndExactName) {
  CMConnectedCfgSys plain("QM1", 0);
  CMDirectConnectedCfgSys direct("QM1", 5);
  CMIndirectConnectedCfgSys indirect("QM1", 0, nullptr);
  CMConnectedCfgSys lower("qm1", 0);
  RWCollectableString text("QM1");
  EXPECT_EQ(plain.isA(), 32507);
  EXPECT_EQ(direct.isA(), 32507);
  EXPECT_EQ(indirect.isA(), 32507);
  EXPECT_TRUE(direct.isEqual(&plain));
  EXPECT_TRUE(plain.isEqual(&indirect));
  EXPECT_FALSE(plain.isEqual(&lower));
  // The same text in an object of another class is not equal.
  EXPECT_FALSE(plain.isEqual(&text));
  EXPECT_EQ(direct.getVersionNumber(), 5);
  CMSerializedObject object;
  EXPECT_EQ(object.isA(), 32506);
  CMAgentResourceRequestSet set(1, CMAgentRequest::GetResourceRequestSet, "", nullptr);
  EXPECT_EQ(set.isA(), 32508);
  CMPartialAgentRequest partial(1, 2);
  EXPECT_EQ(partial.isA(), 32505);
}

// The count matters when a system is removed from the application: removal goes on taking out
// dependent systems until the count is 0 or none of them is registered.
TEST(ConfiguredSystems, IndirectSystemsCountOnTheirDirectSystem) {
  CMDirectConnectedCfgSys direct("D", 0);
  EXPECT_EQ(direct.isConnectedTo(direct), 0);
  {
    CMIndirectConnectedCfgSys one("I1", 0, &direct);
    auto* two = new CMIndirectConnectedCfgSys("I2", 0, &direct);
    EXPECT_EQ(direct.getConnectCount(), 2);
    // The match goes by name, so a temporary named D serves as well as the direct system itself;
    // the lower-case d does not.
    EXPECT_EQ(one.isConnectedTo(CMConnectedCfgSys("D", 0)), 1);
    EXPECT_EQ(one.isConnectedTo(CMConnectedCfgSys("d", 0)), 0);
    delete two;
    EXPECT_EQ(direct.getConnectCount(), 1);
    // A copy counts for itself, taking the count from 1 to 2. Were it not counted, the two
    // destructors at the end of the block would lower the count once too often.
    CMIndirectConnectedCfgSys copy(one);
    EXPECT_EQ(direct.getConnectCount(), 2);
  }
  EXPECT_EQ(direct.getConnectCount(), 0);
  CMIndirectConnectedCfgSys orphan("I3", 0, nullptr);
  EXPECT_EQ(orphan.isConnectedTo(direct), 0);
  EXPECT_EQ(orphan.getConnectCount(), 0);
}

TEST(ConfiguredSystems, AlternateSystemName) {
  char host[65];
  getAltHostName(host);
  EXPECT_LE(std::strlen(host), 64u);
  EXPECT_EQ(getAltSystemNameLength(), static_cast<int>(std::strlen(host)));
  // A buffer of one byte has room for the terminator alone; the x shows that it really is written.
  char one[1] = {'x'};
  getAltSystemName(one, 1);
  EXPECT_EQ(one[0], '\0');
  char ten[10];
  getAltSystemName(ten, sizeof ten);
  // Ten bytes hold nine characters and the terminator, so a longer name is cut; substr gives the
  // whole name when it is shorter.
  EXPECT_EQ(std::string(host).substr(0, 9), ten);
}

TEST(SystemRequests, ConnectRequestReportsVersionOrNotConnected) {
  ScriptedApplication application([] { return 0; });
  application.defineNewConnection(*new CMDirectConnectedCfgSys("QMREG", 7));
  CMAgentConnectRequest registered("QMREG", &application);
  registered.process();
  registered.waitForRequestToFinish();
  EXPECT_EQ(registered.getReturnCode(), 0);
  EXPECT_EQ(registered.getVersion(), 7);
  // An unregistered name still completes the request, with return code 4, so the wait ends instead
  // of hanging.
  CMAgentConnectRequest unknown("QMNONE", &application);
  unknown.process();
  unknown.waitForRequestToFinish();
  EXPECT_EQ(unknown.getReturnCode(), 4);
  EXPECT_EQ(unknown.getReasonCode(), 0);
  EXPECT_EQ(unknown.getVersion(), 0);
}

TEST(SystemRequests, FactoriesAndResults) {
  ScriptedApplication application([] { return 0; });
  CMAttributeSet attributes("<26;0;1;host;>", 1);
  std::unique_ptr<CMAgentCommandRequest> command(application.createSystemCommandRequest("QM1", "VIA", 3, attributes));
  EXPECT_EQ(command->getCommandType(), 3);
  EXPECT_STREQ(command->getSystemName().data(), "QM1");
  EXPECT_STREQ(command->getViaSystemName().data(), "VIA");
  EXPECT_TRUE(command->getAttributes() == attributes);
  EXPECT_EQ(command->getRequestType(), CMAgentRequest::SystemCommandRequest);

  std::unique_ptr<CMAgentDiscoveryRequest> discovery(application.createDiscoveryRequest());
  EXPECT_EQ(discovery->getConfiguredSystemNames().entries(), 0u);
  discovery->getConfiguredSystemNames().append(new CMCollectableString("QM1"));

  std::unique_ptr<CMAgentPropertiesRequest> properties(application.createPropertiesRequest(1));
  auto* first = new CMAttributeSet("<26;0;1;a;>", 1);
  auto* second = new CMAttributeSet("<26;0;1;b;>", 1);
  // The sets are compared by address below: the request must hold these very objects, in the order
  // they were returned.
  properties->returnAttributeSet(*first);
  properties->returnAttributeSet(*second);
  ASSERT_EQ(properties->getAttributeSets().size(), 2u);
  EXPECT_EQ(properties->getAttributeSets()[0], first);
  EXPECT_EQ(properties->getAttributeSets()[1], second);
  EXPECT_EQ(properties->getPropertiesRequestType(), 1);
}

}  // namespace
