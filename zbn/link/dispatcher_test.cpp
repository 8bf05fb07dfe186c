#include "zbn/link/dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/broker_command.h"
#include "zbn/link/receiver.h"

namespace zbn {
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

}  // namespace
}  // namespace zbn
