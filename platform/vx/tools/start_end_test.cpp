// strvxm, endvxm and the programs that ask a queue manager something, against a start
// that waits: for the installation's lock, or in the middle of its start (its
// last-port file a FIFO that nothing writes yet). The answers match what happened,
// and nothing is made or left running meanwhile.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "clock/clock.h"
#include "vx/installation.h"
#include "vx/process_arguments.h"
#include "vx/qmgr_lock.h"
#include "vx/testing/vx_test_fixture.h"
#include "vx/tools/control.h"
#include "vx/unix_socket.h"

namespace {

using namespace std::chrono_literals;

// How long the test waits for what a program does at once (real time).
constexpr auto kPatience = 60s;

bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// A name of this process's own: the processes looked for are this test's.
std::string ownName(const std::string& stem) { return stem + "." + std::to_string(getpid()); }

// The processes of a program (its path ends so) run with exactly these arguments.
std::vector<pid_t> processesOf(const std::string& program, const std::vector<std::string>& args) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    std::vector<std::string> line = pid > 1 ? vx::processArguments(pid) : std::vector<std::string>{};
    if (!line.empty() && line[0].ends_with(program) && std::vector<std::string>(line.begin() + 1, line.end()) == args)
      found.push_back(pid);
  }
  closedir(proc);
  return found;
}

// Kills, when the test ends, every queue-manager process of the name (one left
// waiting by a start that went wrong, which holds no pid file to be found by).
struct Reaper {
  std::string name;
  ~Reaper() {
    for (pid_t pid : processesOf("avxzxma0", {"-m", name})) kill(pid, SIGKILL);
  }
};

// Puts a FIFO in the place of the queue manager's last-port file: a start opens it
// (after its definitions, holding the queue manager's lock, still starting) and
// waits there until feed() writes to it (nothing: no last port).
class HeldStart {
 public:
  explicit HeldStart(const vx::QMgrFiles& files) : files_(files), path_(files.lastPortFile) {
    unlink(path_.c_str());
    made_ = mkfifo(path_.c_str(), 0600) == 0;
  }
  ~HeldStart() { feed(); }  // a start that still waits goes on, and ends with the test
  bool made() const { return made_; }

