// The configuration agent's control-program runner against the middleware stand-in's
// programs under a private root, with the build's program directory first on PATH:
// argument texts and vectors, result codes, log messages, output capture, background
// runs, and authorities read back through the authority sources.
#include <gtest/gtest.h>

#include <pthread.h>
#include <stdlib.h>
#include <strings.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "agf/ras1.h"
#include "vx/installation.h"
#include "vx/process_arguments.h"
#include "vx/testing/vx_test_fixture.h"
#include "zgt/agent/agent_stop.h"
#include "zgt/agent/agent_vx_log.h"
#include "zgt/agent/auth_info_source.h"
#include "zgt/agent/vx_tasks.h"
#include "zgt/framework/collectable.h"

namespace zgt {
namespace {

using Args = std::vector<std::string>;

// The cast is unchecked: the list may hold nothing but CMCollectableString items. The texts are
// copied, so the result stays valid after the list is destroyed.
std::vector<std::string> linesOf(RWSlistCollectables& list) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < list.entries(); ++i) lines.push_back(static_cast<CMCollectableString*>(list.at(i))->data());
  return lines;
}

// Owns the lines a run puts into its list and deletes them at the end of the scope, also when an
// ASSERT leaves the test early.
struct Captured {
  RWSlistCollectables list;
  ~Captured() { list.clearAndDestroy(); }
};

// Gives each test a private installation, the build's programs first on PATH, and a logger whose
// messages are looked up through logged(). PATH and Logger belong to the whole process, so
// TearDown has to put them back.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Kept unchanged for TearDown and for fakePrograms(), which builds its own PATH from it.
    path_ = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", (std::string(VX_BIN_DIR) + ":" + path_).c_str(), 1);
    // Logger points into this fixture object, so it must be cleared before the object is
    // destroyed.
    Logger = &log_;
  }
  void TearDown() override {
    Logger = nullptr;
    setenv("PATH", path_.c_str(), 1);
    // Undoes the finer tracing that VersionProgramsByCapability switches on.
    RAS1_Configure("*:0x80");
  }
  // A directory whose programs of the given names are the fake program, first on PATH.
  void fakePrograms(const std::vector<std::string>& names, const char* mode) {
    fakeDir_ = inst_.root() + "/fakebin";
    mkdir(fakeDir_.c_str(), 0755);
    // The fake program ignores the name it is called by, so one binary can stand behind all the
    // names. Programs not listed are still found in VX_BIN_DIR, which comes next on PATH.
    for (const std::string& n : names) symlink(ZGT_FAKE_PROGRAM, (fakeDir_ + "/" + n).c_str());
    setenv("PATH", (fakeDir_ + ":" + std::string(VX_BIN_DIR) + ":" + path_).c_str(), 1);
    // Read by the fake program when it starts, so a test can change the mode between two runs.
    setenv("ZGT_FAKE_MODE", mode, 1);
  }
  bool logged(const std::string& text) const { return trace_.contains(text); }

  vx::test::Installation inst_;
  CMAgentVXLog log_;
  agf::TraceCapture trace_;
  std::string path_, fakeDir_;
};

