/*
 * Checks requests, subscriptions and commands against a dispatcher double: when they are issued,
 * which replies they match, who frees what and when a command times out. Allocation failures are
 * produced by replacing the nothrow forms of operator new for the whole program, steered by a
 * countdown that a test sets just before the call and clears after it. Ownership is mostly checked
 * indirectly, by a leak check on the run.
 */
#include "zbn/runtime/requests.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "clock/clock.h"
#include "rw/factory.h"
#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/dispatcher_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/runtime/subscription.h"

// Allocation failures on request: with the countdown at k + 1, k nothrow
// allocations of this program succeed and the next one fails.
namespace {
// Zero means that no failure is planned.
std::atomic<int> nothrowCountdown{0};
void failNothrowAllocationAfter(int successes) { nothrowCountdown = successes + 1; }

// Only the nothrow forms are replaced; they take their memory from the ordinary
// forms, so every delete of the program still matches its new.
void* allocateOrFail(void* (*allocate)(std::size_t), std::size_t size) noexcept {
  // With successes = 1 the countdown starts at 2: the first allocation takes it to 1 and succeeds,
  // the second finds 1 and gets null, and at 0 later ones succeed again.
  if (nothrowCountdown.load() > 0 && nothrowCountdown.fetch_sub(1) == 1) return nullptr;
  // The ordinary forms throw when memory runs out; an exception leaving this noexcept function
  // would end the program, so it becomes the null that nothrow callers expect.
  try {
    return allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
}  // namespace

// Being a global replacement, it also reaches the nothrow allocations inside the code under test,
// such as the reply wrapper in addReply.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrFail([](std::size_t n) { return ::operator new(n); }, size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocateOrFail([](std::size_t n) { return ::operator new[](n); }, size);
}

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::DispatcherDouble;
using testing::MessageCapture;

// Exists because a request built with a null handler gets status 301; these tests need no
// callbacks.
class Handler : public ZBN_Qmgr_ReplyHandler {
 public:
  void processReply(ZBN_Qmgr_Request*) override {}
  int processTimeout(ZBN_Qmgr_Request*) override { return 0; }
};

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override { agent_.install(); }
  void TearDown() override { agent_.uninstall(); }
  MessageCapture log_;
  AgentDouble agent_;
  DispatcherDouble dispatcher_;
  Handler handler_;
};

TEST_F(RequestTest, IssueFollowsTheDispatchersState) {
  struct Case {
    const char* name;
    bool connected, quiescing, activeBefore;
    int issued;
    size_t queued;
  };
  // An active request counts as issued but is not queued twice, hence 1 with an empty queue.
  // Quiescing comes first: even an active request is then refused, though it stays active.
  const Case cases[] = {
      {"disconnected", false, false, false, 0, 0},
      {"quiescing", true, true, false, 0, 0},
      {"connected", true, false, false, 1, 1},
      {"already active", true, false, true, 1, 0},
      {"already active while quiescing", true, true, true, 0, 0},
  };
  for (const Case& c : cases) {
    // A fresh dispatcher for each case, so the queue size counts this case's request alone.
    DispatcherDouble dispatcher;
    dispatcher.connected = c.connected;
    dispatcher.quiescing = c.quiescing;
    ZBN_Qmgr_Subscription request(new ZBN_VX_Message, &dispatcher, &handler_, nullptr);
    if (c.activeBefore) request.setActive(1);
    EXPECT_EQ(request.issueRequest(), c.issued) << c.name;
    EXPECT_EQ(dispatcher.pending.size(), c.queued) << c.name;
    EXPECT_EQ(request.isActive(), c.activeBefore || c.queued == 1 ? 1 : 0) << c.name;
  }
}

TEST_F(RequestTest, ADefaultRequestHasStatus301AndIsNeverIssued) {
  ZBN_Qmgr_Request request;
  EXPECT_EQ(request.getRequestStatus(), 301);
  EXPECT_EQ(request.issueRequest(), 0);
  EXPECT_EQ(request.getRequestType(), 0);
  // The message is still taken over although the dispatcher is missing, so nothing has to be
  // deleted here.
  ZBN_Qmgr_Request missing(new ZBN_VX_Message, nullptr, &handler_);
  EXPECT_EQ(missing.getRequestStatus(), 301);
  EXPECT_EQ(missing.issueRequest(), 0);
  // Only the request with the missing dispatcher logs; the default constructor sets 301 silently.
  ASSERT_EQ(log_.messages().size(), 1u);
  EXPECT_EQ(log_.messages()[0].id, "ZBNA049E");
  EXPECT_EQ(log_.messages()[0].key, "zbnaqreq.002");
}