  // Writes the definitions once the start that holds the queue manager's lock has
  // the FIFO open; false when there is none, or it did not open it in time.
  bool feed() {
    if (fed_ || !made_) return fed_;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    int fd = -1;
    while ((fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && vx::lockHolder(files_) != 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    if (fd < 0) return false;
    fed_ = true;
    close(fd);
    return fed_;
  }

 private:
  vx::QMgrFiles files_;
  std::string path_;
  bool made_ = false, fed_ = false;
};

// Waits until the condition holds; false when it did not within the patience.
template <typename Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// While another program holds the installation's lock, every program that changes
// the installation waits for it as long as the docs say, 60 clock seconds (on a
// clock where that is more than the least real wait of 30 seconds, and 90 clock
// seconds tells a longer wait apart), says why it gives up, and does nothing: a
// start opens nothing of the queue manager's (its error file among them) and starts
// no process, also once the lock is free.
TEST(VxStartAndEnd, WithoutTheInstallationLockEachProgramGivesUpAtItsBoundAndDoesNothing) {
  vx::test::Installation inst;
  const std::string name = ownName("QMA");
  const Reaper reaper{name};
  ASSERT_EQ(inst.run("crtvxm", {name}).exitCode, 0);
  const vx::QMgrFiles files = inst.files(name);
  const std::string errorFile = files.errorDir + "/avxzxma0.err";
  {
    constexpr double kScale = 0.55;
    const vx::test::ScopedTimeScale scale(std::to_string(kScale));
    const auto clockSeconds = [](double seconds) {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(seconds * kScale));
    };
    vx::InstallationLock held;
    ASSERT_TRUE(held.held()) << held.reason();
    struct Case {
      const char* program;
      std::vector<std::string> args;
    } cases[] = {{"strvxm", {name}},
                 {"crtvxm", {name + ".N"}},
                 {"dltvxm", {name}},
                 {"endvxm", {"-i", name}},
                 {"setvxaut", {"-m", name, "-t", "qmgr", "-p", "nobody", "+connect"}}};
    std::vector<std::future<void>> runs;
    for (const Case& c : cases)
      runs.push_back(std::async(std::launch::async, [&inst, &c, &clockSeconds] {
        const auto began = std::chrono::steady_clock::now();
        const vx::test::RunResult r = inst.run(c.program, c.args);
        const auto waited = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(r.exitCode, 20) << c.program << "\n" << r.output;
        EXPECT_NE(r.output.find("AVX2021"), std::string::npos) << c.program << "\n" << r.output;
        EXPECT_GE(waited, agf::kProcessWaitFloor) << c.program << ": gave up early";
        EXPECT_LT(waited, clockSeconds(90)) << c.program << ": waited past 60 clock seconds";
      }));
    // The start's run is the first.
    while (runs.front().wait_for(5ms) != std::future_status::ready && !exists(errorFile)) {
    }
    EXPECT_FALSE(exists(errorFile)) << "opened without the lock";
    for (std::future<void>& run : runs) run.get();
    EXPECT_FALSE(vx::processRunning("avxzxma0", {"-m", name})) << "a process of the start waits on";
  }
  const vx::test::RunResult r = inst.run("strvxm", {name});
  EXPECT_EQ(r.exitCode, 0) << "nothing started once the lock was free\n" << r.output;
  EXPECT_EQ(inst.run("endvxm", {"-i", name}).exitCode, 0);
}

// A start that has not come up when strvxm gives up is ended: "did not come up" is
// what happened.
TEST(VxStartAndEnd, AStartThatDoesNotComeUpInTimeIsEnded) {
  vx::test::Installation inst;
  const std::string name = ownName("QMB");
  const Reaper reaper{name};
  ASSERT_EQ(inst.run("crtvxm", {name}).exitCode, 0);
  const vx::QMgrFiles files = inst.files(name);
  HeldStart held(files);
  ASSERT_TRUE(held.made());
  const vx::test::RunResult r = inst.run("strvxm", {name});
  EXPECT_EQ(r.exitCode, 20) << r.output;
  EXPECT_NE(r.output.find("AVX2009"), std::string::npos) << r.output;
  EXPECT_EQ(vx::lockHolder(files), 0) << "the process that did not come up holds the lock";
  EXPECT_FALSE(vx::processRunning("avxzxma0", {"-m", name}));
}

// What the process says before it has its own error file comes back to strvxm.
TEST(VxStartAndEnd, AStartThatFailsSaysWhy) {
  vx::test::Installation inst;
  const std::string name = ownName("QMS");
  ASSERT_EQ(inst.run("crtvxm", {name}).exitCode, 0);
  const vx::QMgrFiles files = inst.files(name);
  // Another program holds the queue manager's own lock.
  const int fd = open(files.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  struct flock record {};
  record.l_type = F_WRLCK;
  record.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_SETLK, &record), 0);
  const vx::test::RunResult r = inst.run("strvxm", {name});
  close(fd);
  EXPECT_EQ(r.exitCode, 20) << r.output;
  EXPECT_NE(r.output.find("AVX1006: Queue manager " + name + " cannot have its lock: the lock is held by another process."),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("AVX2009"), std::string::npos) << r.output;
}

// An end while the queue manager starts finds it: a preemptive end ends it at once,
// an immediate one says it waits, and ends it once it serves.
TEST(VxStartAndEnd, AnEndDuringAStartFindsAndEndsIt) {
  vx::test::Installation inst;
  struct Case {
    const char* option;
    bool waits;
  } cases[] = {{"-p", false}, {"-i", true}};
  for (const Case& c : cases) {
    const std::string name = ownName(std::string("QME") + c.option[1]);
    const Reaper reaper{name};
    ASSERT_EQ(inst.run("crtvxm", {name}).exitCode, 0) << c.option;
    const vx::QMgrFiles files = inst.files(name);
    HeldStart held(files);
    ASSERT_TRUE(held.made()) << c.option;
    auto start = std::async(std::launch::async, [&] { return inst.run("strvxm", {name}); });
    ASSERT_TRUE(eventually([&] { return vx::runningQueueManager(files) != 0; })) << c.option << ": it starts";
    bool saidItWaits = false;
    const vx::test::RunResult r = inst.run("endvxm", {c.option, name}, "", [&](std::string_view line) {
      if (line.find("AVX2023") == std::string_view::npos) return;
      saidItWaits = true;
      held.feed();
    });
    held.feed();
    const vx::test::RunResult started = start.get();
    EXPECT_EQ(r.exitCode, 0) << c.option << "\n" << r.output;
    EXPECT_NE(r.output.find("AVX2012"), std::string::npos) << c.option << "\n" << r.output;
    EXPECT_EQ(saidItWaits, c.waits) << c.option << "\n" << r.output;
    EXPECT_EQ(vx::lockHolder(files), 0) << c.option << ": it runs on";
    if (!c.waits) {
      EXPECT_EQ(started.exitCode, 20) << c.option << ": it never came up\n" << started.output;
    }
  }
}