TEST_F(RunnerTest, QueueManagerLifecycle) {
  CMVXTasks tasks;
  // The second argument, 1, asks for the default queue manager and becomes "-q". The empty log
  // path adds no "-ld".
  EXPECT_EQ(tasks.crtvxm("QM1", 1, nullptr, nullptr, VXLogCircular, "", "1024", "3", "2"), 0);
  EXPECT_EQ(tasks.getArguments(), (Args{"-q", "-lc", "-lf", "1024", "-lp", "3", "-ls", "2", "QM1"}));
  // The text form keeps the blanks of options that were left out, so it is compared exactly and
  // separately from the vector the program receives.
  EXPECT_STREQ(tasks.getArgumentText(), "  -q  -lc  -lf 1024 -lp 3 -ls 2 QM1");
  EXPECT_TRUE(logged("ZGTRCA012I Successfully created Queue Manager QM1"));
  ASSERT_TRUE(vx::lookupQMgr("QM1").has_value());
  EXPECT_EQ(vx::readInstallation().defaultQMgr, "QM1");
  // QM1 exists already, so the call fails with 100, yet it still shows how the remaining options
  // are formed: "-d" and "-u" are joined to their values, while "-ld" and its path are two
  // arguments.
  EXPECT_EQ(tasks.crtvxm("QM1", 0, "XQ", "DLQ", VXLogLinear, "/logs", nullptr, nullptr, nullptr), 100);
  EXPECT_EQ(tasks.getArguments(), (Args{"-dXQ", "-uDLQ", "-ll", "-ld", "/logs", "QM1"}));
  EXPECT_STREQ(tasks.getArgumentText(), "  -dXQ -uDLQ  -ll  -ld /logs QM1");
  // The error code of a program that ran is its wait status, with the exit code in the high byte:
  // exit code 8 gives 2048.
  EXPECT_EQ(tasks.getErrorCode(), 8 * 256);

  EXPECT_EQ(tasks.strvxm("QM1"), 0);
  EXPECT_EQ(tasks.getArguments(), Args{"QM1"});
  EXPECT_STREQ(tasks.getArgumentText(), " QM1");
  EXPECT_TRUE(logged("ZGTRCA013I Successfully started Queue Manager QM1"));
  // A known message in the program's output selects a specific code: 729 for a queue manager that
  // is running, 722 for one that does not exist.
  EXPECT_EQ(tasks.strvxm("QM1"), 729);
  EXPECT_EQ(tasks.strvxm("NOPE"), 722);

  EXPECT_EQ(tasks.runvxsc("QM1"), 0);
  EXPECT_EQ(tasks.getArguments(), Args{"QM1"});
  EXPECT_STREQ(tasks.getArgumentText(), "QM1");
  EXPECT_TRUE(logged("ZGTRCA016I Successfully created default resources for Queue Manager QM1"));
  const std::string script = inst_.root() + "/opt/vxm/samp/avxscoma.tst";
  // With the script moved away the failure is the runner's own, so the error code below is the
  // plain errno and not a wait status.
  ASSERT_EQ(rename(script.c_str(), (script + ".away").c_str()), 0);
  EXPECT_EQ(tasks.runvxsc("QM1"), 401);
  EXPECT_EQ(tasks.getErrorCode(), ENOENT);
  // The script has to be back for the last runvxsc call of this test, whose 401 is meant to come
  // from the deleted queue manager and not from a missing file.
  ASSERT_EQ(rename((script + ".away").c_str(), script.c_str()), 0);
  EXPECT_EQ(tasks.strvxcsv("QM1"), 0);
  EXPECT_STREQ(tasks.getArgumentText(), "  QM1");
  EXPECT_TRUE(logged("ZGTRCA017I Successfully started command server for Queue Manager QM1"));

  EXPECT_EQ(tasks.endvxm("QM1", "w"), 0);
  EXPECT_EQ(tasks.getArguments(), (Args{"-w", "QM1"}));
  EXPECT_STREQ(tasks.getArgumentText(), " -w QM1");
  EXPECT_TRUE(logged("ZGTRCA014I Submitted endvxm command for Queue Manager QM1"));
  // A null option falls back to "-i". The queue manager has already ended, hence 727.
  EXPECT_EQ(tasks.endvxm("QM1", nullptr), 727);
  EXPECT_EQ(tasks.getArguments(), (Args{"-i", "QM1"}));
  EXPECT_STREQ(tasks.getArgumentText(), " -i QM1");

  EXPECT_EQ(tasks.dltvxm("QM1"), 0);
  EXPECT_TRUE(logged("ZGTRCA015I Successfully deleted Queue Manager QM1"));
  EXPECT_EQ(tasks.dltvxm("QM1"), 722);
  EXPECT_EQ(tasks.runvxsc("QM1"), 401);
  EXPECT_EQ(tasks.strvxcsv("QM1"), 400);
}

TEST_F(RunnerTest, DefaultCodesWhenNoKnownMessage) {
  // The fake programs print a line the runner does not know and exit with 3, so each call must
  // fall back to the general failure code of its operation.
  fakePrograms({"strvxm", "endvxm", "dltvxm", "crtvxm"}, "fail");
  CMVXTasks tasks;
  EXPECT_EQ(tasks.strvxm("QM1"), 200);
  // Exit code 3 as a wait status, 768.
  EXPECT_EQ(tasks.getErrorCode(), 3 * 256);
  EXPECT_EQ(tasks.endvxm("QM1", "c"), 728);
  EXPECT_EQ(tasks.dltvxm("QM1"), 724);
  EXPECT_EQ(tasks.crtvxm("QM1", 0, nullptr, nullptr, VXLogCircular, nullptr, nullptr, nullptr, nullptr), 100);
  // This prefix covers the success messages ZGTRCA012I to ZGTRCA019I in one search.
  EXPECT_FALSE(logged("ZGTRCA01"));
}

