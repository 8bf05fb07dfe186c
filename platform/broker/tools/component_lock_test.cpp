// A component's process holds its lock file and keeps its pid file: when the
// lock file's name no longer leads to the file it holds (removed, renamed,
// replaced), it takes the file the name leads to now; when that cannot be done,
// it says why once and tries again; a pid file that no longer names it is
// written again. A process that holds no lock, or whose other process still runs
// by its pid file, does not start.
#include "broker/tools/component_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agf/testing/fifo_call.h"
#include "broker/cni.h"
#include "broker/control.h"
#include "broker/testing/broker_test_fixture.h"
#include "vx/files.h"

namespace broker::tools {
namespace {

// Gives each test a work directory of its own and gathers what the lock logs as "TYPE TEXT" lines.
// No test calls watch(): where a look is needed the test calls keep() itself, so the number of
// looks is exact and none waits for the clock.
class ComponentLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the name it made over the X's, so it needs a string it can change, and dir_
    // is set only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "brokerlock.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    f_.workDir = dir_;
    f_.lockFile = dir_ + "/qfnbroker.lock";
    f_.pidFile = dir_ + "/qfnbroker.pid";
    f_.ipcDir = dir_ + "/ipc";
    f_.socket = f_.ipcDir + "/control.sock";
  }
  // A directory that is already gone is no error here; the last test's "removed" case leaves none.
  void TearDown() override { std::filesystem::remove_all(dir_); }
  ComponentLock::Log logger() {
    return [this](int32_t type, const std::string& text) { log_.push_back(std::to_string(type) + " " + text); };
  }

  std::string dir_;
  BrokerFiles f_;
  std::vector<std::string> log_;
};