TEST_F(RequestTest, TheFactoryKnowsTheRequestClasses) {
  EXPECT_NE(getRWFactory()->classID("ZBN_Qmgr_Request"), RWNIL_CLASSID);
  EXPECT_NE(getRWFactory()->classID("CollectedReplyMessage"), RWNIL_CLASSID);
  RWCollectable* made = getRWFactory()->create("ZBN_Qmgr_Request");
  ASSERT_NE(made, nullptr);
  // The factory builds by class name through the default constructor, which explains the 301.
  EXPECT_EQ(static_cast<ZBN_Qmgr_Request*>(made)->getRequestStatus(), 301);
  delete made;
}

TEST_F(RequestTest, RepliesComeBackInFilingOrderAndTheRestGoWithTheRequest) {
  // Made on the heap so that it can be deleted while two replies are still filed.
  auto* request = new ZBN_Qmgr_Subscription(new ZBN_VX_Message, &dispatcher_, &handler_, nullptr);
  std::vector<ZBN_VX_Message*> filed;
  for (int i = 0; i < 4; ++i) {
    filed.push_back(new ZBN_VX_Message);
    EXPECT_EQ(request->addReply(filed.back()), 1);
  }
  EXPECT_EQ(request->getReplyCount(), 4);
  for (int i = 0; i < 2; ++i) {
    ZBN_VX_Message* reply = request->getNextReply();
    // Compares pointers: the very message that was filed comes back, and from then on the caller
    // must delete it.
    EXPECT_EQ(reply, filed[i]);
    delete reply;
  }
  delete request;  // the two left are deleted with it (the leak check would see them)
}

// The timeout is 2 seconds. At t0 + 2 nothing remains but the timeout is not yet exceeded; at t0 +
// 3 the remaining time is -1 and it is.
TEST_F(RequestTest, ACommandTimesOutOnlyAfterItsWholeTimeout) {
  ZBN_Qmgr_VXSICommand command(new ZBN_VX_Message, &dispatcher_, &handler_, 2);
  command.setActive(1);
  const time_t t0 = command.getActivationTime();
  // Steps of the platform clock (scaled in this program): wait for t0 + 2, then t0 + 3.
  auto waitFor = [](time_t when) {
    while (agf::nowSeconds() < when) std::this_thread::yield();
  };
  waitFor(t0 + 2);
  // The exact values hold for this one second only, so the block is skipped when the thread wakes
  // later.
  if (agf::nowSeconds() == t0 + 2) {
    EXPECT_EQ(command.getRemainingTime(), 0);
    EXPECT_EQ(command.timeoutExceeded(), 0);
  }
  waitFor(t0 + 3);
  if (agf::nowSeconds() == t0 + 3) {
    EXPECT_EQ(command.getRemainingTime(), -1);
    EXPECT_EQ(command.timeoutExceeded(), 1);
  }
  // Holds however late the thread runs, so something is checked even when both blocks above were
  // skipped.
  EXPECT_LE(command.getRemainingTime(), -1);
}

// A null or empty name must leave both the flag and the user id in the message as they were; a
// real name sets both.
TEST_F(RequestTest, AlternateUserNeedsAName) {
  struct Case {
    const char* name;
    char* user;
    int flag;
    const char* userIdAfter;
  };
  char empty[] = "";
  char admin[] = "brkadmin";
  const Case cases[] = {{"null", nullptr, 0, "before"}, {"empty", empty, 0, "before"}, {"a name", admin, 1, "brkadmin"}};
  for (const Case& c : cases) {
    auto* message = new ZBN_VX_Message;
    message->setUserId("before");
    // The command owns the message, so message is read only while the command lives.
    ZBN_Qmgr_VXSICommand command(message, &dispatcher_, &handler_, 60);
    command.setAlternateUserId(c.user);
    EXPECT_EQ(command.useAlternateUserId(), c.flag) << c.name;
    EXPECT_EQ(message->userId(), c.userIdAfter) << c.name;
  }
}

