// The reply-counting rule of on-demand inquiries, replies built with the PCF
// builders and fed to DemandCommand::Process as the reply loop would, with the
// request handed over to a request server as Execute does.
#include "zvx/requests/demand_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "agf/ras1.h"
#include "zvx/model/request_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/exceptions.h"
#include "zvx/runtime/pcf_message.h"

namespace zvx {
namespace {

using testing::NewReply;
using testing::Received;
using testing::ReplyHeader;

// The smallest concrete command. Its inquiry is null because these tests never submit it to a
// command server; they call Process directly.
class CountingCommand : public DemandCommand {
 public:
  CountingCommand() : DemandCommand(60) {}
  PCFMessage* PCFCommand() const override { return nullptr; }
  char* GetCommandDescription() const override {
    // Twelve characters and the terminator. It must come from array new, as LogCompletion releases
    // it with delete[].
    char* text = new char[13];
    std::strcpy(text, "DISPLAY TEST");
    return text;
  }
};

// A request as it stands once its command is registered: ProcessRequest has
// nothing more to do. Completions are counted on the completing thread.
class OpenRequest : public DemandRequest {
 public:
  using DemandRequest::DemandRequest;
  // Leaves the request open after the handover, so that each test decides which reply, time-out or
  // deletion completes it.
  void ProcessRequest() override {}
  void LogCompletion() override {
    ++completions;
    DemandRequest::LogCompletion();
  }
  int completions = 0;
};

class DemandRequestTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Covers a test that ends before its own join: destroying a thread that is still joinable
    // would terminate the whole program.
    if (submitter_.joinable()) submitter_.join();
  }
  // Hands the request over from another thread and runs the server's pass.
  void handOver(DemandRequest& request) {
    // The handover blocks until the request is completed, so it can't run on the test's thread,
    // which still has to feed the replies. The previous submitter must have been joined, because
    // assigning over a joinable thread terminates the program.
    submitter_ = std::thread([&] { server_ << &request; });
    wakeUp_.wait();
    server_.Process();
  }
  // Feeds one reply to the command; its result.
  int feed(DemandCommand& command, const ReplyHeader& header, bool withParameter = true) {
    // The header lists command, sequence number, control, CompCode and reason: {13, 1, 0, 2, 2085}
    // is reply 1, not the last, failed with 2 and 2085.
    auto reply = NewReply(header);
    // Matters for failed replies, since one without parameters ends the answer at once while one
    // with a parameter doesn't.
    if (withParameter) reply->NewParameter(2016, "Q1");
    auto received = Received(*reply, command.RequestId());
    return command.Process(*received);
  }

  testing::ModelTestEnvironment environment_;
  // Declared before server_, which is constructed with it and so must be destroyed first.
  CMEvent wakeUp_;
  RequestServer server_{wakeUp_};
  std::thread submitter_;
};

TEST_F(DemandRequestTest, OneReplyMarkedLastCompletesTheAnswer) {
  // Not leaked: the command is never registered with a command server, so the request still owns
  // it and deletes it.
  auto* command = new CountingCommand;
  OpenRequest request(command);
  // Execute would normally make this link; the test bypasses Execute and has to do it by hand.
  command->SetRequest(&request);
  handOver(request);
  EXPECT_EQ(feed(*command, {13, 1, 1, 0, 0}), 1);
  // Joined before the request leaves scope, because the submitting thread is still using it until
  // its wait has returned.
  submitter_.join();
  EXPECT_EQ(request.completions, 1);
  EXPECT_EQ(request.ResponseCount(), 1);
  EXPECT_EQ(request.RC0() + request.RC1() + request.RC2(), 0);
}

