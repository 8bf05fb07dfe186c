#include "zbn/link/dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/link/receiver.h"
#include "zbn/runtime/subscription.h"

namespace zbn {

// The receiver as its pass stands once it reads the reply queue, and its
// time-out scan, without a queue manager.
class ZBN_Qmgr_ReceiverTestAccess {
 public:
  static void startReading(ZBN_Qmgr_Receiver& receiver) { receiver.receiving_.store(1); }
  static int scanTimeouts(ZBN_Qmgr_Receiver& receiver) { return receiver.scanTimeouts(60); }
};

namespace {

using testing::MessageCapture;

TEST(DispatcherNames, AMissingNameGivesStatus309AndOneMessage) {
  const std::string empty;
  struct Case {
    const char* name;
    const char* qmgr;
    const char* reply;
    const char* model;
  };
  const Case cases[] = {
      {"no queue manager", nullptr, "R", "M"},
      {"empty reply queue", "QM", "", "M"},
      {"no model queue", "QM", "R", nullptr},
      {"all three missing", "", nullptr, ""},
  };
  for (const Case& c : cases) {
    MessageCapture log;
    ZBN_Qmgr_Dispatcher dispatcher(c.qmgr, c.reply, c.model);
    EXPECT_EQ(dispatcher.getDispatcherStatus(), 309) << c.name;
    EXPECT_EQ(log.ids(), std::vector<std::string>{"ZBNA049E"}) << c.name;
    EXPECT_EQ(log.messages().at(0).key, "zbnaqdsp.000") << c.name;
    // A dispatcher that is not usable does nothing when started.
    dispatcher.start();
    dispatcher.waitForThreadToFinish();
    EXPECT_EQ(dispatcher.isConnected(), 0) << c.name;
  }
}

TEST(DispatcherNames, ALongNameKeepsItsFirst48Characters) {
  MessageCapture log;
  const std::string sixty = "QUEUE.MANAGER.NAME.OF.SIXTY.CHARACTERS.0123456789.ABCDEFGHIJ";
  ASSERT_EQ(sixty.size(), 60u);
  ZBN_Qmgr_Dispatcher dispatcher(sixty.c_str(), sixty.c_str(), "M");
  EXPECT_EQ(dispatcher.getDispatcherStatus(), 0);
  EXPECT_EQ(std::string(dispatcher.getQmgrName()), sixty.substr(0, 48));
  EXPECT_EQ(dispatcher.getReceiver()->getActualReplyQName(), sixty.substr(0, 48));
  EXPECT_TRUE(log.messages().empty());
}

class RefusingHandler : public ZBN_Qmgr_ReplyHandler {
 public:
  void processReply(ZBN_Qmgr_Request*) override {}
  int processTimeout(ZBN_Qmgr_Request*) override { return 0; }
};

TEST(DispatcherRequests, ARequestBeforeTheFirstConnectionIsRefusedAndStaysInactive) {
  MessageCapture log;
  ZBN_Qmgr_Dispatcher dispatcher("QM", "R", "M");
  RefusingHandler handler;
  char text[] = "<Broker/>";
  std::unique_ptr<ZBN_Qmgr_VXSICommand> command(
      ZBN_Qmgr_VXSICommand::buildCommand(text, &dispatcher, &handler, 60, 0));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->issueRequest(), 0);
  EXPECT_EQ(command->isActive(), 0);
}

// The handler's side of a request given up: how often, and with which reason.
class CountingHandler : public ZBN_Qmgr_ReplyHandler {
 public:
  void processReply(ZBN_Qmgr_Request*) override { ++replies; }
  int processTimeout(ZBN_Qmgr_Request* request) override {
    timeoutRCs.push_back(request->getLastPutRC());
    return 0;
  }
  int replies = 0;
  std::vector<int> timeoutRCs;
};

// Before a pass reads the reply queue, or after it has ended, nobody would
// read an answer: a command handed over then is given up at once, unsent
// (listed, it would wait unanswered until a pass that a stop never brings);
// a deregistration is put but not kept for the next pass.
TEST(ReceiverRequests, WithNoPassReadingACommandIsGivenUpUnsentAndADeregistrationIsNotKept) {
  MessageCapture log;
  ZBN_Qmgr_Dispatcher dispatcher("QM", "R", "M");
  ZBN_Qmgr_Receiver* receiver = dispatcher.getReceiver();
  ASSERT_EQ(receiver->isReceiving(), 0);
  CountingHandler handler;
  int puts = 0;
  const auto put = [&] {
    ++puts;
    return 1;
  };

  char text[] = "<Broker/>";
  std::unique_ptr<ZBN_Qmgr_VXSICommand> command(
      ZBN_Qmgr_VXSICommand::buildCommand(text, &dispatcher, &handler, 60, 0));
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(receiver->registerAndPut(command.get(), put), 0);
  EXPECT_EQ(puts, 0) << "sent though no answer would be read";
  EXPECT_EQ(handler.timeoutRCs, std::vector<int>{2059});
  EXPECT_EQ(command->isActive(), 0);

  ZBN_Qmgr_Subscription registration(new ZBN_VX_Message, &dispatcher, &handler, nullptr);
  ZBN_Qmgr_Subscription deregistration(new ZBN_VX_Message, &dispatcher, &handler, &registration);
  EXPECT_EQ(receiver->registerAndPut(&deregistration, put), 1);
  EXPECT_EQ(puts, 1);
  EXPECT_EQ(deregistration.isActive(), 0) << "kept for the next pass";
  EXPECT_EQ(handler.replies, 0);
  EXPECT_EQ(handler.timeoutRCs.size(), 1u);
}

// A timed-out command reaches its handler already inactive, as a replied one
// does: the handler may hand it to its owner, who can issue it again at once.
// Kept outstanding (the handler answers non-zero), it is active again after
// the scan; ended, it stays inactive and is no longer listed.
class TimeoutHandler : public ZBN_Qmgr_ReplyHandler {
 public:
  void processReply(ZBN_Qmgr_Request*) override {}
  int processTimeout(ZBN_Qmgr_Request* request) override {
    activeSeen.push_back(request->isActive());
    return keep ? 1 : 0;
  }
  bool keep = false;
  std::vector<int> activeSeen;
};

TEST(ReceiverRequests, ATimedOutCommandIsInactiveBeforeItsHandlerRuns) {
  MessageCapture log;
  ZBN_Qmgr_Dispatcher dispatcher("QM", "R", "M");
  ZBN_Qmgr_Receiver* receiver = dispatcher.getReceiver();
  ZBN_Qmgr_ReceiverTestAccess::startReading(*receiver);
  TimeoutHandler handler;
  char text[] = "<Broker/>";
  // A reply time-out of -1: due at once.
  std::unique_ptr<ZBN_Qmgr_VXSICommand> command(ZBN_Qmgr_VXSICommand::buildCommand(text, &dispatcher, &handler, -1, 0));
  ASSERT_NE(command, nullptr);
  command->holdForLink();  // as the dispatcher's acceptance does
  ASSERT_EQ(receiver->registerAndPut(command.get(), [] { return 1; }), 1);
  ASSERT_EQ(command->isActive(), 1);

  handler.keep = true;
  ZBN_Qmgr_ReceiverTestAccess::scanTimeouts(*receiver);
  EXPECT_EQ(handler.activeSeen, std::vector<int>{0});
  EXPECT_EQ(command->isActive(), 1) << "kept outstanding";
  EXPECT_EQ(command->isHeldByLink(), 1);

  handler.keep = false;
  ZBN_Qmgr_ReceiverTestAccess::scanTimeouts(*receiver);
  EXPECT_EQ(handler.activeSeen, (std::vector<int>{0, 0}));
  EXPECT_EQ(command->isActive(), 0);
  EXPECT_EQ(command->isHeldByLink(), 0) << "no longer listed";
  ZBN_Qmgr_ReceiverTestAccess::scanTimeouts(*receiver);
  EXPECT_EQ(handler.activeSeen.size(), 2u) << "an ended command is not scanned again";
}

}  // namespace
}  // namespace zbn
