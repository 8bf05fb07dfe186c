// The installation's lock: made where it is missing, refused with a reason where it
// cannot be had, never waited for without end. The installation file: no stanza
// leads the programs out of a prefix's "qmgrs".
#include "vx/installation.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "agf/host_path.h"
#include "clock/clock.h"
#include "vx/files.h"

namespace {

// How many descriptors of this process have the file open.
int openCount(const std::string& path) {
  int count = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (const dirent* entry = readdir(fds)) {
      char target[4096];
      const std::string link = std::string("/proc/self/fd/") + entry->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target);
      if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) ++count;
    }
    closedir(fds);
  }
  return count;
}

// A private root of its own, with nothing in it.
class InstallationLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vxlock.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("AGF_HOST_ROOT", root_.c_str(), 1);
  }
  void TearDown() override {
    vx::removeTree(root_);
    unsetenv("AGF_HOST_ROOT");
  }
  static std::chrono::steady_clock::time_point soon() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  }

  std::string root_;
};

TEST_F(InstallationLockTest, OnAFreshRootItMakesTheDirectoryAndAnOwnerOnlyLockFile) {
  vx::InstallationLock lock(soon());
  ASSERT_TRUE(lock.held()) << lock.reason();
  struct stat st {};
  ASSERT_EQ(lstat((root_ + vx::kIniLockFile).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InstallationLockTest, AnOpenLockFileOfItsOwnIsClosedToOthers) {
  ASSERT_TRUE(vx::makeDirectories(root_ + "/var/vxm", 0755));
  const std::string path = root_ + vx::kIniLockFile;
  ASSERT_TRUE(vx::replaceFile(path, "", 0644));
  vx::InstallationLock lock(soon());
  ASSERT_TRUE(lock.held()) << lock.reason();
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InstallationLockTest, ALockFileThatCannotBeOpenedIsRefusedWithItsReason) {
  // Each case makes the installation's directory from an empty root its own way.
  struct Case {
    const char* what;
    void (*make)(const std::string& root);
  } cases[] = {
      {"the lock file a directory", [](const std::string& r) { vx::makeDirectories(r + vx::kIniLockFile, 0755); }},
      {"the lock file a link",
       [](const std::string& r) {
         vx::makeDirectories(r + "/var/vxm", 0755);
         (void)!symlink((r + "/elsewhere").c_str(), (r + vx::kIniLockFile).c_str());
       }},
      {"the installation's directory a file",
       [](const std::string& r) {
         vx::makeDirectories(r + "/var", 0755);
         vx::replaceFile(r + "/var/vxm", "", 0644);
       }},
  };
  for (const Case& c : cases) {
    vx::removeTree(root_ + "/var");
    c.make(root_);
    vx::InstallationLock lock(soon());
    EXPECT_FALSE(lock.held()) << c.what;
    EXPECT_NE(lock.reason().find(root_ + "/var/vxm"), std::string::npos) << c.what << ": " << lock.reason();
    struct stat st {};
    EXPECT_NE(lstat((root_ + "/elsewhere").c_str(), &st), 0) << c.what << ": nothing made through the link";
  }
}

TEST_F(InstallationLockTest, ALockHeldElsewhereIsGivenUpOnAtTheDeadline) {
  vx::InstallationLock first(soon());
  ASSERT_TRUE(first.held()) << first.reason();
  vx::InstallationLock second(soon());
  EXPECT_FALSE(second.held());
  EXPECT_NE(second.reason().find("held it too long"), std::string::npos) << second.reason();
  first.release();
  vx::InstallationLock third(soon());
  EXPECT_TRUE(third.held()) << third.reason();
}

// The data of a queue manager is "<prefix>/qmgrs/<directory>", and dltvxm removes it
// whole: a stanza whose values would lead elsewhere is not taken.
TEST_F(InstallationLockTest, AStanzaThatLeadsOutOfItsQueueManagersDirectoryIsNotTaken) {
  struct Case {
    const char* name;
    const char* prefix;
    const char* directory;
    bool taken;
  } cases[] = {
      {"QM1", "/var/vxm", "QM1", true},
      {"QM.A/1", "/srv/data", "QM!A&1", true},
      {"QM1", "", "", true},
      {"QM1", "/var/vxm", "../../../etc", false},
      {"QM1", "/var/vxm", "..", false},
      {"QM1", "/var/vxm", ".", false},
      {"QM1", "/var/vxm", "a/b", false},
      {"QM1", "/var/vxm", "QM.1", false},
      {"QM1", "/var/vxm/../..", "QM1", false},
      {"QM1", "/var/./vxm", "QM1", false},
      {"QM1", "var/vxm", "QM1", false},
      {"QM1", "/var/vxm", "Q234567890123456789012345678901234567890123456789", false},
      {"Q234567890123456789012345678901234567890123456789", "/var/vxm", "", false},
      {"QM 1", "/var/vxm", "", false},
  };
  ASSERT_TRUE(vx::makeDirectories(root_ + "/var/vxm", 0755));
  for (const Case& c : cases) {
    std::ofstream(root_ + vx::kIniFile) << "QueueManager:\n   Name=" << c.name << "\n   Prefix=" << c.prefix
                                        << "\n   Directory=" << c.directory << "\n";
    const vx::Installation inst = vx::readInstallation();
    EXPECT_EQ(inst.find(c.name) != nullptr, c.taken) << c.name << " " << c.prefix << " " << c.directory;
  }
}

TEST_F(InstallationLockTest, ADefaultPrefixThatLeadsElsewhereIsNotUsedForNewQueueManagers) {
  ASSERT_TRUE(vx::makeDirectories(root_ + "/var/vxm", 0755));
  std::ofstream(root_ + vx::kIniFile) << "AllQueueManagers:\n   DefaultPrefix=/var/vxm/../../etc\n";
  EXPECT_EQ(vx::readInstallation().defaultPrefix, vx::kDefaultPrefix);
}

// A lock file removed while a program holds the lock lets another take it on a new
// file; the first then knows it no longer holds the installation's lock.
TEST_F(InstallationLockTest, ALockWhoseFileWasRemovedIsNoLongerHeld) {
  vx::InstallationLock first(soon());
  ASSERT_TRUE(first.held()) << first.reason();
  EXPECT_TRUE(first.stillHeld());
  ASSERT_EQ(unlink((root_ + vx::kIniLockFile).c_str()), 0);
  EXPECT_FALSE(first.stillHeld());
  vx::InstallationLock second(soon());
  EXPECT_TRUE(second.stillHeld()) << second.reason();
  EXPECT_FALSE(first.stillHeld());
}

// A program that waited on a lock file that was then replaced takes the lock on the
// file the path names now, not on the replaced one that locks out nobody.
TEST_F(InstallationLockTest, AWaiterWhoseFileWasReplacedLocksTheNewFile) {
  std::optional<vx::InstallationLock> first(std::in_place, soon());
  ASSERT_TRUE(first->held()) << first->reason();
  const std::string path = root_ + vx::kIniLockFile;
  std::thread waiter([&] {
    vx::InstallationLock second(std::chrono::steady_clock::now() + std::chrono::seconds(30));
    EXPECT_TRUE(second.stillHeld()) << second.reason();
  });
  // Replaced once the waiter has opened the old file too: then the first lets go.
  const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (openCount(path) < 2 && std::chrono::steady_clock::now() < patience) agf::pollPause(std::chrono::milliseconds(5));
  ASSERT_EQ(openCount(path), 2);
  ASSERT_TRUE(vx::replaceFile(path, "", 0600));
  first.reset();
  waiter.join();
}

}  // namespace
