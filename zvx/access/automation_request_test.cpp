// The take-action request and its escape command: replies built with the PCF
// builders and fed to AutomationCommand::Process as the reply loop would, the
// request handed over to a request server as Execute does.
#include "zvx/access/automation_request.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "agf/bss1.h"
#include "zvx/model/request_server.h"
#include "zvx/model/testing/model_test_support.h"
#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/exceptions.h"
#include "zvx/runtime/pcf_message.h"
#include "zvx/runtime/testing/pcf_mutation.h"

namespace zvx {
namespace {

// The 60-second reply deadline passes in 60 ms.
const bool kScaled = setenv("AGF_TIME_SCALE", "0.001", 0) == 0;

using testing::NewReply;
using testing::Received;
using testing::ReplyHeader;

constexpr long kEscapeReply = 38;

// A request as it stands once its command is registered: ProcessRequest has
// nothing more to do. Completions are counted.
class OpenRequest : public AutomationRequest {
 public:
  using AutomationRequest::AutomationRequest;
  void ProcessRequest() override {}
  // Counts the completion and then runs the real method, so the tests can check both the number of
  // completions and the messages written.
  void LogCompletion() override {
    ++completions;
    AutomationRequest::LogCompletion();
  }
  int completions = 0;
};

// Plays both sides of a request: submitter_ stands for the thread that waits for the outcome,
// while the test's own thread does the collection thread's work by calling server_ and feeding
// replies.
class AutomationRequestTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A std::thread destroyed while still joinable terminates the program, so a test that has not
    // joined it is covered here.
    if (submitter_.joinable()) submitter_.join();
  }
  void handOver(AutomationRequest& request) {
    // Handing over a synchronous request blocks until it is completed, so it needs a thread of its
    // own. The wait below makes sure the request has arrived before Process looks for it.
    submitter_ = std::thread([&] { server_ << &request; });
    wakeUp_.wait();
    server_.Process();
  }
  // The header lists command, sequence number, control, CompCode and Reason: {38, 3, 1, 0, 0} is a
  // good third reply that ends the answer. The reply is given the command's own request id, and an
  // empty text adds no text parameter. The result is that of Process, 1 when finished.
  int feed(AutomationCommand& command, const ReplyHeader& header, const std::string& text = "") {
    auto reply = NewReply(header);
    if (!text.empty()) reply->NewParameter(kPCFEscapeText, text.c_str());
    auto received = Received(*reply, command.RequestId());
    return command.Process(*received);
  }
  // The log lines written while run runs.
  template <class Run>
  std::vector<std::string> logged(Run run) {
    ::testing::internal::CaptureStdout();
    // The messages are written during completion, so run has to contain the step that completes
    // the request.
    run();
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    size_t at = 0;
    // A final line without a newline is kept, and a final newline adds no empty line: "a\nb" and
    // "a\nb\n" both give two lines.
    while (at < out.size()) {
      const size_t end = out.find('\n', at);
      lines.push_back(out.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
  }
  // The catalogue numbers of the lines, in order ("ZVXMI188I" gives 88).
  static std::vector<int> numbers(const std::vector<std::string>& lines) {
    std::vector<int> found;
    for (const std::string& line : lines) {
      // Six characters of prefix are skipped and two digits read. Lines without the prefix are
      // ignored, so other output does not disturb the order check.
      const size_t at = line.find("ZVXMI1");
      if (at != std::string::npos) found.push_back(std::atoi(line.substr(at + 6, 2).c_str()));
    }
    return found;
  }

  // Order matters: server_ is built on wakeUp_, so the event must be constructed before it and
  // destroyed after it.
  testing::ModelTestEnvironment environment_;
  CMEvent wakeUp_;
  RequestServer server_{wakeUp_};
  std::thread submitter_;
};

TEST_F(AutomationRequestTest, AThreeMessageReplyCompletesOnTheThirdAndLogsEachTextInOrder) {
  OpenRequest request("DISPLAY QMGR", 1, "");
  AutomationCommand command(request.CommandText().data(), &request, 0);
  handOver(request);
  std::vector<std::string> lines = logged([&] {
    EXPECT_EQ(feed(command, {kEscapeReply, 1, 0, 0, 0}, "first"), 0);
    EXPECT_EQ(feed(command, {kEscapeReply, 2, 0, 0, 0}, "second"), 0);
    // Two replies with control 0 are only stored; completion waits for control 1, whatever the
    // number of replies.
    EXPECT_EQ(request.completions, 0);
    EXPECT_EQ(feed(command, {kEscapeReply, 3, 1, 0, 0}, "third"), 1);
    // Returns only when the hand-over has returned, which shows that the completion released the
    // waiting submitter.
    submitter_.join();
  });
  EXPECT_EQ(request.completions, 1);
  EXPECT_EQ(request.ResponseCount(), 3);
  // One 91 for each of the three replies stands between the opening messages 88 to 90 and the
  // closing codes in 92.
  EXPECT_EQ(numbers(lines), (std::vector<int>{88, 89, 90, 91, 91, 91, 92}));
  // Stops the test here if lines are missing, because the checks below index up to lines[6].
  ASSERT_GE(lines.size(), 7u);
  EXPECT_NE(lines[1].find("Command text: DISPLAY QMGR"), std::string::npos) << lines[1];
  EXPECT_NE(lines[3].find("Response text: first"), std::string::npos) << lines[3];
  EXPECT_NE(lines[4].find("Response text: second"), std::string::npos) << lines[4];
  EXPECT_NE(lines[5].find("Response text: third"), std::string::npos) << lines[5];
  EXPECT_NE(lines[6].find("CCCRC=0, CompCode=0, Reason=0"), std::string::npos) << lines[6];
}

TEST_F(AutomationRequestTest, AFailedFirstReplyKeepsItsCodesThroughAGoodLastOne) {
  OpenRequest request("DEFINE QLOCAL(X)", 1, "");
  AutomationCommand command(request.CommandText().data(), &request, 0);
  handOver(request);
  logged([&] {
    // CompCode 2 stores 2 and 2085 but does not end the answer, since control is 0. The good reply
    // that follows has CompCode 0, so Process leaves the codes alone. RC0 stays 0 because both
    // replies could be read.
    EXPECT_EQ(feed(command, {kEscapeReply, 1, 0, 2, 2085}, "bad"), 0);
    EXPECT_EQ(feed(command, {kEscapeReply, 2, 1, 0, 0}, "good"), 1);
    submitter_.join();
  });
  EXPECT_EQ(request.RC0(), 0);
  EXPECT_EQ(request.RC1(), 2);
  EXPECT_EQ(request.RC2(), 2085);
}

TEST_F(AutomationRequestTest, ALongResponseTextIsLoggedCutTo996Characters) {
  OpenRequest request("DISPLAY QMGR", 1, "");
  AutomationCommand command(request.CommandText().data(), &request, 0);
  handOver(request);
  // Four characters over the limit, so a missing cut would show up as a longer line.
  const std::string text(1000, 'r');
  std::vector<std::string> lines = logged([&] {
    EXPECT_EQ(feed(command, {kEscapeReply, 1, 1, 0, 0}, text), 1);
    submitter_.join();
  });
  bool found = false;
  for (const std::string& line : lines) {
    const size_t at = line.find("Response text: ");
    if (at == std::string::npos) continue;
    found = true;
    // "Response text: " is 15 characters long; what follows it must be exactly the text that was
    // kept.
    EXPECT_EQ(line.substr(at + 15), std::string(996, 'r'));
  }
  EXPECT_TRUE(found);
}

TEST_F(AutomationRequestTest, NoReplyBeforeTheDeadlineGives9009WithoutATimeoutError) {
  // Without the scaling, the loop below would wait out the full minute.
  ASSERT_TRUE(kScaled);
  OpenRequest request("DISPLAY QMGR", 1, "");
  auto* command = new AutomationCommand(request.CommandText().data(), &request, 0);
  // The timeout of 0 passed to the constructor results in 60 seconds, not in an endless wait.
  EXPECT_EQ(command->Timeout(), 60);
  // Must come before the loop, since TestTimeout keeps answering 0 while no deadline is set.
  command->SetProcessorTimeout();
  handOver(request);
  logged([&] {
    while (command->TestTimeout() == 0) BSS1_Sleep(1);
    submitter_.join();
  });
  // The time-out has already cleared the command's request pointer, so the destructor finds
  // nothing to withdraw.
  delete command;
  EXPECT_EQ(request.completions, 1) << "completed once, not again when the command is deleted";
  EXPECT_EQ(request.RC0(), 9009);
  EXPECT_EQ(request.RC1(), 0);
  EXPECT_EQ(request.RC2(), 0);
  EXPECT_TRUE(MAGFExceptionHandler::Get()->IsOK()) << "no time-out error is registered";
}

TEST_F(AutomationRequestTest, AnInactiveManagerAnswers9With2And2059AndLogsBothSets) {
  OpenRequest request("DISPLAY QMGR", 1, "USER1");
  submitter_ = std::thread([&] { server_ << &request; });
  // The request must have reached the server before the inactive answer is given; otherwise there
  // would be nothing to answer.
  wakeUp_.wait();
  std::vector<std::string> lines = logged([&] {
    server_.ProcessManagerInactive();
    submitter_.join();
  });
  EXPECT_EQ(request.RC0(), 9);
  EXPECT_EQ(request.RC1(), 2);
  EXPECT_EQ(request.RC2(), 2059);
  // The first 88 to 92 comes from LogCompletion and has no 91, because no reply arrived. The
  // second comes from ProcessManagerInactive, which skips 90 and writes the inactive text as its
  // 91.
  EXPECT_EQ(numbers(lines), (std::vector<int>{88, 89, 90, 92, 88, 89, 91, 92}));
  bool inactive = false;
  for (const std::string& line : lines) inactive |= line.find("Response text: Queue manager is inactive.") != std::string::npos;
  EXPECT_TRUE(inactive);
}

TEST_F(AutomationRequestTest, AnAsynchronousRequestIsDeletedByTheServerAfterItsCompletion) {
  // AddressSanitizer reports a request left behind or used after its deletion.
  auto* request = new AutomationRequest("DISPLAY QMGR", 0, "");
  // No second thread is needed, as an asynchronous hand-over does not wait. The server owns the
  // request from here on, so the pointer is not used again.
  server_ << request;
  logged([&] { server_.ProcessManagerInactive(); });
}

// Each code is locked on its own by its first non-zero value; this request is never handed to a
// server, as nothing completes it.
TEST_F(AutomationRequestTest, CodesKeepTheirFirstValue) {
  AutomationRequest request("X", 1, "");
  request.SetRC0(3);
  request.SetRC0(9);
  request.SetRC1(2);
  request.SetRC1(1);
  request.SetRC2(2085);
  request.SetRC2(2035);
  EXPECT_EQ(request.RC0(), 3);
  EXPECT_EQ(request.RC1(), 2);
  EXPECT_EQ(request.RC2(), 2085);
}

TEST_F(AutomationRequestTest, TheEscapeCommandCarriesType1AndTheText) {
  AutomationRequest request("DEFINE QLOCAL('A B')", 1, "");
  AutomationCommand command(request.CommandText().data(), &request, 0);
  // The request has no server to complete it, so the command must let go of it before its
  // destructor would withdraw it.
  command.Detach();
  std::unique_ptr<PCFMessage> message(command.PCFCommand());
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->Command(), 38);
  EXPECT_EQ(message->NumberParameters(), 2);
  // The returned array belongs to the caller, hence the array form of unique_ptr.
  std::unique_ptr<char[]> text(message->EscapeText());
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text.get(), "DEFINE QLOCAL('A B')");
}

