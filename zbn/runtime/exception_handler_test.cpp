/*
 * Drives the process-wide exception handler through its per-thread protocol and compares return
 * codes and logged messages with exact expectations. The fixture gives each test a message capture
 * and an agent double, so a termination shows up as a counted shutdown request while the test
 * process lives on. The handler outlives the tests, so an exception left on the main thread is
 * removed in TearDown. Cases that end the process, or that need a preset exception not logged
 * before, run in death-test children.
 */
#include "zbn/runtime/exception_handler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "zbn/runtime/testing/agent_double.h"
#include "zbn/runtime/testing/message_capture.h"
#include "zbn/runtime/signal_policy.h"
#include "zbn/runtime/logger.h"
#include "zbn/runtime/thread.h"

namespace zbn {
namespace {

using testing::AgentDouble;
using testing::LoggedMessage;
using testing::MessageCapture;

// A heap exception of its own kind (type 3, message 3).
class TestException : public ZBN_Exception {
 public:
  // getMsgID is not overridden, so the base class supplies message 3.
  TestException() : ZBN_Exception(3) {}
  int getType() override { return 3; }
};

class ExceptionProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    pExcHndlr = ZBN_Exception_Handler::getHandler();
    agent_.nodeSet = 1;
    agent_.install();
  }
  void TearDown() override {
    // Asks first, because remove with nothing recorded would log message 10.
    if (pExcHndlr->getCurrentExc() != nullptr) pExcHndlr->remove();
    agent_.uninstall();
  }
  // "ID key text" of each logged message.
  std::vector<std::string> lines() {
    std::vector<std::string> result;
    for (const LoggedMessage& m : log_.messages()) result.push_back(m.id + " " + m.text);
    return result;
  }

  // Declared before agent_, so it is constructed first and destroyed last.
  MessageCapture log_;
  AgentDouble agent_;
};

TEST_F(ExceptionProtocol, OperationsThatFindNothingRecordedGiveOneAndMessage10) {
  // The three queries up to isOK add no message: the list below holds just the lines of the three
  // operations that follow them.
  ASSERT_EQ(pExcHndlr->getExcType(), -1);
  EXPECT_EQ(pExcHndlr->getCurrentExc(), nullptr);
  EXPECT_TRUE(pExcHndlr->isOK());
  EXPECT_EQ(pExcHndlr->handleAndRemove("T"), 1);
  EXPECT_EQ(pExcHndlr->handleAndKeep("T"), 1);
  EXPECT_EQ(pExcHndlr->remove(), 1);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "ZBNA010E (zbnaexhd.005) No exception is recorded for the thread; nothing to handle and remove.",
                         "ZBNA010E (zbnaexhd.006) No exception is recorded for the thread; nothing to handle and keep.",
                         "ZBNA010E (zbnaexhd.007) No exception is recorded for the thread; nothing to remove."}));
}

TEST_F(ExceptionProtocol, AnAllocationFailureIsRecordedForItsThreadOnly) {
  EXPECT_EQ(pExcHndlr->getExcType(), -1);
  EXPECT_EQ(pExcHndlr->createNewException(), 0);
  EXPECT_EQ(pExcHndlr->getExcType(), kNewExceptionType);
  EXPECT_EQ(pExcHndlr->getCurrentExc(), pExcHndlr->presetException());
  int otherType = 0;
  // The second thread has no record, and asking does not create one, so it sees -1 while the main
  // thread's exception is still recorded.
  std::thread other([&] { otherType = pExcHndlr->getExcType(); });
  other.join();
  EXPECT_EQ(otherType, -1);
  // The result is 0 whether or not a line was written. The preset exception logs once per process,
  // so this test does not look at the messages.
  EXPECT_EQ(pExcHndlr->handleAndRemove("ZBN_Test__Object"), 0);
  EXPECT_EQ(pExcHndlr->getExcType(), -1);
}

TEST_F(ExceptionProtocol, HandleLogsOnceAndRemoveFrees) {
  EXPECT_EQ(pExcHndlr->createException(new TestException), 0);
  // Three handling calls on one object give one line with the first tag, as the logged flag is set
  // by then.
  EXPECT_EQ(pExcHndlr->handleAndKeep("ZBN_Test__first"), 0);
  EXPECT_EQ(pExcHndlr->handleAndKeep("ZBN_Test__again"), 0);
  EXPECT_EQ(pExcHndlr->getExcType(), 3);
  EXPECT_EQ(pExcHndlr->handleAndRemove("ZBN_Test__third"), 0);
  EXPECT_EQ(pExcHndlr->getExcType(), -1);
  // This second object is removed without being handled, so it adds no line.
  EXPECT_EQ(pExcHndlr->createException(new TestException), 0);
  EXPECT_EQ(pExcHndlr->remove(), 0);
  EXPECT_EQ(lines(), std::vector<std::string>{"ZBNA003E (zbnaexcp.001) An exception was recorded at ZBN_Test__first."});
}