TEST_F(RunnerTest, NamesLongerThanAQueueManagerNameActOnNothing) {
  CMVXTasks tasks;
  // 48 characters is the longest name accepted here; with ".TEST" added it has 53.
  const std::string real(48, 'P');
  ASSERT_EQ(tasks.crtvxm(real.c_str(), 0, nullptr, nullptr, VXLogCircular, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(tasks.strvxm(real.c_str()), 0);
  // The first 48 characters name the real queue manager: neither the stop nor
  // the delete may reach it.
  const std::string named = real + ".TEST";
  EXPECT_EQ(tasks.endvxm(named.c_str(), "i"), 728);
  EXPECT_EQ(tasks.dltvxm(named.c_str()), 724);
  EXPECT_EQ(tasks.crtvxm(named.c_str(), 0, nullptr, nullptr, VXLogCircular, nullptr, nullptr, nullptr, nullptr), 100);
  // Empty arguments and error code 0 show that the name was turned down before a command was
  // built. The return values alone could also come from a program that ran and failed.
  EXPECT_TRUE(tasks.getArguments().empty());
  EXPECT_EQ(tasks.getErrorCode(), 0) << "nothing ran";
  EXPECT_FALSE(logged("ZGTRCA014I")) << trace_.text();
  EXPECT_FALSE(logged("ZGTRCA015I")) << trace_.text();
  // A second start answering 729 proves that the stop above did not reach the real queue manager.
  EXPECT_EQ(tasks.strvxm(real.c_str()), 729) << "still running";
  EXPECT_TRUE(vx::lookupQMgr(real).has_value());
}

TEST_F(RunnerTest, ShellCharactersCreateNothing) {
  CMVXTasks tasks;
  // Lies under the private root, so the file can exist only if a shell has run the second half of
  // the name.
  const std::string marker = inst_.root() + "/marker";
  std::string name = "QM1;touch " + marker;
  EXPECT_EQ(tasks.crtvxm(name.c_str(), 0, nullptr, nullptr, VXLogCircular, nullptr, nullptr, nullptr, nullptr), 100);
  EXPECT_EQ(tasks.strvxm("$(touch /tmp/x)"), 200);
  struct stat st {};
  EXPECT_NE(stat(marker.c_str(), &st), 0);
  EXPECT_TRUE(vx::readInstallation().qmgrs.empty());
}

TEST_F(RunnerTest, VersionProgramsByCapability) {
  // Adds the detail tracing of the runner's unit, without which the "Command call:" lines looked
  // for below would not be written.
  RAS1_Configure("*:0x80,zgtcvxtk:0x01");
  CMVXTasks tasks;
  Captured none;
  // This bit alone selects no program: nothing is called and nothing is listed, yet the result is
  // 1 as for a successful call.
  EXPECT_EQ(tasks.vxver(none.list, 0x1000), 1);
  EXPECT_EQ(none.list.entries(), 0u);
  EXPECT_FALSE(logged("Command call:"));
  Captured plain;
  EXPECT_EQ(tasks.vxver(plain.list, 0x200), 1);
  EXPECT_TRUE(logged("Command call: vxver   "));
  ASSERT_FALSE(plain.list.isEmpty());
  EXPECT_NE(linesOf(plain.list)[1].find("Version:"), std::string::npos);
  Captured display;
  // 0x1200 is 0x1000 and 0x200 together. The second bit allows a version program to run, and the
  // first then picks dspvxver over vxver.
  EXPECT_EQ(tasks.vxver(display.list, 0x1200), 1);
  EXPECT_TRUE(logged("Command call: dspvxver   "));
  EXPECT_EQ(linesOf(display.list), linesOf(plain.list));
}

TEST_F(RunnerTest, OutputOfBothStreamsWhateverItsSize) {
  // Each stream carries far more than a pipe holds. A runner that read one stream to its end
  // before the other would block, with the program stuck writing to the unread one.
  fakePrograms({"dspvxfls"}, "noisy");
  CMVXTasks tasks;
  Captured out;
  EXPECT_EQ(tasks.dspvxfls("QM1", "queue", "Q", out.list), 0);
  std::vector<std::string> lines = linesOf(out.list);
  // 1048576 / 64 = 16384 lines on each stream, numbered 0 to 16383.
  const size_t each = 1024 * 1024 / 64;
  ASSERT_EQ(lines.size(), 2 * each);
  EXPECT_EQ(lines[0].substr(0, 12), "out 00000000");
  EXPECT_EQ(lines[each - 1].substr(0, 12), "out " + std::string("0001") + "6383");
  // The program alternates between its outputs, but the list holds all of standard output first
  // and standard error after it.
  EXPECT_EQ(lines[each].substr(0, 12), "err 00000000");
  EXPECT_EQ(lines.back().substr(0, 12), "err 00016383");

  setenv("ZGT_FAKE_MODE", "partial", 1);
  Captured partial;
  EXPECT_EQ(tasks.dspvxfls("QM1", "queue", "Q", partial.list), 0);
  // The line made of a carriage return alone adds nothing, "second" ends at its carriage return,
  // and the text after that, which has no line end, is not kept.
  EXPECT_EQ(linesOf(partial.list), (Args{"first", "second", "error line"}));
}

TEST_F(RunnerTest, AProgramThatCannotRunFails) {
  // No program can be found, so it is execvp in the forked child that fails.
  setenv("PATH", "/nonexistent", 1);
  CMVXTasks tasks;
  Captured out;
  EXPECT_EQ(tasks.dspvxfls("QM1", "queue", "Q", out.list), 732);
  // The child exits with errno as its exit code, so ENOENT, 2, arrives as the wait status 512. Its
  // message reaches the list like any other program output.
  EXPECT_EQ(tasks.getErrorCode(), ENOENT * 256);
  EXPECT_EQ(linesOf(out.list), Args{"Return from execvp with errno = 2"});
  EXPECT_EQ(tasks.runvxtrm("QM1", nullptr), 0);  // a background run is not observed
}

// Polls in real time and returns as soon as the condition holds; false means that it did not hold
// within 60 seconds.
bool waitFor(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Runs body in a child process of its own group (so that a clock scale can be set
// before the clock is first read, and so that whatever it leaves running is ended
// with it) and returns its exit status; -1 when it does not end within bound seconds.
int inChild(int bound, const std::function<int()>& body) {
  pid_t child = fork();
  if (child == 0) {
    // Done here and again in the parent, so that the group exists before either side goes on,
    // whichever runs first.
    setpgid(0, 0);
    // _exit skips the exit handlers and buffers copied from the test process. A failed EXPECT in
    // the child would not reach the parent's results, so the bodies report through their return
    // value.
    _exit(body());
  }
  setpgid(child, child);
  // Runs on each way out, including the normal one, and ends the processes still in the group,
  // such as those the fake program leaves asleep.
  struct GroupGuard {
    pid_t group;
    ~GroupGuard() { kill(-group, SIGKILL); }
  } guard{child};
  int status = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(bound);;) {
    // WNOHANG keeps the bound in force while the child runs. A child ended by a signal also gives
    // -1.
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > end) {
      kill(-child, SIGKILL);
      // Collects the killed child so that it does not remain as a zombie.
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST_F(RunnerTest, AHungProgramIsEndedAtItsDeadlineOrWhenTheAgentStops) {
  fakePrograms({"dspvxfls", "strvxm"}, "hang");
  // The deadline on a fast clock (the floor for waits on another process still holds).
  EXPECT_EQ(inChild(90, [] {
              // Set in the child alone, so the test process and the tests after this one keep the
              // normal clock.
              setenv("AGF_TIME_SCALE", "0.01", 1);
              CMVXTasks tasks;
              Captured out;
              const int result = tasks.dspvxfls("QM1", "queue", "Q", out.list);
              // The error code is the bare ETIMEDOUT, which tells a run ended by the runner from a
              // program that failed on its own.
              return result == CMVXTasks::FileListingFailed && tasks.getErrorCode() == ETIMEDOUT ? 0 : 1;
            }),
            0);
  // A stop ends a program at once, whatever its deadline.
  EXPECT_EQ(inChild(20, [this] {
              // Static, so that the stop check, a lambda that captures nothing, can read it.
              static std::atomic<bool> stopping{false};
              ZGT_SetAgentStopCheck([] { return stopping.load(); });
              CMVXTasks tasks;
              std::atomic<int> result{-1};
              std::thread run([&] { result = tasks.strvxm("QM1"); });
              // The stop must come after the program is up. Otherwise the runner would refuse to
              // start it, which is the case NothingIsStartedOnceTheAgentStops covers.
              const bool started = waitFor([&] { return vx::processRunning("strvxm", {"QM1"}); });
              stopping = true;
              run.join();
              // ECANCELED is also the code of a program that was never started; the message "was
              // ended" tells the two apart.
              return started && result == CMVXTasks::StartFailed && tasks.getErrorCode() == ECANCELED &&
                             logged("Program strvxm was ended: the agent is stopping")
                         ? 0
                         : 1;
            }),
            0);
}

// Forks of this process from the moment it is first asked.
std::atomic<int> forks{0};
int forksSoFar() {
  // The handler is registered once, on the first call, and cannot be removed, so it counts for the
  // rest of the process. It is the parent-side handler of fork(); posix_spawn need not run it. A
  // failed registration gives -1, which the caller's ASSERT_GE catches.
  static const bool counting = pthread_atfork(nullptr, [] { ++forks; }, nullptr) == 0;
  return counting ? forks.load() : -1;
}

TEST_F(RunnerTest, NothingIsStartedOnceTheAgentStops) {
  // Should one of these programs start after all, it would exit with 3 and leave that wait status
  // instead of ECANCELED.
  fakePrograms({"crtvxm", "strvxm", "endvxm", "dltvxm", "runvxsc", "strvxcsv", "runvxtrm", "runvxchi", "dspvxfls",
                "setvxaut", "avxoamd"},
               "fail");
  ZGT_SetAgentStopCheck([] { return true; });
  // The check is set in the test process itself here, not in a child, so it must be removed even
  // when an ASSERT returns early, or later tests could start nothing.
  struct CheckGuard {
    ~CheckGuard() { ZGT_SetAgentStopCheck(nullptr); }
  } guard;
  CMVXTasks tasks;
  Captured out;
  // One call for each program with the failure code it must give. The background ones are
  // included: they normally report 0 without being observed, but a refusal comes before the start
  // and is reported.
  struct Case {
    const char* program;
    std::function<int()> run;
    int failure;
  } cases[] = {
      {"crtvxm",
       [&] { return tasks.crtvxm("QM1", 0, nullptr, nullptr, VXLogCircular, nullptr, nullptr, nullptr, nullptr); },
       CMVXTasks::CreateFailed},
      {"strvxm", [&] { return tasks.strvxm("QM1"); }, CMVXTasks::StartFailed},
      {"endvxm", [&] { return tasks.endvxm("QM1", "i"); }, CMVXTasks::EndFailed},
      {"dltvxm", [&] { return tasks.dltvxm("QM1"); }, CMVXTasks::DeleteFailed},
      {"runvxsc", [&] { return tasks.runvxsc("QM1"); }, CMVXTasks::DefaultObjectsFailed},
      {"strvxcsv", [&] { return tasks.strvxcsv("QM1"); }, CMVXTasks::CommandServerFailed},
      {"runvxtrm", [&] { return tasks.runvxtrm("QM1", nullptr); }, CMVXTasks::TriggerMonitorFailed},
      {"runvxchi", [&] { return tasks.runvxchi("QM1", nullptr); }, CMVXTasks::ChannelInitiatorFailed},
      {"dspvxfls", [&] { return tasks.dspvxfls("QM1", "queue", "Q", out.list); }, CMVXTasks::FileListingFailed},
      {"setvxaut", [&] { return tasks.setvxaut("QM1", "Q", "queue", "ops", "g", "+put", nullptr); },
       CMVXTasks::SetAuthorityFailed},
      {"avxoamd", [&] { return tasks.avxoamd("QM1", "queue", "Q", out.list); }, CMVXTasks::AuthorityDumpFailed},
  };
  for (const Case& c : cases) {
    const int before = forksSoFar();
    ASSERT_GE(before, 0);
    EXPECT_EQ(c.run(), c.failure) << c.program;
    EXPECT_EQ(tasks.getErrorCode(), ECANCELED) << c.program;
    // The return code alone would not show that a process was created and then ended, so the
    // number of forks must stay the same.
    EXPECT_EQ(forksSoFar(), before) << c.program << " was started";
    EXPECT_TRUE(logged(std::string("Program ") + c.program + " was not started: the agent is stopping")) << c.program;
  }
  EXPECT_TRUE(out.list.isEmpty());
  EXPECT_FALSE(logged("ZGTRCA01"));
}

TEST_F(RunnerTest, AProcessLeftHoldingTheOutputIsNotWaitedFor) {
  fakePrograms({"dspvxfls"}, "leave");
  // The process left behind keeps the output open for 60 seconds. A runner that read until end of
  // file would pass the bound of 20 and give -1; instead the line already written must be returned
  // with success.
  EXPECT_EQ(inChild(20, [] {
              CMVXTasks tasks;
              Captured out;
              const int result = tasks.dspvxfls("QM1", "queue", "Q", out.list);
              return result == 0 && linesOf(out.list) == Args{"started"} ? 0 : 1;
            }),
            0);
}

TEST_F(RunnerTest, TriggerMonitorInTheBackgroundEndsWithItsQueueManager) {
  // The process id makes the name unique, so the search for running programs by their arguments
  // cannot match those of another test run.
  const std::string qmgr = "QT" + std::to_string(getpid());
  inst_.createAndStart(qmgr);
  CMVXTasks tasks;
  EXPECT_EQ(tasks.runvxtrm(qmgr.c_str(), nullptr), 0);
  EXPECT_EQ(tasks.getArguments(), (Args{"-m", qmgr}));
  EXPECT_EQ(std::string(tasks.getArgumentText()), "   -m " + qmgr);
  EXPECT_TRUE(logged("ZGTRCA019I - Successfully started trigger monitor for queue manager " + qmgr));
  // A queue name adds "-q" and its value; the null given to runvxtrm above left both out.
  EXPECT_EQ(tasks.runvxchi(qmgr.c_str(), "SYSTEM.DEFAULT.LOCAL.QUEUE"), 0);
  EXPECT_EQ(tasks.getArguments(), (Args{"-m", qmgr, "-q", "SYSTEM.DEFAULT.LOCAL.QUEUE"}));
  const auto running = [&](const char* program) { return vx::processRunning(program, {"-m", qmgr}); };
  // Success of a background run says only that it was started, so the programs may not be visible
  // yet.
  EXPECT_TRUE(waitFor([&] { return running("runvxtrm") && running("runvxchi"); }));
  EXPECT_EQ(tasks.endvxm(qmgr.c_str(), "c"), 0);
  // Nothing here stops the two programs directly: they have to notice that their queue manager has
  // ended.
  EXPECT_TRUE(waitFor([&] { return !running("runvxtrm") && !running("runvxchi"); }));
  EXPECT_EQ(tasks.runvxlsr(qmgr.c_str(), "TCP", 1414, nullptr), 0);
  EXPECT_EQ(tasks.endvxlsr(qmgr.c_str()), 0);
}

// Where the connection finds an authority file: "/auth" before the class directory
// (before "@MANGLED" and the class directory when the name was mangled).
std::string storedPath(const std::string& listed) {
  // For "/r/queues/Q1" the cut is before "/queues", giving "/r/auth/queues/Q1". For
  // "/r/queues/@MANGLED/X" the first cut falls before "/@MANGLED" and is moved back one directory,
  // giving "/r/auth/queues/@MANGLED/X".
  size_t last = listed.rfind('/');
  std::string dir = listed.substr(0, last);
  size_t n = dir.rfind('/');
  // The search restarts at n - 1, because from n it would find the same slash again.
  if (strcasecmp(dir.substr(n + 1).c_str(), "@MANGLED") == 0) n = dir.rfind('/', n - 1);
  return listed.substr(0, n) + "/auth" + listed.substr(n);
}

TEST_F(RunnerTest, AuthoritiesSetListedAndReadBack) {
  inst_.createAndStart("QA");
  // A slash cannot be part of a file name, so the queue A/B is the one whose file lands in the
  // mangled directory.
  ASSERT_EQ(inst_.run("runvxsc", {"QA"}, "DEFINE QLOCAL(APP.Q1)\nDEFINE QLOCAL(A/B)\n").exitCode, 0);
  CMVXTasks tasks;
  Captured set;
  // The group's blank must survive: it stays one element of the vector and is quoted only in the
  // text form, while the authorities are split into one argument each.
  EXPECT_EQ(tasks.setvxaut("QA", "APP.Q1", "queue", "my group", "g", "+browse +get +inq", &set.list), 0);
  EXPECT_EQ(tasks.getArguments(),
            (Args{"-m", "QA", "-t", "queue", "-n", "APP.Q1", "-g", "my group", "+browse", "+get", "+inq"}));
  EXPECT_STREQ(tasks.getArgumentText(), " -m QA -t queue -n APP.Q1 -g \"my group\" +browse +get +inq");
  EXPECT_EQ(tasks.setvxaut("QA", "APP.Q1", "queue", "alice", "p", "+put +dsp", nullptr), 0);
  // An empty object name leaves out "-n", as the queue manager itself is meant.
  EXPECT_EQ(tasks.setvxaut("QA", "", "qmgr", "ops", "g", "+connect", nullptr), 0);
  EXPECT_STREQ(tasks.getArgumentText(), " -m QA -t qmgr -g ops +connect");
  Captured failed;
  // The program refuses +connect for a queue, and its message must reach the list even though the
  // call fails.
  EXPECT_EQ(tasks.setvxaut("QA", "APP.Q1", "queue", "alice", "p", "+connect", &failed.list), 740);
  ASSERT_EQ(failed.list.entries(), 1u);
  EXPECT_NE(linesOf(failed.list)[0].find("AVX7027"), std::string::npos);

  const CMResourceType localQueue(1, 5);
  Captured dump;
  EXPECT_EQ(tasks.avxoamd("QA", "queue", "APP.Q1", dump.list), 0);
  EXPECT_STREQ(tasks.getArgumentText(), " -m QA -t queue -n APP.Q1 -s");
  CMAgentAuthInfoSourceMessages lines(dump.list);
  CMVXAuthorizationAttribute fromDump(localQueue, 8);
  // Reads the authorities from the lines of the dump; the loop below reads them from the files
  // instead, so both sources are checked against the same settings.
  EXPECT_EQ(lines.getAuthAttributeNew(fromDump, localQueue), 0);
  RWCString text;
  fromDump.asString(text);
  // The dump's name ends at the blank: "my group" is read as "my".
  EXPECT_STREQ(text.data(), "alice,U,262152;my,G,22");

  // The file of APP.Q1 is expected to give the group alone, with its full name, while the dump
  // also listed alice. A/B was given no authorities, and the queue manager must give the same
  // result with its name and without it.
  struct Case {
    const char* type;
    const char* object;
    const CMResourceType resource;
    const char* expected;
  } cases[] = {
      {"queue", "APP.Q1", localQueue, "my group,G,22"},
      {"queue", "A/B", localQueue, ""},
      {"qmgr", "QA", CMResourceType(1, 0), "ops,G,1"},
      {"qmgr", "", CMResourceType(1, 0), "ops,G,1"},
  };
  for (const Case& c : cases) {
    Captured listed;
    ASSERT_EQ(tasks.dspvxfls("QA", c.type, c.object, listed.list), 0) << c.object;
    std::vector<std::string> l = linesOf(listed.list);
    // Exactly two lines are expected; the second one is the path used below.
    ASSERT_EQ(l.size(), 2u) << c.object;
    std::string path = storedPath(l[1]);
    if (std::string(c.object) == "A/B") {
      EXPECT_NE(path.find("/auth/queues/@MANGLED/"), std::string::npos) << path;
    }
    // A new attribute for each case, so that entries read for one object cannot show up in the
    // next.
    CMVXAuthorizationAttribute fromFile(c.resource, 8);
    CMAgentAuthInfoSourceFile file(path.c_str());
    // 735 is the expected answer for A/B, which never had an authority set; its attribute must
    // then stay empty.
    EXPECT_EQ(file.getAuthAttribute(fromFile, c.resource), std::string(c.object) == "A/B" ? 735 : 0) << path;
    fromFile.asString(text);
    EXPECT_STREQ(text.data(), c.expected) << c.object;
  }
}

}  // namespace
}  // namespace zgt
