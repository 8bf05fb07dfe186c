#include "zvx/runtime/signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <new>
#include <string>

#include "agf/testing/child_status.h"
#include "agf/testing/full_pipe.h"

#include "zvx/runtime/exception_handler.h"
#include "zvx/runtime/log.h"
#include "zvx/runtime/testing/test_support.h"

namespace zvx {
namespace {

// Starts the agent's signal set-up in a death test's child, stdout joined to stderr.
MAGFExceptionHandler* startAgentSignals(bool quiesceHandlers) {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  Logger = new Log;
  MAGFExceptionHandler* handler = MAGFExceptionHandler::Get();
  pclExpHndlr = handler;
  handler->InitSignals();
  if (quiesceHandlers) SetSignalHandlers();
  return handler;
}

TEST(Signals, HangupIsLoggedAndIgnored) {
  EXPECT_EXIT(
      {
        MAGFExceptionHandler* h = startAgentSignals(true);
        raise(SIGHUP);
        WaitForRecordedSignals();
        std::fflush(stdout);
        std::_Exit(IsQuiescing() == 0 && h->IsShutdown() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^[^\n]* ZVXMI114E Hangup signal received, ignored\n$");
}

TEST(Signals, InterruptLeadsToTheShutdownPath) {
  EXPECT_EXIT(
      {
        MAGFExceptionHandler* h = startAgentSignals(true);
        h->RegisterExit([] {
          std::fputs("exit ran\n", stdout);
          std::fflush(stdout);
        });
        raise(SIGINT);
        WaitForRecordedSignals();
        std::fflush(stdout);
        const bool ok = IsQuiescing() == 1 && h->IsShutdown() == 1 && ExternalSignal == 6 && h->IsOK() == 1;
        std::_Exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^exit ran\n[^\n]* ZVXMI104I Monitoring ended because of event: Ctrl-C Detected\nFatal Error, Program terminated.\n$");
}

// Every quiesce signal writes message 4 with its reason and the fatal line; a
// stop asked for (Ctrl-C, quit, terminal stop) is not marked as a fatal error,
// so the exit status stays the framework loop's.
TEST(Signals, QuiesceSignalsPrintTheFatalLine) {
  const struct {
    int signalNumber;
    const char* output;
    int fatal;
  } cases[] = {
      {SIGINT, "^[^\n]* ZVXMI104I Monitoring ended because of event: Ctrl-C Detected\nFatal Error, Program terminated.\n$",
       0},
      {SIGQUIT, "^[^\n]* ZVXMI104I Monitoring ended because of event: Quit\nFatal Error, Program terminated.\n$", 0},
      {SIGTSTP,
       "^[^\n]* ZVXMI104I Monitoring ended because of event: Interactive stop\nFatal Error, Program terminated.\n$", 0},
      {SIGALRM, "^[^\n]* ZVXMI104I Monitoring ended because of event: Alarm clock\nFatal Error, Program terminated.\n$",
       1},
  };
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          MAGFExceptionHandler* h = startAgentSignals(true);
          raise(c.signalNumber);
          WaitForRecordedSignals();
          std::fflush(stdout);
          std::_Exit(h->IsShutdown() == 1 && h->IsOK() == 1 && h->EndedFatally() == c.fatal ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), c.output)
        << c.signalNumber;
  }
}

TEST(Signals, CtrlCHandlerBeforeTheQuiesceHandlers) {
  EXPECT_EXIT(
      {
        MAGFExceptionHandler* h = startAgentSignals(false);
        MAGFException pending(1);
        h->Create(pending);
        raise(SIGINT);
        WaitForRecordedSignals();
        std::fflush(stdout);
        std::_Exit(h->IsShutdown() == 1 && h->IsOK() == 1 && ExternalSignal == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^<Cntl-C> detected, program terminating\n[^\n]* ZVXMI105E Bad VX API Return Code exception thrown\n$");
}

// A stop asked while another thread's error waits to be handled: that error
// is logged and cleared, and the agent ends in order.
TEST(Signals, AStopRequestWhileAnErrorIsRegisteredEndsInOrder) {
  for (int signalNumber : {SIGINT, SIGQUIT}) {
    EXPECT_EXIT(
        {
          MAGFExceptionHandler* h = startAgentSignals(true);
          VXException call(2, 2009, nullptr, 2);
          h->Create(call);
          raise(signalNumber);
          WaitForRecordedSignals();
          std::fflush(stdout);
          std::_Exit(h->IsShutdown() == 1 && h->IsOK() == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "^[^\n]* ZVXMI101E VX API Error. Operation=VXGET CC=0X2 RS=0X7D9\n"
        "[^\n]* ZVXMI104I Monitoring ended because of event: [^\n]*\nFatal Error, Program terminated.\n$")
        << signalNumber;
  }
}

// Any other signal while an error is registered is a second error: the
// process ends as the error state's rules say.
TEST(Signals, AnotherSignalWhileAnErrorIsRegisteredEndsTheProcess) {
  EXPECT_DEATH(
      {
        MAGFExceptionHandler* h = startAgentSignals(true);
        VXException call(2, 2009, nullptr, 2);
        h->Create(call);
        raise(SIGALRM);
        WaitForRecordedSignals();
      },
      "Multiple Exceptions thrown");
}

// zvxmain holds the stop signals blocked across its exec: a stop sent before
// the agent takes its signals waits, pending, and reaches the handlers once
// they are set, which unblock the signals.
TEST(Signals, StopsHeldBeforeTheHandlersReachThemOnceSet) {
  EXPECT_EXIT(
      {
        MAGFExceptionHandler* h = startAgentSignals(false);
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stops, nullptr);
        raise(SIGINT);
        raise(SIGTERM);
        SetSignalHandlers();
        InstallStopHandler([] {
          std::fputs("stop ran\n", stdout);
          std::fflush(stdout);
        });
        WaitForRecordedSignals();
        std::fflush(stdout);
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        const bool unblocked = sigismember(&mask, SIGINT) == 0 && sigismember(&mask, SIGTERM) == 0;
        std::_Exit(h->IsShutdown() == 1 && h->EndedFatally() == 0 && unblocked ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "^[^\n]* ZVXMI104I Monitoring ended because of event: Ctrl-C Detected\nFatal Error, Program terminated.\nstop ran\n$");
}

TEST(Signals, TerminationSignalIsNotCaught) {
  EXPECT_EXIT(
      {
        startAgentSignals(true);
        raise(SIGTERM);
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(Signals, SynchronousFaultWritesANoteAndEndsWithTheDefaultAction) {
  EXPECT_EXIT(
      {
        startAgentSignals(true);
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "Fatal signal: Memory Access Violation, program ending");
}

// The same fault when nobody reads standard error (the operator's tool stopped
// reading, the pipe is full): the note is dropped, not waited for, and the
// process still ends by the fault's signal instead of hanging in its handler.
TEST(Signals, AFaultEndsTheProcessWhenNobodyReadsItsStandardError) {
  agf::testing::FullPipe error;
  ASSERT_TRUE(error.full());
  const int status = agf::testing::statusOfChild(
      [&] {
        dup2(error.writeEnd(), STDERR_FILENO);
        startAgentSignals(true);
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV)
      << (status == -1 ? "still running after 30 seconds" : "wait status " + std::to_string(status));
}

// Signals that come while the signal thread is held (here in a stop that never
// returns) fill the pipe that records them: a handler then drops the signal
// instead of waiting in signal context, for ever, in the thread it interrupted.
TEST(Signals, AHandlerDoesNotWaitForAHeldSignalThread) {
  // The death test's process is the program started afresh, so no signal thread of
  // another test drains the pipe; the raising child in it is awaited with a bound.
  EXPECT_EXIT(
      {
        const int status = agf::testing::statusOfChild(
            [] {
              startAgentSignals(false);
              InstallStopHandler([] {
                for (;;) pause();  // every signal is blocked on the signal thread
              });
              for (int i = 0; i < 100000; ++i) raise(SIGTERM);  // far more than the pipe holds
            },
            std::chrono::seconds(30));
        if (status == -1) std::fputs("still running after 30 seconds\n", stderr);
        std::_Exit(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Signals, AllocationFailureRegistersTheOutOfMemoryErrorAndIsBounded) {
  EXPECT_EXIT(
      {
        MAGFExceptionHandler* h = startAgentSignals(true);
        std::new_handler previous = std::set_new_handler(VXNewHandler);
        std::get_new_handler()();  // the runtime found no memory
        const MAGFException* first = h->GetCurExp();
        std::get_new_handler()();  // a second failure changes nothing
        int code = h->GetExpType() == ExpNoMemory && h->GetCurExp() == first ? 0 : 1;
        int retries = 2;
        try {
          for (; retries < 100; ++retries) std::get_new_handler()();
        } catch (const std::bad_alloc&) {
        }
        if (retries != kNewRetryLimit) code = 2;
        std::set_new_handler(previous);
        h->Terminate();
        std::fflush(stdout);
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0),
      "^[^\n]* ZVXMI103E Error allocating new storage for Unknown\nFatal Error, Program terminated.\n$");
}

TEST(Signals, ReasonNames) {
  const struct {
    int signal;
    int reason;
    const char* name;
  } rows[] = {{SIGHUP, 9, "Hangup"},          {SIGINT, 6, "Ctrl-C Detected"},
              {SIGBUS, 13, "Specification Exception"}, {SIGSYS, 14, "Parameter not valid to subroutine"},
              {SIGXFSZ, 19, "File size limit exceeded"}, {SIGTERM, 0, ""}};
  for (const auto& row : rows) {
    EXPECT_EQ(QuiesceReasonForSignal(row.signal), row.reason) << row.name;
    EXPECT_STREQ(QuiesceReasonName(row.reason), row.name);
  }
}

}  // namespace
}  // namespace zvx