TEST_F(RequestTest, BuildCommandWritesTheTextWithoutItsTerminator) {
  char text[] = "<Broker uuid=\"1\"/>";
  ZBN_Qmgr_VXSICommand* command = ZBN_Qmgr_VXSICommand::buildCommand(text, &dispatcher_, &handler_, 45, 0);
  ASSERT_NE(command, nullptr);
  // Built from the stated length: the text has 18 characters, and a counted terminator would make
  // 19 and break the equality.
  EXPECT_EQ(std::string(command->getRequest()->bufferPointer(), command->getRequest()->messageLength()), text);
  EXPECT_EQ(command->getRequestType(), 2);
  EXPECT_EQ(command->getReplyTimeout(), 45);
  delete command;
}

TEST_F(RequestTest, BuildCommandWithAFailingAllocationLeavesNothingBehind) {
  char text[] = "<x/>";
  // 0: the message cannot be had; 1: the message is made and the command cannot be.
  for (int successes : {0, 1}) {
    failNothrowAllocationAfter(successes);
    ZBN_Qmgr_VXSICommand* command = ZBN_Qmgr_VXSICommand::buildCommand(text, &dispatcher_, &handler_, 45, 0);
    // Cleared at once, so that a countdown not used up cannot hit a later allocation.
    nothrowCountdown = 0;
    EXPECT_EQ(command, nullptr) << successes;  // the leak check sees a message left behind
  }
  // Neither failure is logged; the null result is the caller's only sign.
  EXPECT_TRUE(log_.messages().empty());
}

// Follows the id through a put: cleared first, then present only in the message, and matched once
// setMessageIdAfterPut has copied it.
TEST_F(RequestTest, ACommandMatchesOnlyTheIdItsPutGaveIt) {
  ZBN_Qmgr_VXSICommand command(new ZBN_VX_Message, &dispatcher_, &handler_, 60);
  ZBN_VX_Message reply;
  VXBYTE id[24];
  std::memset(id, 0x5A, sizeof id);
  reply.setCorrelationId(id);
  command.setMessageIdBeforePut();
  EXPECT_EQ(command.matchReply(&reply), 0) << "put in progress";
  command.getRequest()->setMessageId(id);  // what the put writes
  EXPECT_EQ(command.matchReply(&reply), 0) << "not yet taken under the lock";
  command.setMessageIdAfterPut();
  EXPECT_EQ(command.matchReply(&reply), 1);
  // Its correlation id was never set, so it differs from the 0x5A bytes the command now expects.
  ZBN_VX_Message zero;
  EXPECT_EQ(command.matchReply(&zero), 0);
}

TEST_F(RequestTest, ASubscriptionMatchesItsCorrelationId) {
  auto* message = new ZBN_VX_Message;
  VXBYTE id[24];
  std::memset(id, 0x21, sizeof id);
  message->setCorrelationId(id);
  ZBN_Qmgr_Subscription registration(message, &dispatcher_, &handler_, nullptr);
  auto* endMessage = new ZBN_VX_Message;
  endMessage->setCorrelationId(id);
  // Points at registration, which is declared earlier and therefore destroyed later.
  ZBN_Qmgr_Subscription deregistration(endMessage, &dispatcher_, &handler_, &registration);
  EXPECT_EQ(registration.isDeregister(), 0);
  EXPECT_EQ(deregistration.isDeregister(), 1);
  EXPECT_EQ(deregistration.getOriginalSubscription(), &registration);
  ZBN_VX_Message publication;
  publication.setCorrelationId(id);
  EXPECT_EQ(registration.matchReply(&publication), 1);
  // Registration and deregistration carry the same correlation id, so one incoming message answers
  // either of them.
  EXPECT_EQ(deregistration.matchReply(&publication), 1);
  publication.setCorrelationId(nullptr);
  EXPECT_EQ(registration.matchReply(&publication), 0);
}

TEST_F(RequestTest, AReplyThatCannotBeFiledIsDeletedWithMessage42) {
  agent_.nodeSet = 1;
  ZBN_Qmgr_Subscription request(new ZBN_VX_Message, &dispatcher_, &handler_, nullptr);
  auto* reply = new ZBN_VX_Message;
  // The reply already exists, so the next nothrow allocation is the wrapper inside addReply.
  failNothrowAllocationAfter(0);
  EXPECT_EQ(request.addReply(reply), 0);  // the leak check sees it if it was not deleted
  nothrowCountdown = 0;
  EXPECT_EQ(request.getReplyCount(), 0);
  ASSERT_EQ(log_.ids(), std::vector<std::string>{"ZBNA042E"});
  EXPECT_EQ(agent_.productEvents().size(), 1u);
}

}  // namespace
}  // namespace zbn