// Reply 4 is the one marked last and sets the total to 4. In the order 2, 4, 3, 1 the total is
// known after two replies, yet only the fourth arrival may return 1 and complete the request.
TEST_F(DemandRequestTest, NRepliesCompleteOnlyWhenAllAreCountedWhateverTheOrder) {
  struct Case {
    const char* name;
    std::vector<int> order;  // sequence numbers in arrival order; 4 is marked last
  };
  const Case cases[] = {{"in order", {1, 2, 3, 4}}, {"last first", {4, 1, 2, 3}}, {"last second", {2, 4, 3, 1}}};
  for (const Case& c : cases) {
    auto* command = new CountingCommand;
    OpenRequest request(command);
    command->SetRequest(&request);
    handOver(request);
    for (size_t i = 0; i < c.order.size(); ++i) {
      const int result = feed(*command, {13, c.order[i], c.order[i] == 4 ? 1 : 0, 0, 0});
      EXPECT_EQ(result, i + 1 == c.order.size() ? 1 : 0) << c.name << " reply " << i;
      EXPECT_EQ(request.completions, i + 1 == c.order.size() ? 1 : 0) << c.name << " reply " << i;
    }
    // Needed within the loop: the request is destroyed at the end of each pass and the next
    // handOver reuses submitter_.
    submitter_.join();
    ASSERT_EQ(request.ResponseCount(), 4) << c.name;
    // Replies aren't sorted by sequence number; for the order 4, 1, 2, 3 the first one taken is 4.
    for (int expected : c.order) {
      std::unique_ptr<PCFMessage> reply(request.NextResponseMessage());
      EXPECT_EQ(reply->SequenceNumber(), expected) << c.name << ": handed out in arrival order";
    }
  }
}

// A sequence of 0 on the last reply gives a total of 0, which counts as unknown. Two replies have
// then arrived without completing anything, and only the time-out ends the request.
TEST_F(DemandRequestTest, ALastReplyWithSequenceZeroWaitsForTheDeadlineAndKeepsItsReplies) {
  auto* command = new CountingCommand;
  OpenRequest request(command);
  command->SetRequest(&request);
  handOver(request);
  EXPECT_EQ(feed(*command, {13, 1, 0, 0, 0}), 0);
  EXPECT_EQ(feed(*command, {13, 0, 1, 0, 0}), 0);
  EXPECT_EQ(request.completions, 0);
  // Called directly in place of waiting for the 60 seconds to pass.
  command->TimeoutProcessing();
  submitter_.join();
  EXPECT_EQ(request.completions, 1);
  EXPECT_EQ(request.RC0(), 9009);
  EXPECT_EQ(request.ResponseCount(), 2);
  EXPECT_EQ(MAGFExceptionHandler::Get()->GetExpType(), ExpShutdown) << "the command time-out is registered";
  // Takes the time-out error out of the handler again so that it can't influence a test that runs
  // later.
  MAGFExceptionHandler::Get()->Remove();
}

TEST_F(DemandRequestTest, AnErrorReplyWithoutParametersCompletesAtOnce) {
  auto* command = new CountingCommand;
  OpenRequest request(command);
  command->SetRequest(&request);
  handOver(request);
  // Control is 0, so completion comes only from the missing parameters, which set the total to 1.
  EXPECT_EQ(feed(*command, {13, 1, 0, 2, 2085}, false), 1);
  submitter_.join();
  // RC0 stays 0 because the reply itself was read; the queue manager's refusal shows in RC1 and
  // RC2 alone.
  EXPECT_EQ(request.RC0(), 0);
  EXPECT_EQ(request.RC1(), 2);
  EXPECT_EQ(request.RC2(), 2085);
  EXPECT_EQ(request.ResponseCount(), 1) << "the failed reply is kept";
}

TEST_F(DemandRequestTest, TheFirstFailedReplyKeepsItsCodes) {
  auto* command = new CountingCommand;
  OpenRequest request(command);
  command->SetRequest(&request);
  handOver(request);
  // Carries a parameter, so this failure is recorded without ending the answer. The second reply
  // is last with sequence 2 and completes it, but its 2 and 2085 find the codes already taken.
  EXPECT_EQ(feed(*command, {13, 1, 0, 1, 2101}), 0);
  EXPECT_EQ(feed(*command, {13, 2, 1, 2, 2085}), 1);
  submitter_.join();
  EXPECT_EQ(request.RC1(), 1);
  EXPECT_EQ(request.RC2(), 2101);
}

// A reply that gives one parameter twice is kept like any other; its
// readers take the first of the two.
TEST_F(DemandRequestTest, AReplyWithAParameterGivenTwiceIsKept) {
  auto* command = new CountingCommand;
  OpenRequest request(command);
  command->SetRequest(&request);
  handOver(request);
  // Built here because feed adds at most one parameter 2016.
  auto reply = NewReply({13, 1, 1, 0, 0});
  reply->NewParameter(2016, "Q1");
  reply->NewParameter(2016, "Q2");
  EXPECT_EQ(command->Process(*Received(*reply, command->RequestId())), 1);
  submitter_.join();
  EXPECT_EQ(request.completions, 1);
  EXPECT_EQ(request.RC1(), 0);
  EXPECT_EQ(request.RC2(), 0);
  EXPECT_EQ(request.ResponseCount(), 1);
}

