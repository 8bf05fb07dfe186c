#include "zbn/model/zbncmutx.h"
#include "zbn/model/testing/other_process_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "agf/ras1.h"
#include "clock/clock.h"
#include "zbn/model/testing/model_root.h"

namespace zbn {
namespace {

using testing::ModelRoot;

// A write record lock over the first bytes of a file (0: the whole file).
struct flock writeLockOver(off_t bytes) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_len = bytes;
  return lock;
}

// The process that holds the lock (byte 0) of the file, 0 when none does.
pid_t lockHolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return -1;
  struct flock probe = writeLockOver(1);
  int rc = fcntl(fd, F_GETLK, &probe);
  close(fd);
  if (rc != 0) return -1;
  return probe.l_type == F_UNLCK ? 0 : probe.l_pid;
}

class NameMutex : public ::testing::Test {
 protected:
  void SetUp() override { root_ = &ModelRoot::get(); }
  std::string lockFile(const std::string& name) { return ZBN_LockFileName(name.c_str()).getcValue(); }
  std::string lockDirectory() { return root_->tempDirectory() + "zbnmutx." + std::to_string(geteuid()); }
  ModelRoot* root_ = nullptr;
};

// Lock files lie in the temporary directory's "zbnmutx.<uid>", a directory of
// the broker's user: other users cannot take them.
TEST_F(NameMutex, LockFileNames) {
  ZBN_String attach = ZBN_LockFileName("zbn_attach_4711");
  EXPECT_EQ(std::string(attach.getcValue()), lockDirectory() + "/zbn_attach_4711.zbnmutx");
  std::string segment = root_->tempDirectory() + "ABC.zbncshme";
  ZBN_String keyed = ZBN_LockFileName(segment.c_str());
  EXPECT_EQ(std::string(keyed.getcValue()), lockDirectory() + "/ABC.zbncshme.zbnmutx") << "no second directory";
}