// Message 7 comes first, then the rejected exception logs itself, then terminate handles the
// recorded one under the same tag. The two equal lines therefore come from two objects.
TEST_F(ExceptionProtocol, ASecondExceptionTerminatesTheAgent) {
  EXPECT_EQ(pExcHndlr->createException(new TestException), 0);
  EXPECT_EQ(pExcHndlr->createException(new TestException), 1);
  EXPECT_EQ(pExcHndlr->getExcType(), -1) << "terminate handled and removed the recorded exception";
  EXPECT_EQ(agent_.shutdownRequests.load(), 1);
  EXPECT_EQ(signalNum.load(), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "ZBNA007E (zbnaexhd.003) A second exception was recorded for a thread that had one; the agent ends.",
                         "ZBNA003E (zbnaexcp.001) An exception was recorded at Multiple_exception_shutdown.",
                         "ZBNA003E (zbnaexcp.001) An exception was recorded at Multiple_exception_shutdown.",
                         "ZBNA014I (zbnaexhd.009) Agent termination required; see previous messages."}));
}

TEST_F(ExceptionProtocol, ASecondExceptionWhileShuttingDownIsIgnored) {
  agent_.shutdown = 1;
  // Recorded normally although shutdown is set, since createException looks at the shutdown state
  // only when the thread already has an exception.
  EXPECT_EQ(pExcHndlr->createException(new TestException), 0);
  ZBN_Exception* first = pExcHndlr->getCurrentExc();
  EXPECT_EQ(pExcHndlr->createException(new TestException), 2);
  EXPECT_EQ(pExcHndlr->createNewException(), 2);
  EXPECT_EQ(pExcHndlr->getCurrentExc(), first);
  EXPECT_EQ(agent_.shutdownRequests.load(), 0);
  // Only the first line is compared. Whether the preset exception adds a line of its own depends
  // on whether an earlier test in this process made it log.
  const std::vector<std::string> logged = lines();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged[0], "ZBNA003E (zbnaexcp.001) An exception was recorded at Shutdown_in_progress.");
}

TEST_F(ExceptionProtocol, TerminateWhileShuttingDownWrites14And12AndReturns) {
  agent_.shutdown = 1;
  // Nothing is recorded, so the code 5 picks message 5 and the tag becomes its insert.
  pExcHndlr->terminate(5, "Ctrl-C Detected");
  EXPECT_EQ(agent_.shutdownRequests.load(), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "ZBNA005E (zbnaexhd.008) The agent ends because of the event: Ctrl-C Detected.",
                         "ZBNA014I (zbnaexhd.009) Agent termination required; see previous messages.",
                         "ZBNA012I (zbnaexhd.010) Agent shutdown is already in progress."}));
}

TEST_F(ExceptionProtocol, TerminateOnNewWrites117AsAProductEventAndShutsDown) {
  // Any non-zero value will do; it shows that terminate sets signalNum back to 0 before it asks
  // for the shutdown.
  signalNum = 4;
  pExcHndlr->terminateOnNew("ZBNAgent__ZBN_Logger");
  EXPECT_EQ(agent_.shutdownRequests.load(), 1);
  EXPECT_EQ(signalNum.load(), 0);
  // Of the three messages only 117 is logged with both flags set, which is why there is one
  // product event and one universal log line.
  EXPECT_EQ(log_.ids(), (std::vector<std::string>{"ZBNA117E", "ZBNA011E", "ZBNA014I"}));
  EXPECT_EQ(log_.messages()[0].key, "zbnaexhd.011");
  EXPECT_EQ(log_.messages()[1].text, "(zbnaexhd.008) Storage could not be allocated for ZBNAgent__ZBN_Logger.");
  const auto events = agent_.productEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].number, 117);
  EXPECT_EQ(log_.universalLog(),
            std::vector<std::string>{"ZBNA117E (zbnaexhd.011) Storage could not be allocated; the agent ends."});
}

TEST_F(ExceptionProtocol, InitTwiceWrites8AndKeepsTheFirstSavedHandler) {
  // A known starting value, so that the check after the cleanup can tell the restored handler from
  // newHandler.
  std::set_new_handler(nullptr);
  pExcHndlr->initThreadHandlers();
  EXPECT_EQ(std::get_new_handler(), &newHandler);
  // Had this call saved the handler again, newHandler would replace the stored null and the
  // cleanup would not bring null back.
  pExcHndlr->initThreadHandlers();
  EXPECT_EQ(log_.ids(), std::vector<std::string>{"ZBNA008E"});
  EXPECT_EQ(log_.messages()[0].key, "zbnaexhd.001");
  pExcHndlr->cleanupThreadHandlers();
  EXPECT_EQ(std::get_new_handler(), nullptr) << "the handler saved by the first call is back";
  // The first cleanup deleted the record, so this one finds none and logs message 9.
  pExcHndlr->cleanupThreadHandlers();
  EXPECT_EQ(log_.ids(), (std::vector<std::string>{"ZBNA008E", "ZBNA009E"}));
  EXPECT_EQ(log_.messages()[1].key, "zbnaexhd.002");
}