TEST_F(AutomationRequestTest, ARepliesOfAnotherCommandAreNotTaken) {
  AutomationRequest request("X", 1, "");
  AutomationCommand command("X", &request, 0);
  // A correlation id that differs from the command's own request id.
  const unsigned char other[24] = {1, 2, 3};
  auto reply = NewReply({kEscapeReply, 1, 1, 0, 0});
  EXPECT_EQ(command.MessageHandled(*Received(*reply, command.RequestId())), 1);
  EXPECT_EQ(command.MessageHandled(*Received(*reply, other)), 0);
  // The right id is not enough: a message in another format is refused as well.
  EXPECT_EQ(command.MessageHandled(*Received(*reply, command.RequestId(), "VXSTR   ")), 0);
  command.Detach();
}

TEST_F(AutomationRequestTest, ArbitraryRepliesNeverBreakTheCommand) {
  // The fixed seed gives the same sequence of replies on every run, so a failing round can be
  // repeated.
  std::mt19937 random(22);
  ::testing::internal::CaptureStdout();
  for (int round = 0; round < 3000; ++round) {
    // An asynchronous request: the server deletes it when it completes.
    auto* request = new OpenRequest("DISPLAY QMGR", 0, "");
    server_ << request;
    server_.Process();
    auto* command = new AutomationCommand(request->CommandText().data(), request, 0);
    int finished = 0;
    // Four replies at most, so some rounds end with the request still open and leave its
    // completion to the command's destructor.
    for (int reply = 0; reply < 4 && finished == 0; ++reply) {
      // Control is 0 or 1, so a reply may or may not end the answer before its bytes are changed.
      // CompCode runs from 0 to 2 and Reason from 0 to 2999.
      auto built = NewReply({kEscapeReply, reply + 1, static_cast<int32_t>(random() % 2),
                             static_cast<int32_t>(random() % 3), static_cast<int32_t>(random() % 3000)});
      // Lengths from 0 to 1099 fall on both sides of the 996-character cut.
      built->NewParameter(kPCFEscapeText, std::string(random() % 1100, 't').c_str());
      std::vector<unsigned char> bytes(built->Address(), built->Address() + built->DataLength());
      // The bytes are changed after building, so Process may meet a message that the builders
      // would not produce.
      testing::MutatePCFBytes(bytes, random);
      VXMessage received(bytes.data(), static_cast<long>(bytes.size()));
      // Id and format are set on the message itself, apart from the changed bytes, so they stay
      // those of a genuine reply.
      received.SetCorrelId(command->RequestId());
      received.SetFormat("VXADMIN ", 8);
      // Once this gives 1 the server has deleted the request, so only the command may be used
      // after it. Errors left by a damaged reply are removed next, so that they do not affect the
      // following one.
      finished = command->Process(received);
      while (!MAGFExceptionHandler::Get()->IsOK()) MAGFExceptionHandler::Get()->Remove();
    }
    delete command;  // completes a request still waiting
  }
  ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace zvx
