#include "zbn/model/zbncmutx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "agf/ras1.h"
#include "zbn/model/testing/model_root.h"

namespace zbn {
namespace {

using testing::ModelRoot;

// The process that holds a write lock on the file, 0 when none does.
pid_t lockHolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0) return -1;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  int rc = fcntl(fd, F_GETLK, &probe);
  close(fd);
  if (rc != 0) return -1;
  return probe.l_type == F_UNLCK ? 0 : probe.l_pid;
}

class NameMutex : public ::testing::Test {
 protected:
  void SetUp() override { root_ = &ModelRoot::get(); }
  std::string lockFile(const std::string& name) { return root_->tempDirectory() + name + ".zbnmutx"; }
  ModelRoot* root_ = nullptr;
};

TEST_F(NameMutex, LockFileNames) {
  ZBN_String attach = ZBN_LockFileName("zbn_attach_4711");
  EXPECT_STREQ(attach.getcValue(), lockFile("zbn_attach_4711").c_str());
  std::string segment = root_->tempDirectory() + "ABC.zbncshme";
  ZBN_String keyed = ZBN_LockFileName(segment.c_str());
  EXPECT_EQ(std::string(keyed.getcValue()), segment + ".zbnmutx") << "no second directory";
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

void hammer(std::vector<ZBN_Name_Mutex*> mutexes) {
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      ZBN_Name_Mutex* m = mutexes[t % mutexes.size()];
      for (int i = 0; i < 300; ++i) {
        m->get();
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
  holder->release();
  delete holder;
  struct stat info {};
  ASSERT_EQ(stat(lockFile("shared").c_str(), &info), 0) << "lock files stay";
  EXPECT_EQ(info.st_mode & 0777, 0666u);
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

TEST_F(NameMutex, PlantedLinksAreRefused) {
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