TEST_F(ExceptionProtocol, AThreadEndingWithAnExceptionLogsIt) {
  class Failing : public ZBN_Thread {
   public:
    // Leaves the exception unhandled on purpose: the expected tag is the one that
    // cleanupThreadHandlers uses when a thread ends.
    void run() override { pExcHndlr->createException(new TestException); }
  } thread;
  thread.start();
  // The line is written while the thread ends, so the messages may be read only after this wait.
  thread.waitForThreadToFinish();
  EXPECT_EQ(lines(), std::vector<std::string>{
                         "ZBNA003E (zbnaexcp.001) An exception was recorded at Thread_with_exception_ending."});
}

TEST_F(ExceptionProtocol, ASimulatedAllocationFailureOnAThreadIsRecordedThere) {
  class Allocating : public ZBN_Thread {
   public:
    void run() override {
      std::new_handler handler = std::get_new_handler();
      if (handler != nullptr) handler();  // what the run-time does when an allocation fails
      type = pExcHndlr->getExcType();
      // Tells the main thread that the type is ready, then holds the exception recorded until the
      // gate opens. The main thread's check for -1 thus runs while this thread still has one.
      done.post();
      gate.wait();
      // Removed without handling, so the ending thread has nothing left to log.
      pExcHndlr->remove();
    }
    std::atomic<int> type{0};
    ZBN_Condition done, gate;
  } thread;
  thread.start();
  thread.done.wait();
  EXPECT_EQ(thread.type.load(), kNewExceptionType);
  EXPECT_EQ(pExcHndlr->getExcType(), -1);
  // Must come before the wait for the thread, which would otherwise block for good at the gate.
  thread.gate.post();
  thread.waitForThreadToFinish();
}

TEST_F(ExceptionProtocol, NewHandlerGivesUpAfterBoundedRetriesWhileShuttingDown) {
  EXPECT_EQ(pExcHndlr->createNewException(), 0);
  agent_.shutdown = 1;
  // Runs kNewRetryLimit - 1 times without a throw; the next call reaches the limit and throws
  // bad_alloc.
  for (int i = 1; i < kNewRetryLimit; ++i) EXPECT_NO_THROW(newHandler()) << i;
  EXPECT_THROW(newHandler(), std::bad_alloc);
  EXPECT_EQ(pExcHndlr->getExcType(), kNewExceptionType);
}

TEST(ExceptionProtocolChild, PresetExceptionLogsOncePerProcess) {
  // The threadsafe style starts the test program anew for the child, so the preset exception's
  // logged flag is still clear there, whatever earlier tests did.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern ends right after the first site's line, so a line for the second site would make
  // it fail.
  EXPECT_EXIT(
      {
        {
          // Its own scope: the capture's folder goes before the child ends.
          MessageCapture log;
          pExcHndlr = ZBN_Exception_Handler::getHandler();
          pExcHndlr->createNewException();
          pExcHndlr->handleAndRemove("ZBN_First__site");
          pExcHndlr->createNewException();
          pExcHndlr->handleAndRemove("ZBN_Second__site");
          for (const LoggedMessage& m : log.messages())
            std::fprintf(stderr, "[%s %s]\n", m.id.c_str(), m.text.c_str());
          std::fflush(stderr);
        }
        _exit(0);
      },
      ::testing::ExitedWithCode(0),
      "\n\\[ZBNA011E \\(zbnaexcp.001\\) Storage could not be allocated for ZBN_First__site.\\]\n$");
}

TEST(ExceptionProtocolChild, TerminateWithoutAnAgentEndsWithStatus1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT matches standard error, so the child points standard output there. It flushes
  // first to keep text buffered earlier out of the match.
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        ZBN_Exception_Handler::getHandler()->terminate(5, "Quit");
      },
      ::testing::ExitedWithCode(1),
      "^Exception occurred and logger unavailable.  Exception = 5, Parm = Quit.\n"
      "Agent termination required; see previous messages.\n$");
}

TEST(ExceptionProtocolChild, TerminateWithALoggerAndNoAgentLogsThenEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With a logger but no agent, both messages go through the catalogue and the process then ends
  // with status 1.
  EXPECT_EXIT(
      {
        unsetenv("AGF_MESSAGE_LOG");
        setenv("ZBN_MSG_PATH", testing::catalogueDirectory(), 1);
        pLogger = new ZBN_Logger;
        ZBN_Exception_Handler::getHandler()->terminate(11, "ZBN_Test__site");
      },
      ::testing::ExitedWithCode(1),
      "ZBNA011E - \\(zbnaexhd.008\\) Storage could not be allocated for ZBN_Test__site.\n"
      "[^\n]*ZBNA014I - \\(zbnaexhd.009\\) Agent termination required; see previous messages.\n$");
}

}  // namespace
}  // namespace zbn