TEST_F(ComponentLockTest, TakesItsLockFileAgainWhereverItsNameLeads) {
  ComponentLock lock(f_.lockFile, f_.pidFile, logger());
  ASSERT_TRUE(lock.held()) << lock.problem();
  // With the right pid file in place, keep() has nothing to write again, and the log holds lines
  // about the lock file only.
  ASSERT_TRUE(vx::replaceFile(f_.pidFile, pidFileText(), 0644));
  const std::string taken = std::to_string(CCI_LOG_WARNING) + " " + f_.lockFile +
                            " no longer led to the lock file this process held (removed, renamed or replaced); the "
                            "process holds the file it leads to now";
  const std::string old = dir_ + "/old.lock";
  struct Case {
    const char* name;
    std::function<void()> lose;
  };
  const Case cases[] = {
      {"renamed", [&] { ASSERT_EQ(rename(f_.lockFile.c_str(), old.c_str()), 0); }},
      {"removed", [&] { ASSERT_EQ(unlink(f_.lockFile.c_str()), 0); }},
      {"replaced by a file", [&] { ASSERT_TRUE(vx::replaceFile(f_.lockFile, "", 0600)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    // The "renamed" case leaves its file here; without this the next cases would check that
    // leftover.
    std::filesystem::remove(old);
    ASSERT_NO_FATAL_FAILURE(c.lose());
    // Shows that the case really lost the lock: flock belongs to the open file, not to its name,
    // so a new file under the name is unlocked although the process still holds the old one.
    EXPECT_FALSE(test::lockHeld(f_.lockFile));
    lock.keep();
    EXPECT_TRUE(test::lockHeld(f_.lockFile));
    // Bites in the "renamed" case, where the old file still exists. keep() puts the new descriptor
    // over the old one with dup3, which closes the old file and so drops its lock.
    EXPECT_FALSE(test::lockHeld(old)) << "the old file is let go of";
    EXPECT_EQ(log_, std::vector<std::string>{taken});
    lock.keep();
    EXPECT_EQ(log_.size(), 1u) << "nothing to do";
  }
}

// keep() logs a cause only when it differs from the last one logged, and taking the lock clears
// that memory. So each case gives one error for its ten looks and one warning once the way is
// free.
TEST_F(ComponentLockTest, SaysOnceWhyItCannotTakeItAgainAndTriesOn) {
  ComponentLock lock(f_.lockFile, f_.pidFile, logger());
  ASSERT_TRUE(lock.held()) << lock.problem();
  ASSERT_TRUE(vx::replaceFile(f_.pidFile, pidFileText(), 0644));
  struct Case {
    const char* name;
    std::function<void()> block, unblock;
    std::string why;
  };
  // Lives outside the lambdas because one opens the descriptor and another closes it.
  int other = -1;
  const Case cases[] = {
      {"a FIFO in its place", [&] { ASSERT_TRUE(agf::testing::makeFifo(f_.lockFile)); },
       [&] { ASSERT_EQ(unlink(f_.lockFile.c_str()), 0); }, f_.lockFile + " is not a regular file"},
      {"a folder in its place",
       [&] {
         // A folder already fails in open(), with the system's error text, whereas a FIFO can be
         // opened and is turned away by the file type check after it.
         ASSERT_EQ(unlink(f_.lockFile.c_str()), 0);
         ASSERT_EQ(mkdir(f_.lockFile.c_str(), 0700), 0);
       },
       [&] { ASSERT_EQ(rmdir(f_.lockFile.c_str()), 0); }, "cannot open " + f_.lockFile + ": Is a directory"},
      {"held by another",
       [&] {
         // The name must lead to a new file first: on the old one the flock below, which waits,
         // would never return, as the lock under test holds it.
         ASSERT_EQ(unlink(f_.lockFile.c_str()), 0);
         other = open(f_.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
         ASSERT_EQ(flock(other, LOCK_EX), 0);
       },
       [&] { close(other); }, "another process holds " + f_.lockFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    ASSERT_NO_FATAL_FAILURE(c.block());
    // Run under a time limit because an open that waits on the FIFO would hang the test. With the
    // lock held by another, each look makes 20 tries with a pause of 1 ms after each, so ten looks
    // are 200 tries and still one log line.
    bool ended = agf::testing::endsWithin(f_.lockFile, [&] {
      for (int look = 0; look < 10; ++look) lock.keep();
    });
    EXPECT_TRUE(ended) << "a FIFO holds no look";
    ASSERT_EQ(log_.size(), 1u) << "once however often it is tried";
    EXPECT_EQ(log_[0], std::to_string(CCI_LOG_ERROR) + " " + f_.lockFile +
                           " no longer leads to the lock file this process holds, and it cannot be taken again: " +
                           c.why + "; it is tried again every second");
    ASSERT_NO_FATAL_FAILURE(c.unblock());
    // Where the name leads nowhere after unblocking, the file is made anew; in the last case the
    // other holder's file is still there and is taken as it is.
    lock.keep();
    EXPECT_TRUE(test::lockHeld(f_.lockFile));
    EXPECT_EQ(log_.size(), 2u);
  }
}

TEST_F(ComponentLockTest, WritesItsPidFileAgain) {
  ComponentLock lock(f_.lockFile, f_.pidFile, logger());
  ASSERT_TRUE(lock.held()) << lock.problem();
  // Empty, naming another process, and missing (nullptr). An empty and a missing file both read as
  // "" in keep(), which differs from the text wanted.
  const char* const texts[] = {"", "1 2\n", nullptr};
  for (const char* text : texts) {
    SCOPED_TRACE(text == nullptr ? "removed" : text);
    log_.clear();
    if (text != nullptr) ASSERT_TRUE(vx::replaceFile(f_.pidFile, text, 0644));
    else std::filesystem::remove(f_.pidFile);
    lock.keep();
    EXPECT_EQ(test::fileText(f_.pidFile), pidFileText());
    EXPECT_EQ(log_, std::vector<std::string>{std::to_string(CCI_LOG_WARNING) + " " + f_.pidFile +
                                             " no longer named this process; it is written again"});
    lock.keep();
    EXPECT_EQ(log_.size(), 1u);
  }
}

// Another process that holds the lock file now may be the component's own: its
// pid file is left to it.
TEST_F(ComponentLockTest, WritesItsPidFileOnlyWhileItHoldsTheLock) {
  ComponentLock lock(f_.lockFile, f_.pidFile, logger());
  ASSERT_TRUE(lock.held()) << lock.problem();
  ASSERT_EQ(unlink(f_.lockFile.c_str()), 0);
  // A second open of the file counts as another holder for flock even within one process, so no
  // second process is needed.
  const int other = open(f_.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  // Stands for the pid file of the process that has the lock now. keep() returns after the failed
  // take, before it comes to the pid file.
  ASSERT_TRUE(vx::replaceFile(f_.pidFile, "1 2\n", 0644));
  lock.keep();
  lock.keep();
  EXPECT_EQ(test::fileText(f_.pidFile), "1 2\n");
  EXPECT_EQ(log_.size(), 1u) << "the lock that cannot be had";
  close(other);
  // One look does both: with the lock free it takes it, then goes on to the pid file. That adds
  // two lines to the one logged before, three in all.
  lock.keep();
  EXPECT_EQ(test::fileText(f_.pidFile), pidFileText());
  EXPECT_EQ(log_.size(), 3u) << "the lock taken again, the pid file written again";
}

TEST_F(ComponentLockTest, AProcessStartsOnlyWhenNoOtherOfItsComponentRuns) {
  ComponentLock first(f_.lockFile, f_.pidFile, logger());
  ASSERT_TRUE(first.held());
  // Made in the same process, yet its flock is refused because it opens the file anew; it gives up
  // after its tries with busy() true.
  ComponentLock second(f_.lockFile, f_.pidFile, logger());
  EXPECT_FALSE(second.held());
  EXPECT_TRUE(second.busy());
  // The lock alone decides here: startRefusal returns before it looks at the pid file, which does
  // not exist yet.
  EXPECT_EQ(startRefusal(second, f_, "broker B"), "broker B is running already");

  // The first runs on without its lock file: its pid file tells. (A process
  // that is not one of the component's, a child of this test, stands for it:
  // it cannot be told.)
  const pid_t other = fork();
  if (other == 0) {
    execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit keeps the child from running the rest of the test
    // program.
    _exit(127);
  }
  ASSERT_GT(other, 0);
  // Ends and reaps the child however the test is left, also by a failed ASSERT; otherwise it would
  // sleep on for ten minutes.
  struct Ended {
    pid_t pid;
    ~Ended() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } ended{other};
  const auto start = processStart(other);
  ASSERT_TRUE(start.has_value());
  // The pid file's form is "PID START"; the start ticks tell this process from a later one that
  // gets the same id.
  ASSERT_TRUE(vx::replaceFile(f_.pidFile, std::to_string(other) + " " + std::to_string(start->ticks) + "\n", 0644));
  // The first lock keeps its removed file, as nothing calls keep() on it, so the third can make
  // and lock a new file under the name.
  ASSERT_EQ(unlink(f_.lockFile.c_str()), 0);
  ComponentLock third(f_.lockFile, f_.pidFile, logger());
  ASSERT_TRUE(third.held());
  EXPECT_EQ(startRefusal(third, f_, "broker B"),
            "cannot tell whether broker B runs already: " + f_.pidFile + " names process " + std::to_string(other) +
                ", which is not one of qfnbroker, qfnconfigmgr and qfnuns");
  // Its own id, left by a process that had it before: stale.
  ASSERT_TRUE(vx::replaceFile(f_.pidFile, pidFileText(), 0644));
  EXPECT_EQ(startRefusal(third, f_, "broker B"), "");
  ASSERT_TRUE(vx::replaceFile(f_.pidFile, "junk\n", 0644));
  EXPECT_EQ(startRefusal(third, f_, "broker B"),
            "cannot tell whether broker B runs already: " + f_.pidFile + " does not name a process (PID START)");
  ASSERT_EQ(unlink(f_.pidFile.c_str()), 0);
  EXPECT_EQ(startRefusal(third, f_, "broker B"), "");

  // A folder under the name makes open() fail rather than flock, so busy() stays false and
  // startRefusal gives problem() instead of "is running already".
  ASSERT_EQ(unlink(f_.lockFile.c_str()), 0);
  ASSERT_EQ(mkdir(f_.lockFile.c_str(), 0700), 0);
  ComponentLock fourth(f_.lockFile, f_.pidFile, logger());
  EXPECT_FALSE(fourth.held());
  EXPECT_FALSE(fourth.busy());
  EXPECT_EQ(startRefusal(fourth, f_, "broker B"),
            "broker B cannot hold its lock file: cannot open " + f_.lockFile + ": Is a directory");
}

// A work directory renamed, removed or replaced under the process holds none of
// what it keeps: it says so once and ends as on SIGTERM (looked at in a child
// that holds SIGTERM back, so that it can tell).
TEST_F(ComponentLockTest, AProcessWhoseWorkDirectoryWentEnds) {
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> lose;  // in the child
  };
  // Beside dir_, not in it: a directory cannot be renamed into itself. TearDown does not reach it,
  // so the loop removes it.
  const std::string moved = dir_ + ".moved";
  const Case cases[] = {
      {"renamed", [&](const std::string& d) { return rename(d.c_str(), moved.c_str()) == 0; }},
      {"replaced", [&](const std::string& d) {
         // The old directory lives on under the other name, so the new one cannot get its inode
         // number, and the comparison by device and inode sees the change.
         return rename(d.c_str(), moved.c_str()) == 0 && mkdir(d.c_str(), 0700) == 0;
       }},
      {"removed", [&](const std::string& d) { return std::filesystem::remove_all(d) > 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before took the directory away.
    std::filesystem::create_directories(dir_);
    const pid_t child = fork();
    if (child == 0) {
      sigset_t term;
      sigemptyset(&term);
      sigaddset(&term, SIGTERM);
      // Blocked before the lock is made, so the SIGTERM that keep() sends to its own process stays
      // pending, where sigpending finds it.
      sigprocmask(SIG_BLOCK, &term, nullptr);
      std::vector<std::string> lines;
      ComponentLock lock(f_.lockFile, f_.pidFile, [&](int32_t, const std::string& text) { lines.push_back(text); });
      // A look while all is in order must return true and log nothing; otherwise the false results
      // below would prove little.
      const bool kept = lock.held() && vx::replaceFile(f_.pidFile, pidFileText(), 0644) && lock.keep();
      const bool lost = c.lose(dir_);
      // The first look logs and raises the signal; the second returns false at once because the
      // lock is already ending, which is why just one line is expected.
      const bool ended = !lock.keep() && !lock.keep();
      sigset_t pending;
      sigpending(&pending);
      const std::string said = dir_ + " is no longer the work directory this process started in (renamed, removed or "
                                      "replaced); the process ends";
      // The child's checks can reach the parent only through its exit status, so they are drawn
      // together into 0 or 1.
      _exit(kept && lost && ended && sigismember(&pending, SIGTERM) == 1 && lines == std::vector<std::string>{said}
                ? 0
                : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "logged once, SIGTERM raised";
    // Needed before the next case: rename onto a directory that is not empty fails, and this one
    // holds the lock and pid files.
    std::filesystem::remove_all(moved);
  }
}

}  // namespace
}  // namespace broker::tools