// The programs that ask a queue manager something wait for one that is starting and
// does not yet take connections (here: its socket not in place yet): they say so
// (AVX2023) and are answered once it serves; one whose start fails meanwhile is not
// active (AVX8146, 16); one that does not come up within 60 clock seconds runs but
// gave no answer (20).
TEST(VxStartAndEnd, ProgramsThatAskAStartingQueueManagerWaitUntilItServes) {
  vx::test::Installation inst;
  enum class Then { Serves, Fails, StaysStarting };
  struct Case {
    const char* program;
    Then then;
    int exitCode;
    const char* printed;
  } cases[] = {
      {"strvxcsv", Then::Serves, 0, "AVX3001"},
      {"vxtestsw", Then::Serves, 0, ""},
      {"runvxsc", Then::Serves, 0, "AVX4003"},
      {"strvxcsv", Then::Fails, 16, "AVX8146"},
      {"endvxcsv", Then::Fails, 16, "AVX8146"},
      {"runvxsc", Then::Fails, 20, "AVX8146"},
      {"strvxcsv", Then::StaysStarting, 20, "AVX2026"},
  };
  std::vector<std::thread> runs;
  int index = 0;
  for (const Case& c : cases)
    runs.emplace_back([&inst, &c, name = ownName("QMW" + std::to_string(index++))] {
      const std::string label = std::string(c.program) + " " + name;
      ASSERT_EQ(inst.run("crtvxm", {name}).exitCode, 0) << label;
      const vx::QMgrFiles files = inst.files(name);
      HeldStart held(files);
      ASSERT_TRUE(held.made()) << label;
      // Started by hand (strvxm would end it at its own bound), and held at its
      // last-port file just after it began to listen: its socket is put aside, as
      // if it were not listening yet.
      auto process = std::async(std::launch::async, [&] { return inst.run("avxzxma0", {"-m", name}); });
      const Reaper reaper{name};  // before the run above is awaited
      const std::string aside = files.socket + ".aside";
      ASSERT_TRUE(eventually([&] { return exists(files.socket) || process.wait_for(0s) == std::future_status::ready; }))
          << label;
      ASSERT_EQ(rename(files.socket.c_str(), aside.c_str()), 0) << label;
      ASSERT_EQ(vx::control::stateText(files), "Starting") << label;
      const pid_t holder = vx::runningQueueManager(files);
      bool saidItWaits = false;
      const auto onLine = [&](std::string_view line) {
        if (line.find("AVX2023") == std::string_view::npos || saidItWaits) return;
        saidItWaits = true;
        if (c.then == Then::Serves) {
          rename(aside.c_str(), files.socket.c_str());
          held.feed();
        } else if (c.then == Then::Fails) {
          kill(holder, SIGKILL);
        }
      };
      const std::string program = c.program;
      const vx::test::RunResult r =
          program == "vxtestsw" ? inst.run(c.program, {"-m", name, "clear"}, "", onLine)
          : program == "runvxsc" ? inst.run(c.program, {name}, "DISPLAY QLOCAL(SYSTEM.DEFAULT.LOCAL.QUEUE)\n", onLine)
                                 : inst.run(c.program, {name}, "", onLine);
      rename(aside.c_str(), files.socket.c_str());
      held.feed();
      EXPECT_TRUE(saidItWaits) << label << "\n" << r.output;
      EXPECT_EQ(r.exitCode, c.exitCode) << label << "\n" << r.output;
      EXPECT_NE(r.output.find(c.printed), std::string::npos) << label << "\n" << r.output;
      EXPECT_EQ(r.output.find("AVX2026") != std::string::npos, c.then == Then::StaysStarting) << label << "\n" << r.output;
      if (c.then != Then::Fails) {
        EXPECT_EQ(inst.run("endvxm", {"-i", name}).exitCode, 0) << label;
      }
      EXPECT_EQ(process.get().exitCode, c.then == Then::Fails ? -1 : 0) << label;
    });
  for (std::thread& t : runs) t.join();
}

