/*
 * Exercises the process-wide error state: which second errors are dropped, which end the process,
 * what is logged, and how a stop or a fatal end runs. The handler is a singleton, so the fixture
 * removes the registered error before and after each test. Remove leaves the shutdown and fatal
 * flags as they are, so tests that set them, or that abort, run in a death test's child and report
 * through its exit status or output. Links installed with SetMiddlewareLinks are process-wide too
 * and are put back to empty ones at the end of the tests that set them.
 */
#include "zvx/runtime/exception_handler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "agf/error_output.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/signals.h"
#include "zvx/runtime/testing/test_support.h"

namespace zvx {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class ErrorState : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger = &log_;
    handler_ = MAGFExceptionHandler::Get();
    // An error left over from an earlier test would count as the first of two, and the test's own
    // Create could then abort the whole program.
    handler_->Remove();
  }
  void TearDown() override { handler_->Remove(); }

  Log log_;
  MAGFExceptionHandler* handler_ = nullptr;
};

// In a death test's child: stdout joins stderr so both can be matched.
void joinStdoutToStderr() {
  // Text still buffered has to go out before the descriptor is replaced, otherwise it would end up
  // in the joined output. Death tests match stderr alone, hence the joining.
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
}

// Holds factories instead of objects, so one table can mix different exception classes and build
// each error fresh when its case runs.
struct CompatiblePair {
  const char* name;
  std::function<std::unique_ptr<MAGFException>()> first;
  std::function<std::unique_ptr<MAGFException>()> second;
  int expectedClass;
};

TEST_F(ErrorState, CompatibleSecondRegistrationsChangeNothing) {
  // The shutdown flag is not set here, so the stop-stands rule does not apply and each pair is
  // accepted by its own class test in Create.
  const CompatiblePair cases[] = {
      {"shutdown then shutdown", [] { return std::make_unique<VXShutdown>(2, 2059, nullptr, 6); },
       [] { return std::make_unique<VXShutdown>(2, 2009, nullptr, 2); }, ExpShutdown},
      {"quiesce then queue", [] { return std::make_unique<MAGFQuiescing>(6, 0); },
       [] { return std::make_unique<VXQueueException>(nullptr, 2, 2, 2033); }, ExpQuiesce},
  };
  for (const auto& c : cases) {
    auto first = c.first();
    auto second = c.second();
    handler_->Create(*first);
    handler_->Create(*second);
    EXPECT_EQ(handler_->GetExpType(), c.expectedClass) << c.name;
    // Create registers a copy, so the reason code tells which error was kept: in the first case
    // 2059 means the first stayed, 2009 that the second replaced it.
    EXPECT_EQ(handler_->GetCurExp()->GetRC(), first->GetRC()) << c.name;
    // Without this the next case's quiesce would meet the shutdown still registered, which is no
    // compatible pair, and abort.
    handler_->Remove();
  }
}

TEST_F(ErrorState, ShutdownPairKeepsFirstAndIsOKShutdown) {
  VXShutdown first(2, 2059, nullptr, 6);
  VXShutdown second(2, 2009, nullptr, 6);
  handler_->Create(first);
  handler_->Create(second);
  // Had the second error replaced the first, the reason would be 2009 and the answer 0.
  EXPECT_EQ(handler_->IsOKShutdown(), 1);
}

TEST_F(ErrorState, IsOKShutdownOnlyForReason2059) {
  EXPECT_EQ(handler_->IsOKShutdown(), 1);
  VXShutdown other(2, 2009, nullptr, 6);
  handler_->Create(other);
  EXPECT_EQ(handler_->IsOKShutdown(), 0);
  handler_->Remove();
  // Same reason 2059 but another class: IsOKShutdown needs both the shutdown class and the reason.
  VXException plain(2, 2059, nullptr, 6);
  handler_->Create(plain);
  EXPECT_EQ(handler_->IsOKShutdown(), 0);
}

TEST_F(ErrorState, RegisteringTheRegisteredObjectIsANoOp) {
  MAGFException error(7);
  handler_->Create(error);
  MAGFException* registered = handler_->GetCurExp();
  // The registered object is the handler's copy, not the local error, so it has to be fetched
  // first. Create recognises it by address and leaves it in place.
  handler_->Create(*registered);
  EXPECT_EQ(handler_->GetCurExp(), registered);
}

TEST_F(ErrorState, GenericTypeOneIgnoredWhileShutdownRegistered) {
  VXShutdown shutdown(2, 2059, nullptr, 6);
  handler_->Create(shutdown);
  // Takes the int overload, which drops type code 1 over a registered shutdown even though the
  // shutdown flag is not set.
  handler_->Create(1);
  EXPECT_EQ(handler_->GetExpType(), ExpShutdown);
}