TEST_F(DemandRequestTest, ANullCommandFailsWith9012AndTracesIt) {
  // Both expected messages are written at flow level, and LogCompletion returns early without it.
  RAS1_Configure("zvxdemnd:flow");
  agf::TraceCapture trace;
  // A plain DemandRequest, since the ProcessRequest under test is the one OpenRequest replaces
  // with nothing.
  DemandRequest request(nullptr);
  submitter_ = std::thread([&] { server_ << &request; });
  wakeUp_.wait();
  server_.Process();
  submitter_.join();
  RAS1_Configure("*:0x80");
  EXPECT_EQ(request.RC0(), 9012);
  EXPECT_EQ(request.RC1(), 0);
  EXPECT_EQ(request.RC2(), 0);
  EXPECT_TRUE(trace.contains("Demand Command pointer is 0; cannot process request.")) << trace.text();
  EXPECT_TRUE(trace.contains("On-demand command missing; to be issued to queue manager")) << trace.text();
}

TEST_F(DemandRequestTest, TheInactiveAnswerIs9With2And2059) {
  DemandRequest request(new CountingCommand);
  submitter_ = std::thread([&] { server_ << &request; });
  wakeUp_.wait();
  // Takes the place of the normal pass, so the command is never submitted and is deleted with the
  // request.
  server_.ProcessManagerInactive();
  submitter_.join();
  EXPECT_EQ(request.RC0(), 9);
  EXPECT_EQ(request.RC1(), 2);
  EXPECT_EQ(request.RC2(), 2059);
  EXPECT_EQ(request.ResponseCount(), 0);
}

TEST_F(DemandRequestTest, NextResponseMessageOnAnEmptyListIsNull) {
  DemandRequest request(nullptr);
  EXPECT_EQ(request.NextResponseMessage(), nullptr);
  // release passes ownership to the request; taking the reply back out passes it to the caller,
  // hence the unique_ptr below.
  request.NewResponse(NewReply({13, 1, 1, 0, 0}).release());
  EXPECT_EQ(request.ResponseCount(), 1);
  std::unique_ptr<PCFMessage> taken(request.NextResponseMessage());
  EXPECT_NE(taken, nullptr);
  EXPECT_EQ(request.ResponseCount(), 0);
  EXPECT_EQ(request.NextResponseMessage(), nullptr);
}

// Covers both things the destructor must free: replies nobody took and a command that was never
// registered.
TEST_F(DemandRequestTest, DeletingARequestDeletesTheRepliesItHolds) {
  auto* request = new DemandRequest(new CountingCommand);
  for (int i = 1; i <= 3; ++i) request->NewResponse(NewReply({13, i, i == 3, 0, 0}).release());
  delete request;  // AddressSanitizer reports what is left behind
}

// No request is attached, so the reply must be dropped and 1 returned to show the command is
// finished.
TEST_F(DemandRequestTest, AReplyAfterTheRequestIsGoneIsDroppedByTheCommand) {
  CountingCommand command;
  EXPECT_EQ(feed(command, {13, 1, 1, 0, 0}), 1);
}

TEST_F(DemandRequestTest, ACommandDeletedBeforeItCompletedAnswersItsRequestAsInactive) {
  auto* command = new CountingCommand;
  // Built without the command so that the request doesn't own it, as after registration; otherwise
  // the command deleted below would be the request's to delete too.
  OpenRequest request(nullptr);
  command->SetRequest(&request);
  handOver(request);
  EXPECT_EQ(feed(*command, {13, 1, 0, 0, 0}), 0);
  delete command;  // as the command server does when it is torn down
  submitter_.join();
  EXPECT_EQ(request.completions, 1);
  EXPECT_EQ(request.RC0(), 9);
  EXPECT_EQ(request.RC2(), 2059);
  // The reply received before the command was deleted is still available to the submitter.
  EXPECT_EQ(request.ResponseCount(), 1);
}

}  // namespace
}  // namespace zvx