// A request whose queue manager ended before it was answered was asked of a queue
// manager that is not active (AVX8146), also when by then another process of the
// same queue manager is starting: that one never had the request.
TEST(VxStartAndEnd, ARequestWhoseQueueManagerEndedIsNotAnsweredByTheNextStart) {
  vx::test::Installation inst;
  const std::string name = ownName("QMG");
  ASSERT_EQ(inst.run("crtvxm", {name}).exitCode, 0);
  ASSERT_EQ(inst.run("strvxm", {name}).exitCode, 0);
  const vx::QMgrFiles files = inst.files(name);
  const pid_t first = vx::runningQueueManager(files);
  HeldStart held(files);  // the next start waits, starting, at its last-port file
  std::future<vx::test::RunResult> next;
  const Reaper reaper{name};
  // The first takes runvxsc's connection but does not answer its statement.
  vx::test::StoppedProcesses stopped({first});
  ASSERT_TRUE(stopped.inForce());
  bool switched = false;
  const vx::test::RunResult r = inst.run("runvxsc", {name}, "DISPLAY QMGR\n", [&](std::string_view line) {
    if (line.find("AVX4001") == std::string_view::npos) return;
    // Connected: runvxsc held, the first ended, the next one starting; then on.
    const std::vector<pid_t> script = processesOf("runvxsc", {name});
    if (script.size() != 1) return;
    const vx::test::StoppedProcesses asking(script);
    if (!asking.inForce()) return;
    kill(first, SIGKILL);
    if (!vx::test::waitUntilGone(first)) return;
    next = std::async(std::launch::async, [&] { return inst.run("avxzxma0", {"-m", name}); });
    switched = eventually([&] { return vx::control::stateText(files) == "Starting"; });
  });
  ASSERT_TRUE(switched) << r.output;
  EXPECT_EQ(r.exitCode, 20) << r.output;
  EXPECT_NE(r.output.find("AVX8146"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("AVX4007"), std::string::npos) << r.output;
  held.feed();
  EXPECT_EQ(inst.run("endvxm", {"-i", name}).exitCode, 0);
  EXPECT_EQ(next.get().exitCode, 0);
}

// A stopped queue manager whose socket has as many connections waiting as it queues
// holds a connect to it until it takes one: every program that asks it something
// gives up at its bound (60 clock seconds, at least 30 real ones) with its answer
// for a queue manager that runs but does not answer, instead of waiting for ever.
TEST(VxStartAndEnd, ProgramsGiveUpAtTheirBoundOnAStoppedQueueManagerWhoseSocketQueueIsFull) {
  vx::test::Installation inst;
  const std::string name = ownName("QMF");
  inst.createAndStart(name);
  const vx::QMgrFiles files = inst.files(name);
  const pid_t holder = vx::runningQueueManager(files);
  ASSERT_NE(holder, 0);
  {
    vx::test::StoppedProcesses stopped({holder});
    ASSERT_TRUE(stopped.inForce());
    const vx::test::FullSocketQueue queue(files.socket);
    if (queue.full()) {
      struct Case {
        const char* program;
        std::vector<std::string> args;
        const char* said;
      } cases[] = {{"strvxcsv", {name}, "AVX2026"},
                   {"endvxcsv", {name}, "AVX2026"},
                   {"vxtestsw", {"-m", name, "clear"}, "AVX2026"},
                   {"runvxsc", {name}, "AVX4007"},
                   {"endvxm", {"-i", name}, "AVX2013"}};
      std::vector<std::future<void>> runs;
      for (const Case& c : cases)
        runs.push_back(std::async(std::launch::async, [&inst, &c] {
          const auto began = std::chrono::steady_clock::now();
          const vx::test::RunResult r = inst.run(c.program, c.args, "DISPLAY QMGR\n");
          const auto waited = std::chrono::steady_clock::now() - began;
          EXPECT_EQ(r.exitCode, 20) << c.program << "\n" << r.output;
          EXPECT_NE(r.output.find(c.said), std::string::npos) << c.program << "\n" << r.output;
          EXPECT_LT(waited, kPatience + agf::kProcessWaitFloor) << c.program << ": waited past its bound";
        }));
      for (std::future<void>& run : runs) run.get();
    }
    if (!queue.full()) GTEST_SKIP() << "the socket's queue did not fill";
  }
  EXPECT_EQ(vx::runningQueueManager(files), holder) << "ended while asked nothing that ends it";
  EXPECT_EQ(inst.run("endvxm", {"-i", name}).exitCode, 0);
}

}  // namespace