TEST_F(ErrorState, IncompatibleSecondErrorEndsTheProcess) {
  // The quiesce is registered without SetShutdown, so no stop stands and the second error aborts.
  // The pattern also fixes the order: the headline, the registered error, then the new one, whose
  // reason 2009 prints as 0X7D9.
  EXPECT_DEATH(
      {
        joinStdoutToStderr();
        MAGFQuiescing quiesce(6, 0);
        handler_->Create(quiesce);
        VXException call(2, 2009, nullptr, 2);
        handler_->Create(call);
      },
      "Multiple Exceptions thrown\n(.|\n)*ZVXMI104I Monitoring ended because of event: Ctrl-C Detected(.|\n)*"
      "ZVXMI101E VX API Error. Operation=VXGET CC=0X2 RS=0X7D9");
}

// A stop asked for registers its quiesce with the shutdown already set and
// keeps it while the exits run; an error another thread raises then (a call
// that fails as the agent stops, a command reply's time-out) is no second
// error to abort on: that thread sees the quiesce, and the stop ends in order.
TEST_F(ErrorState, AnErrorRaisedWhileAStopStandsIsNoSecondError) {
  // The flag is set before the quiesce is registered, and both are needed for a stop to stand. The
  // three later errors then return early from either Create overload; without that rule the first
  // of them would already abort. _Exit does not flush, so stdout is flushed by hand.
  EXPECT_EXIT(
      {
        joinStdoutToStderr();
        MAGFExceptionHandler* h = MAGFExceptionHandler::Get();
        h->SetShutdown();
        MAGFQuiescing quiesce(6, 0);
        h->Create(quiesce);
        VXException call(2, 2009, nullptr, 2);
        h->Create(call);
        VXShutdown stopping(2, 2161, nullptr, 2);
        h->Create(stopping);
        h->Create(0);
        std::fflush(stdout);
        std::_Exit(h->GetExpType() == ExpQuiesce ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ErrorState, GenericTypeZeroWhileShutdownRegisteredEndsTheProcess) {
  // Only type code 1 is excused over a registered shutdown. Type 0 with the shutdown flag unset
  // goes on to the abort.
  EXPECT_DEATH(
      {
        joinStdoutToStderr();
        VXShutdown shutdown(2, 2059, nullptr, 6);
        handler_->Create(shutdown);
        handler_->Create(0);
      },
      "Multiple Exceptions thrown");
}

TEST_F(ErrorState, HandleAndKeepTwiceLogsOnceAndKeeps) {
  MAGFException error(7);
  handler_->Create(error);
  ::testing::internal::CaptureStderr();
  // All three calls reach HandleError on the same registered copy, so one newline in the capture
  // shows that an error writes its line just once, however often it is handled.
  handler_->HandleAndKeep(0);
  handler_->HandleAndKeep(0);
  handler_->HandleAndRemove(0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  EXPECT_THAT(err, HasSubstr("ZVXMI105E PCFMessage Overflow exception thrown"));
  EXPECT_EQ(handler_->IsOK(), 1);
}

TEST_F(ErrorState, OutOfMemoryNamesTheClassOnceInTheProcess) {
  // Both registrations use the handler's one preallocated error, so its logged state outlasts the
  // removal and the second handling adds no line. The child keeps that state out of the other
  // tests. Exit status 3 would mean that the first removal left the error registered.
  EXPECT_EXIT(
      {
        Logger = new Log;
        MAGFExceptionHandler* h = MAGFExceptionHandler::Get();
        h->CreateNewException();
        h->HandleAndRemove(17);
        if (!h->IsOK()) std::_Exit(3);
        h->CreateNewException();
        h->HandleAndRemove(0);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^[^\n]*ZVXMI103E Error allocating new storage for VXMessageUniqueifier\n$");
}

TEST_F(ErrorState, OutOfMemoryClassNamesOutsideTheNamedRows) {
  EXPECT_STREQ(NewExceptionClassName(243), "Unknown");
  EXPECT_STREQ(NewExceptionClassName(23), "");
  EXPECT_STREQ(NewExceptionClassName(242), "");
  EXPECT_STREQ(NewExceptionClassName(10), "EventQueueSet ");
}

TEST_F(ErrorState, UnknownClassCodeIsNotRegistered) {
  class Odd : public MAGFException {
   public:
    Odd() : MAGFException(0) {}
    // Matches none of the classes Create accepts, so it takes the warning branch and the error
    // state stays empty.
    int IsA() const override { return 8; }
  } odd;
  ::testing::internal::CaptureStdout();
  handler_->Create(odd);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Warning:Unable to Throw Exception Type = 8\n");
  EXPECT_EQ(handler_->IsOK(), 1);
}

TEST_F(ErrorState, HandleQueueExpCopiesCodesOrDropsWithoutLog) {
  // Static because the link is a plain function pointer: a lambda that captured locals would not
  // convert to one.
  static long gotCc = 0, gotRc = 0;
  MiddlewareLinks links;
  links.setReplyCodes = [](PCFMessage*, long cc, long rc) {
    gotCc = cc;
    gotRc = rc;
  };
  SetMiddlewareLinks(links);
  VXException error(2, 2035, nullptr, 3);
  handler_->Create(error);
  auto* reply = reinterpret_cast<PCFMessage*>(&gotCc);  // any non-null reply
  // Flag bit 1 logs the error and bit 2 clears it. With 0 the codes are still copied to the reply,
  // but the error stays registered; the later call with 2 drops it without a log line.
  handler_->HandleQueueExp(0, reply, nullptr);
  EXPECT_EQ(gotCc, 2);
  EXPECT_EQ(gotRc, 2035);
  EXPECT_EQ(handler_->GetExpType(), ExpVX);
  ::testing::internal::CaptureStderr();
  handler_->HandleQueueExp(2, nullptr, nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(handler_->IsOK(), 1);
  SetMiddlewareLinks(MiddlewareLinks{});
}

TEST_F(ErrorState, FailedBackoutDuringHandleQueueExpNeitherBlocksNorEnds) {
  MiddlewareLinks links;
  // Runs inside HandleQueueExp while the handler's lock is held. Create returns before looking at
  // the registered error because the thread is marked as backing out; otherwise this second error
  // would end the process.
  links.backout = [](VXInterface*) {
    VXException failed(2, 2009, nullptr, 9);
    MAGFExceptionHandler::Get()->Create(failed);
  };
  SetMiddlewareLinks(links);
  VXException error(2, 2035, nullptr, 3);
  handler_->Create(error);
  // The pointer merely has to be non-null for the back-out to be called; the link above ignores
  // its argument.
  handler_->HandleQueueExp(0, nullptr, reinterpret_cast<VXInterface*>(&links));
  EXPECT_EQ(handler_->GetCurExp()->GetRC(), 2035);
  SetMiddlewareLinks(MiddlewareLinks{});
}

TEST_F(ErrorState, QueueExceptionOnAgentQueueOnlyTraces) {
  MiddlewareLinks links;
  links.queueName = [](VXOpenQueue*) { return "ZVX.AGF.AGENT.QUEUE.X"; };
  SetMiddlewareLinks(links);
  testing::TraceCapture trace(kTraceError, "zvxexp");
  VXQueueException error(reinterpret_cast<VXOpenQueue*>(&links), 3, 2, 2085);
  ::testing::internal::CaptureStderr();
  error.LogError();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(trace.joined(), "(Info Only) Can't open queue ZVX.AGF.AGENT.QUEUE.X as it is not known.\n");
  // The error counts as logged although it went to the trace and not to the log.
  EXPECT_TRUE(error.logged());
  SetMiddlewareLinks(MiddlewareLinks{});
}

TEST_F(ErrorState, ErrorLogLines) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<MAGFException>()> make;
    const char* expected;
  };
  const Case cases[] = {
      {"queue without queue", [] { return std::make_unique<VXQueueException>(nullptr, 2, 2, 2033); },
       "ZVXMI102E Error accessing queue   Operation=VXGET CC=0X2 RS=0X7F1\n"},
      {"shutdown timeout", [] { return std::make_unique<VXShutdown>(2, 0, nullptr, 10); },
       "ZVXMI116E QMgr command server not responding\nZVXMI126I Will retry in one minute...\n"},
      {"shutdown other", [] { return std::make_unique<VXShutdown>(2, 2059, nullptr, 6); },
       "ZVXMI196I QMgr  is inactive. Operation=VXCONN CC=0X2 RC=0X80B\n"},
      {"translation", [] { return std::make_unique<MessageTranException>(1208); },
       "ZVXMI122E Message received with unsupported CCSID=1208, ignored\n"},
      {"hangup", [] { return std::make_unique<MAGFQuiescing>(9, 1); },
       "ZVXMI114E Hangup signal received, ignored\n"},
  };
  for (const Case& c : cases) {
    auto error = c.make();
    ::testing::internal::CaptureStderr();
    error->LogError();
    // The second call must add nothing, since the expected text holds each message once.
    error->LogError();
    std::string err = ::testing::internal::GetCapturedStderr();
    // Drop the time stamps ("mm/dd/yy hh:mm:ss ") of each line.
    std::string bare;
    for (std::size_t pos = 0; pos < err.size();) {
      std::size_t end = err.find('\n', pos);
      // The stamp is 8 + 1 + 8 + 1 = 18 characters, and the + 1 keeps the newline. The time-out
      // case writes two stamped lines, so stripping is done line by line.
      bare += err.substr(pos + 18, end - pos - 18 + 1);
      pos = end + 1;
    }
    EXPECT_EQ(bare, c.expected) << c.name;
  }
}

TEST_F(ErrorState, TerminateRunsExitsOnceAndPrintsFatalLine) {
  // Exits run in the order registered, and each is taken off the list before it runs, so the
  // second Terminate prints just its own fatal line.
  EXPECT_EXIT(
      {
        joinStdoutToStderr();
        MAGFExceptionHandler* h = MAGFExceptionHandler::Get();
        h->RegisterExit([] { agf::writeStandardOutput("exit one\n"); });
        h->RegisterExit([] { agf::writeStandardOutput("exit two\n"); });
        h->Terminate();
        h->Terminate("again");
        std::fflush(stdout);
        std::_Exit(h->IsShutdown() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^exit one\nexit two\nFatal Error, Program terminated.\nFatal Error, Program terminated \\(again\\).\n$");
}

// A stop asked for ends the agent as Terminate does, fatal line included;
// only Terminate marks the end as fatal.
TEST_F(ErrorState, EndOnRequestEndsAsTerminateWithoutMarkingItFatal) {
  // The flags are read between the two endings because Terminate sets the fatal mark for good.
  EXPECT_EXIT(
      {
        joinStdoutToStderr();
        MAGFExceptionHandler* h = MAGFExceptionHandler::Get();
        h->RegisterExit([] { agf::writeStandardOutput("exit ran\n"); });
        h->EndOnRequest();
        const bool asked = h->IsShutdown() == 1 && h->EndedFatally() == 0;
        h->Terminate();
        std::fflush(stdout);
        std::_Exit(asked && h->EndedFatally() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^exit ran\nFatal Error, Program terminated.\nFatal Error, Program terminated.\n$");
}

// A periodic wait on the shutdown flag ends when another thread sets it, not
// when its interval (here ten minutes of the clock) is over.
TEST_F(ErrorState, WaitForShutdownIsWokenByTheStop) {
  // InitSignals clears the flag first. The result is the same whether the stop comes before or
  // during the wait, since the flag is tested under the mutex that SetShutdown holds. The flag
  // stays set, so the second wait returns at once.
  EXPECT_EXIT(
      {
        MAGFExceptionHandler* h = MAGFExceptionHandler::Get();
        h->InitSignals();
        int woken = -1;
        std::thread waiter([&] { woken = h->WaitForShutdown(600000); });
        h->SetShutdown();
        waiter.join();
        std::_Exit(woken == 1 && h->WaitForShutdown(600000) == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ErrorState, QuiesceTestFollowsFlagErrorAndSignal) {
  // Each answer is appended as a decimal digit: 0, 1, 1, 0, 1 builds 0, 1, 11, 110, 1101. A wrong
  // answer at any step gives another number.
  EXPECT_EXIT(
      {
        MAGFExceptionHandler* h = MAGFExceptionHandler::Get();
        h->InitSignals();
        int seen = IsQuiescing();  // 0
        MAGFException error(1);
        h->Create(error);
        seen = seen * 10 + IsQuiescing();  // 1
        h->Remove();
        ExternalSignal = 6;
        seen = seen * 10 + IsQuiescing();  // 1
        ExternalSignal = 0;
        seen = seen * 10 + IsQuiescing();  // 0
        h->SetShutdown();
        seen = seen * 10 + IsQuiescing();  // 1
        std::_Exit(seen == 1101 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ErrorState, ReaderKeepsItsErrorWhileAnotherThreadRemovesIt) {
  VXException error(2, 2033, nullptr, 2);
  handler_->Create(error);
  // This call also stores a reference for the calling thread, which keeps the object alive after
  // the removal. Another GetCurExp here before the last check would replace that reference.
  MAGFException* seen = handler_->GetCurExp();
  std::thread([&] { handler_->Remove(); }).join();
  EXPECT_EQ(handler_->IsOK(), 1);
  EXPECT_EQ(seen->GetRC(), 2033);  // still alive for this thread
}

TEST_F(ErrorState, ConcurrentRegistrationsStayAtomic) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      for (int n = 0; n < 200; ++n) {
        VXShutdown shutdown(2, 2059, nullptr, 6);
        handler_->Create(shutdown);
        // Null is a normal result, as another thread may have removed the error since Create.
        // Overlapping registrations do not abort because both are shutdowns.
        if (MAGFException* seen = handler_->GetCurExp()) {
          EXPECT_EQ(seen->GetRC(), 2059);
        }
        handler_->Remove();
      }
    });
  for (auto& t : threads) t.join();
  // Each thread's last step is a Remove after its own Create, so nothing can be left once all have
  // joined.
  EXPECT_EQ(handler_->IsOK(), 1);
}

}  // namespace
}  // namespace zvx