TEST_F(NameMutex, LockFilesAndTheirDirectoryAreClosedToOthers) {
  ZBN_Name_Mutex mutex("private");
  ASSERT_TRUE(mutex.OK());
  struct stat info {};
  ASSERT_EQ(lstat(lockDirectory().c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(lockFile("private").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, geteuid());
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// What another user owns is refused, and the report names the path, the owner
// found and the owner expected, once per cause until the path is usable again;
// what this user owns but left open to others is closed again.
TEST_F(NameMutex, LockFilesAndDirectoriesOfAnotherUserAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  RAS1_Configure("*:0x80");
  agf::TraceCapture trace;
  auto reports = [&](const std::string& text) {
    int n = 0;
    for (const auto& record : trace.records()) n += record.text == "Function OpenMutex failed. " + text + ".";
    return n;
  };
  const std::string directory = lockDirectory();
  { ZBN_Name_Mutex made("made"); }
  ModelRoot::writeFile(lockFile("foreign"), "");
  ASSERT_EQ(chown(lockFile("foreign").c_str(), 65534, 65534), 0);
  EXPECT_EQ(ZBN_Name_Mutex("foreign").getStatus(), 301) << "lock file of another user";
  EXPECT_EQ(ZBN_Name_Mutex("foreign").getStatus(), 301);
  const std::string fileRefusal = "Lock file " + lockFile("foreign") + " belongs to user 65534, not to user 0: refused";
  EXPECT_EQ(reports(fileRefusal), 1) << trace.text();
  ASSERT_EQ(unlink(lockFile("foreign").c_str()), 0);

  const std::string directoryRefusal = "Lock directory " + directory + " belongs to user 65534, not to user 0: refused";
  for (int round = 1; round <= 2; ++round) {
    ASSERT_EQ(chown(directory.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ZBN_Name_Mutex("other-directory").getStatus(), 301) << "directory of another user";
    EXPECT_EQ(ZBN_Name_Mutex("other-directory-2").getStatus(), 301);
    EXPECT_EQ(reports(directoryRefusal), round) << "once while refused, again after it was usable";
    ASSERT_EQ(chown(directory.c_str(), geteuid(), getegid()), 0);
    EXPECT_TRUE(ZBN_Name_Mutex("usable").OK());
  }
  ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
  EXPECT_TRUE(ZBN_Name_Mutex("opened").OK());
  struct stat info {};
  ASSERT_EQ(lstat(directory.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "closed again";
}

// A lock that another process keeps is given up after a bounded wait: the
// caller goes on without it, the wait is reported once, later tries do not
// wait while the lock stays unavailable, and the lock is had once it is free.
TEST_F(NameMutex, ALockHeldElsewhereIsGivenUpAfterABoundedWait) {
  setenv("AGF_TIME_SCALE", "0.01", 1);
  RAS1_Configure("*:0x80");
  agf::TraceCapture trace;
  ZBN_Name_Mutex mutex("held");
  ASSERT_TRUE(mutex.OK());
  int ready[2], finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    int fd = open(lockFile("held").c_str(), O_WRONLY);
    struct flock lock = writeLockOver(1);
    if (fd < 0 || fcntl(fd, F_SETLKW, &lock) != 0) _exit(1);
    char byte = 'L';
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    close(finish[1]);
    (void)!read(finish[0], &byte, 1);
    _exit(0);
  }
  close(finish[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(mutex.get(), 0);
  EXPECT_EQ(mutex.get(), 0);
  close(finish[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(mutex.get(), 1);
  mutex.release();
  int reports = 0;
  for (const auto& record : trace.records()) reports += record.text.find("not had within") != std::string::npos;
  EXPECT_EQ(reports, 1);
}

TEST_F(NameMutex, TwoProcessesExcludeEachOther) {
  ZBN_Name_Mutex mutex("procs");
  ASSERT_TRUE(mutex.OK());
  mutex.get();
  pid_t parent = getpid();
  int toParent[2];
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = fork();
  if (child == 0) {
    // The parent's lock is seen from here, and our own get waits for it.
    char verdict = lockHolder(lockFile("procs")) == parent ? 'L' : 'x';
    (void)!write(toParent[1], &verdict, 1);
    ZBN_Name_Mutex mine("procs");
    mine.get();
    verdict = lockHolder(lockFile("procs")) == 0 ? 'G' : 'y';  // our own lock is not reported to us
    (void)!write(toParent[1], &verdict, 1);
    mine.release();
    _exit(0);
  }
  char first = 0;
  ASSERT_EQ(read(toParent[0], &first, 1), 1);
  EXPECT_EQ(first, 'L');
  mutex.release();
  char second = 0;
  ASSERT_EQ(read(toParent[0], &second, 1), 1);
  EXPECT_EQ(second, 'G');
  int status = 0;
  waitpid(child, &status, 0);
  close(toParent[0]);
  close(toParent[1]);
}

// The lock is the write lock over the whole lock file, as every process that
// shares these files takes it (a group of the other build, an earlier build):
// such a peer is kept out while this process holds the lock, is granted it
// while this process only has the file open, and keeps this process out.
TEST_F(NameMutex, APeerTakingTheWholeFileLockSharesTheLock) {
  setenv("AGF_TIME_SCALE", "0.01", 1);
  ZBN_Name_Mutex mutex("whole-file");
  ASSERT_TRUE(mutex.OK());
  ASSERT_EQ(mutex.get(), 1);
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    int fd = open(lockFile("whole-file").c_str(), O_RDWR);
    struct flock whole = writeLockOver(0);
    char verdict = fd >= 0 && fcntl(fd, F_SETLK, &whole) != 0 ? 'r' : 'x';  // held by the parent
    (void)!write(toParent[1], &verdict, 1);
    (void)!read(toChild[0], &verdict, 1);
    verdict = fcntl(fd, F_SETLK, &whole) == 0 ? 'L' : 'y';  // the parent only has it open
    (void)!write(toParent[1], &verdict, 1);
    (void)!read(toChild[0], &verdict, 1);
    _exit(0);
  }
  char verdict = 0;
  ASSERT_EQ(read(toParent[0], &verdict, 1), 1);
  EXPECT_EQ(verdict, 'r') << "the peer is kept out while the lock is held here";
  mutex.release();
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  ASSERT_EQ(read(toParent[0], &verdict, 1), 1);
  EXPECT_EQ(verdict, 'L') << "the peer is granted the lock while this process has the file open";
  EXPECT_EQ(mutex.get(0.05), 0) << "the peer's lock keeps this process out";
  ASSERT_EQ(write(toChild[1], "e", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(mutex.get(), 1);
  mutex.release();
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
}

void hammer(std::vector<ZBN_Name_Mutex*> mutexes) {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      ZBN_Name_Mutex* m = mutexes[t % mutexes.size()];
      for (int i = 0; i < 300; ++i) {
        // Waited for as long as it takes: what counts here is the exclusion,
        // not the bounded wait (an earlier case sets a fast clock).
        if (m->get(3600.0) != 1) {
          overlaps.fetch_add(1);
          continue;
        }
        if (inside.fetch_add(1) != 0) overlaps.fetch_add(1);
        std::this_thread::yield();
        inside.fetch_sub(1);
        m->release();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps.load(), 0);
}

TEST_F(NameMutex, ThreadsWithOneObjectExcludeEachOther) {
  ZBN_Name_Mutex one("threads1");
  hammer({&one});
}

TEST_F(NameMutex, ThreadsWithTwoObjectsOfOneNameExcludeEachOther) {
  ZBN_Name_Mutex a("threads2");
  ZBN_Name_Mutex b("threads2");
  hammer({&a, &b});
}

TEST_F(NameMutex, DestroyingOneObjectLeavesAnothersLockHeldAndTheFile) {
  auto* holder = new ZBN_Name_Mutex("shared");
  holder->get();
  delete new ZBN_Name_Mutex("shared");
  int status = testing::runInChild([&] { return lockHolder(lockFile("shared")) == getppid() ? 0 : 1; });
  EXPECT_EQ(status, 0);
  struct stat info {};
  ASSERT_EQ(stat(lockFile("shared").c_str(), &info), 0) << "the file stays while an object has it";
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  holder->release();
  delete holder;
  EXPECT_NE(stat(lockFile("shared").c_str(), &info), 0) << "the last object out removes it";
}

// A forked child has lock files of its own; destroying an object it inherited
// from its parent does not drop the locks it holds through its own.
TEST_F(NameMutex, AForkedChildKeepsItsLockWhenItDropsAnInheritedObject) {
  auto* inherited = new ZBN_Name_Mutex("forked");
  ASSERT_TRUE(inherited->OK());
  int status = testing::runInChild([&] {
    ZBN_Name_Mutex mine("forked");
    if (mine.get() != 1) return 1;
    delete inherited;
    pid_t self = getpid();
    int seen = testing::runInChild([&] { return lockHolder(lockFile("forked")) == self ? 0 : 1; });
    mine.release();
    return seen == 0 ? 0 : 2;
  });
  EXPECT_EQ(status, 0);
  delete inherited;
}

// A process that lets go of a lock file another process has open leaves it;
// the last process out removes it.
TEST_F(NameMutex, TheLastProcessOutRemovesTheLockFile) {
  int ready[2], finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    close(finish[1]);
    {
      ZBN_Name_Mutex kept("two-processes");
      char byte = kept.OK() ? 'k' : 'x';
      (void)!write(ready[1], &byte, 1);
      (void)!read(finish[0], &byte, 1);
    }
    _exit(0);
  }
  close(finish[0]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'k');
  { ZBN_Name_Mutex mine("two-processes"); }
  struct stat info {};
  EXPECT_EQ(stat(lockFile("two-processes").c_str(), &info), 0) << "the other process has it open";
  close(finish[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_NE(stat(lockFile("two-processes").c_str(), &info), 0) << "removed by the last one";
  close(ready[0]);
  close(ready[1]);
}

// Processes that keep making, taking and dropping one lock, so that its file
// is removed and made again all the time, still hold it one at a time.
TEST_F(NameMutex, ALockFileRemovedAndMadeAgainStillExcludes) {
  auto* shared = static_cast<std::atomic<int>*>(
      mmap(nullptr, 2 * sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(shared, MAP_FAILED);
  new (&shared[0]) std::atomic<int>(0);  // inside
  new (&shared[1]) std::atomic<int>(0);  // overlaps
  std::vector<pid_t> children;
  for (int p = 0; p < 3; ++p) {
    pid_t child = fork();
    if (child == 0) {
      for (int i = 0; i < 200; ++i) {
        ZBN_Name_Mutex churn("churn");
        if (!churn.OK() || churn.get(30.0) != 1) _exit(1);
        if (shared[0].fetch_add(1) != 0) shared[1].fetch_add(1);
        sched_yield();
        shared[0].fetch_sub(1);
        churn.release();
      }
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(shared[1].load(), 0);
  struct stat info {};
  EXPECT_NE(stat(lockFile("churn").c_str(), &info), 0) << "the last one out removed it";
  munmap(shared, 2 * sizeof(std::atomic<int>));
}

// The lock directory is renamed (or a lock file removed) while an object of
// the process still has its lock file open: a lock of that name made now opens
// the file the name leads to, where another process's lock of it keeps it out.
TEST_F(NameMutex, ANewLockDoesNotShareAFileItsNameNoLongerLeadsTo) {
  struct Case {
    const char* name;
    bool directoryRenamed;  // else the lock file alone is removed
  } cases[] = {{"lock directory renamed", true}, {"lock file removed", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string moved = lockDirectory() + ".moved";
    ZBN_Name_Mutex older("left-behind");
    ASSERT_TRUE(older.OK());
    if (c.directoryRenamed) {
      ASSERT_EQ(rename(lockDirectory().c_str(), moved.c_str()), 0);
    } else {
      ASSERT_EQ(unlink(lockFile("left-behind").c_str()), 0);
    }
    ZBN_Name_Mutex newer("left-behind");
    ASSERT_TRUE(newer.OK());
    EXPECT_FALSE(testing::hadWhileAnotherProcessHolds(newer, "left-behind")) << "the other process's hold of the lock keeps it";
    std::filesystem::remove_all(moved);
  }
}

// The same for a lock made before the change, whose object lives on (a
// group's or the agent's): at its next lock it follows its name to the file
// that the name leads to now (the lock directory made again when it was
// removed), so that it and a process that comes later (a group started
// again, zbndebug) still exclude each other; so do the threads of the
// process with the older object and a newer one.
TEST_F(NameMutex, AnOlderLockFollowsItsNameToTheFileItLeadsToNow) {
  setenv("AGF_TIME_SCALE", "0.01", 1);
  struct Case {
    const char* name;
    const char* lock;
    int change;  // 0: the lock file removed, 1: the lock directory removed, 2: the lock directory renamed
  } cases[] = {{"lock file removed", "older-file", 0},
               {"lock directory removed", "older-directory", 1},
               {"lock directory renamed", "older-renamed", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string moved = lockDirectory() + ".moved";
    ZBN_Name_Mutex older(c.lock);
    ASSERT_TRUE(older.OK());
    ASSERT_EQ(older.get(0), 1);
    older.release();
    if (c.change == 0) {
      ASSERT_EQ(unlink(lockFile(c.lock).c_str()), 0);
    } else if (c.change == 1) {
      std::filesystem::remove_all(lockDirectory());
    } else {
      ASSERT_EQ(rename(lockDirectory().c_str(), moved.c_str()), 0);
      // A renamed directory is noticed at the next full look, a clock second on.
      const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (std::chrono::steady_clock::now() < bound) {
        ASSERT_EQ(older.get(0), 1);
        older.release();
        struct stat info {};
        if (stat(lockFile(c.lock).c_str(), &info) == 0) break;
        agf::pollPause(std::chrono::milliseconds(100));
      }
    }
    EXPECT_FALSE(testing::hadWhileAnotherProcessHolds(older, c.lock)) << "the other process's hold of the lock keeps it";
    struct stat info {};
    EXPECT_EQ(stat(lockFile(c.lock).c_str(), &info), 0) << "the lock file is where its name leads";
    ZBN_Name_Mutex newer(c.lock);
    ASSERT_TRUE(newer.OK());
    ASSERT_EQ(newer.get(0), 1);
    int had = -1;
    std::thread other([&] {
      had = older.get(0);
      if (had != 0) older.release();
    });
    other.join();
    EXPECT_EQ(had, 0) << "a thread with the older object had the lock a newer one holds";
    newer.release();
    std::filesystem::remove_all(moved);
  }
}

// The first lock file a process opens removes the lock files that no process
// has open any more (left by a killed process); files that a living process
// has open, this one's included, stay.
TEST_F(NameMutex, TheFirstLockOfAProcessRemovesTheFilesOfEndedProcesses) {
  auto keepOpen = [](const char* name, int readyFd) {
    ZBN_Name_Mutex kept(name);
    char byte = kept.OK() ? 'k' : 'x';
    (void)!write(readyFd, &byte, 1);
    pause();
    _exit(0);
  };
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t killed = fork();
  if (killed == 0) keepOpen("left-by-a-killed-process", ready[1]);
  pid_t living = fork();
  if (living == 0) keepOpen("kept-by-a-living-process", ready[1]);
  char bytes[2] = {};
  ASSERT_EQ(read(ready[0], &bytes[0], 1), 1);
  ASSERT_EQ(read(ready[0], &bytes[1], 1), 1);
  EXPECT_EQ(std::string(bytes, 2), "kk");
  kill(killed, SIGKILL);
  waitpid(killed, nullptr, 0);
  ZBN_Name_Mutex own("kept-by-this-process");
  struct stat info {};
  ASSERT_EQ(stat(lockFile("left-by-a-killed-process").c_str(), &info), 0);
  // A new process (a child has its own first lock): its first lock sweeps.
  int status = testing::runInChild([] { return ZBN_Name_Mutex("first-lock").OK() ? 0 : 1; });
  EXPECT_EQ(status, 0);
  EXPECT_NE(stat(lockFile("left-by-a-killed-process").c_str(), &info), 0) << "its process ended";
  EXPECT_EQ(stat(lockFile("kept-by-a-living-process").c_str(), &info), 0);
  EXPECT_EQ(stat(lockFile("kept-by-this-process").c_str(), &info), 0);
  EXPECT_NE(stat(lockFile("first-lock").c_str(), &info), 0) << "its own, removed at its end";
  kill(living, SIGKILL);
  waitpid(living, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
}

TEST_F(NameMutex, UnopenableLockFileMakesAnUnusableObjectWithOneReport) {
  RAS1_Configure("*:0x80");
  agf::TraceCapture trace;
  ZBN_Name_Mutex missing("no/such/directory/x");
  EXPECT_FALSE(missing.OK());
  EXPECT_EQ(missing.getStatus(), 301);
  missing.get();  // returns at once
  missing.release();
  int reports = 0;
  for (const auto& record : trace.records()) reports += record.text.find("Function OpenMutex failed.") == 0;
  EXPECT_EQ(reports, 1);
  ZBN_Name_Mutex null(nullptr);
  EXPECT_FALSE(null.OK());
}

TEST_F(NameMutex, DirectoryWithoutWritePermission) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  std::string locked = root_->tempDirectory() + "readonly";
  mkdir(locked.c_str(), 0555);
  ZBN_Name_Mutex m("readonly/x");
  EXPECT_EQ(m.getStatus(), 301);
  m.get();
  m.release();
}

// Where the temporary directory lets anyone rename its entries (world-writable
// without the sticky bit), another user can exchange the lock directory with a
// link to a directory of theirs between its check and its use: the lock file
// still lands in the directory that was checked, never behind the link.
std::string exchangedWith;  // the entry the hook exchanges the lock directory with, once
void exchangeOnce(const char* directory) {
  if (exchangedWith.empty()) return;
  EXPECT_EQ(renameat2(AT_FDCWD, directory, AT_FDCWD, exchangedWith.c_str(), RENAME_EXCHANGE), 0);
  exchangedWith.clear();
}

TEST_F(NameMutex, ALockDirectoryExchangedAfterItsCheckIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "the other user's directory is made as root";
  const std::string directory = lockDirectory();
  { ZBN_Name_Mutex made("before-the-race"); }
  const std::string foreign = root_->tempDirectory() + "foreign-locks";
  const std::string link = root_->tempDirectory() + "exchanged";
  ASSERT_EQ(mkdir(foreign.c_str(), 0777), 0);
  ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink(foreign.c_str(), link.c_str()), 0);
  exchangedWith = link;
  ZBN_SetLockDirectoryCheckedHook(exchangeOnce);
  ZBN_Name_Mutex raced("raced");
  ZBN_SetLockDirectoryCheckedHook(nullptr);
  ASSERT_TRUE(exchangedWith.empty()) << "the hook ran";
  // Now the lock directory's name is the link and "exchanged" the checked directory.
  struct stat info {};
  EXPECT_NE(lstat((foreign + "/raced.zbnmutx").c_str(), &info), 0) << "nothing made in the other user's directory";
  EXPECT_EQ(lstat((link + "/raced.zbnmutx").c_str(), &info), 0) << "made in the directory that was checked";
  EXPECT_TRUE(raced.OK());
  ASSERT_EQ(renameat2(AT_FDCWD, directory.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE), 0);
  unlink(link.c_str());
  std::filesystem::remove_all(foreign);
}

TEST_F(NameMutex, PlantedLinksAreRefused) {
  { ZBN_Name_Mutex made("made"); }
  std::string target = root_->tempDirectory() + "target";
  ModelRoot::writeFile(target, "");
  ASSERT_EQ(symlink(target.c_str(), lockFile("planted").c_str()), 0);
  ZBN_Name_Mutex planted("planted");
  EXPECT_EQ(planted.getStatus(), 301);
  ASSERT_EQ(mkfifo(lockFile("fifo").c_str(), 0600), 0);
  ZBN_Name_Mutex fifo("fifo");
  EXPECT_EQ(fifo.getStatus(), 301) << "not a regular file";
}

}  // namespace
}  // namespace zbn
