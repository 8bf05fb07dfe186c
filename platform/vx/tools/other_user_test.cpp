// The control programs between two users (run as root, with the user "nobody"): a
// user who may not have the installation's lock changes nothing, root starts another
// user's queue manager as that user, a user cannot see the state of another's, and
// root's programs do the file work of another user's queue manager or installation as
// that user, so that links it planted lead them nowhere it could not go itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "agf/child_output.h"
#include "agf/host_path.h"
#include "vx/files.h"
#include "vx/installation.h"
#include "vx/qmgr_lock.h"
#include "vx/testing/vx_test_fixture.h"

namespace {

// Root's test with another user to act as; skipped where either is missing.
class OtherUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const passwd* other = getpwnam("nobody");
    if (geteuid() != 0 || other == nullptr) GTEST_SKIP() << "needs root and the user nobody";
    uid_ = other->pw_uid;
    gid_ = other->pw_gid;
    // The other user reaches the installation (not its files).
    ASSERT_EQ(chmod(inst_.root().c_str(), 0755), 0);
  }

  // Runs one of the programs as the other user.
  vx::test::RunResult runAsOther(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    std::vector<std::string> argv{std::string(VX_BIN_DIR) + "/" + program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& a : argv) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0 || chdir("/") != 0 || setgroups(0, nullptr) != 0 ||
          setgid(gid_) != 0 || setuid(uid_) != 0)
        _exit(125);
      execv(pointers[0], pointers.data());
      _exit(127);
    }
    close(out[1]);
    agf::ChildReader reader(pid, out[0]);
    vx::test::RunResult result;
    const bool whole = reader.finish(std::chrono::steady_clock::now() + vx::test::Installation::kRunBound);
    result.output = reader.output();
    result.exitCode = whole && WIFEXITED(reader.status()) ? WEXITSTATUS(reader.status()) : -1;
    return result;
  }

  // Gives the installation to the other user, as if it had made it.
  void giveToOther() {
    static uid_t uid;
    static gid_t gid;
    uid = uid_;
    gid = gid_;
    nftw((inst_.root() + "/var").c_str(),
         [](const char* path, const struct stat*, int, FTW*) { return lchown(path, uid, gid); }, 16, FTW_PHYS);
  }

  vx::test::Installation inst_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// A directory the other user may write in (an installation shared by a group, say)
// does not let it work without the lock, which it may not open: it is told why, and
// nothing is made.
TEST_F(OtherUserTest, AUserWhoCannotOpenTheLockChangesNothing) {
  ASSERT_EQ(inst_.run("crtvxm", {"QMR"}).exitCode, 0);  // the lock file is root's now
  const std::string qmgrs = AGF_HostPath("/var/vxm/qmgrs");
  ASSERT_EQ(chmod(qmgrs.c_str(), 0777), 0);
  const vx::test::RunResult r = runAsOther("crtvxm", {"QMX"});
  EXPECT_EQ(r.exitCode, 20) << r.output;
  EXPECT_NE(r.output.find("AVX2021"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Permission denied"), std::string::npos) << r.output;
  struct stat st {};
  EXPECT_NE(lstat(inst_.files("QMX").dir.c_str(), &st), 0) << "a directory was made";
}

// Root starts the other user's queue manager as that user: it counts as running for
// that user's programs, which neither delete it under it nor miss it when they end it.
TEST_F(OtherUserTest, RootStartsAnotherUsersQueueManagerAsThatUser) {
  ASSERT_EQ(inst_.run("crtvxm", {"QMO"}).exitCode, 0);
  giveToOther();
  const vx::QMgrFiles files = inst_.files("QMO");
  vx::test::RunResult r = inst_.run("strvxm", {"QMO"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const pid_t qm = vx::lockHolder(files);
  struct stat process {};
  ASSERT_EQ(stat(("/proc/" + std::to_string(qm)).c_str(), &process), 0);
  EXPECT_EQ(process.st_uid, uid_);
  r = runAsOther("dspvxm", {"-m", "QMO"});
  EXPECT_NE(r.output.find("STATUS(Running)"), std::string::npos) << r.output;
  r = runAsOther("dltvxm", {"QMO"});
  EXPECT_EQ(r.exitCode, 5) << r.output;
  r = runAsOther("endvxm", {"-i", "QMO"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(vx::lockHolder(files), 0);
}

// The other user cannot look into root's queue manager: its state is not known to
// it, rather than "Ended normally" while it runs.
TEST_F(OtherUserTest, AnotherUsersQueueManagerHasNoStateToShow) {
  inst_.createAndStart("QMS");
  const vx::test::RunResult r = runAsOther("dspvxm", {"-m", "QMS"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("STATUS(Unknown)"), std::string::npos) << r.output;
}

// Gives one path (not what lies below it) to the other user.
bool giveOne(const std::string& path, uid_t uid, gid_t gid) { return lchown(path.c_str(), uid, gid) == 0; }

// Root's own directory with a file in it, which no program may touch.
std::string rootsVictim(const std::string& root) {
  const std::string victim = root + "/victim";
  vx::makeDirectories(victim, 0755);
  vx::replaceFile(victim + "/kept", "kept\n", 0644);
  return victim;
}

// The owner of a queue manager replaces its records' directory with a link to a
// directory of root's: root's setvxaut writes nothing there, and once the link is
// gone the records it writes are the owner's.
TEST_F(OtherUserTest, RootsAuthorityChangeFollowsNoLinkOfTheQueueManagersOwner) {
  ASSERT_EQ(inst_.run("crtvxm", {"QMA"}).exitCode, 0);
  const vx::QMgrFiles files = inst_.files("QMA");
  static uid_t uid;
  static gid_t gid;
  uid = uid_;
  gid = gid_;
  nftw(files.dir.c_str(), [](const char* path, const struct stat*, int, FTW*) { return lchown(path, uid, gid); }, 16,
       FTW_PHYS);
  const std::string victim = rootsVictim(inst_.root());
  const std::string queues = files.dir + "/auth/queues";
  ASSERT_EQ(rename(queues.c_str(), (queues + ".old").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), queues.c_str()), 0);
  ASSERT_TRUE(giveOne(queues, uid_, gid_));
  const std::vector<std::string> grant{"-m", "QMA", "-t", "queue", "-n", "SYSTEM.DEFAULT.LOCAL.QUEUE", "-p", "nobody", "+get"};
  vx::test::RunResult r = inst_.run("setvxaut", grant);
  EXPECT_EQ(r.exitCode, 20) << r.output;
  EXPECT_NE(r.output.find("AVX7097"), std::string::npos) << r.output;
  EXPECT_FALSE(vx::test::pathExists(victim + "/SYSTEM.DEFAULT.LOCAL.QUEUE")) << "root wrote through the owner's link";
  ASSERT_EQ(unlink(queues.c_str()), 0);
  ASSERT_EQ(rename((queues + ".old").c_str(), queues.c_str()), 0);
  r = inst_.run("setvxaut", grant);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  struct stat st {};
  ASSERT_EQ(lstat((queues + "/SYSTEM.DEFAULT.LOCAL.QUEUE").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_);
  r = inst_.run("avxoamd", {"-m", "QMA", "-t", "queue", "-n", "SYSTEM.DEFAULT.LOCAL.QUEUE", "-s"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("-p nobody +get"), std::string::npos) << r.output;
  r = inst_.run("dltvxm", {"QMA"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(vx::test::pathExists(files.dir));
  EXPECT_TRUE(vx::test::pathExists(victim + "/kept"));
}

// In an installation that is another user's, root's crtvxm makes the queue manager as
// that user, and its dltvxm removes nothing a link of that user leads to.
TEST_F(OtherUserTest, RootWorksOnAnotherUsersInstallationAsThatUser) {
  ASSERT_EQ(inst_.run("crtvxm", {"QMB"}).exitCode, 0);
  giveToOther();
  vx::test::RunResult r = inst_.run("crtvxm", {"QMC"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  struct stat st {};
  ASSERT_EQ(lstat(inst_.files("QMC").dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_);
  ASSERT_EQ(lstat(AGF_HostPath(vx::kIniFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_) << "the installation file stays the user's";
  // The user's "qmgrs" becomes a link to root's directory, where QMB's directory would be.
  const std::string victim = rootsVictim(inst_.root());
  ASSERT_TRUE(vx::makeDirectories(victim + "/QMB", 0755));
  ASSERT_TRUE(vx::replaceFile(victim + "/QMB/kept", "kept\n", 0644));
  const std::string qmgrs = AGF_HostPath("/var/vxm/qmgrs");
  ASSERT_EQ(rename(qmgrs.c_str(), (qmgrs + ".old").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), qmgrs.c_str()), 0);
  ASSERT_TRUE(giveOne(qmgrs, uid_, gid_));
  r = inst_.run("dltvxm", {"QMB"});
  EXPECT_EQ(r.exitCode, 20) << r.output;
  EXPECT_NE(r.output.find("AVX2015"), std::string::npos) << r.output;
  EXPECT_TRUE(vx::test::pathExists(victim + "/QMB/kept"));
  ASSERT_EQ(unlink(qmgrs.c_str()), 0);
  ASSERT_EQ(rename((qmgrs + ".old").c_str(), qmgrs.c_str()), 0);
  for (const char* name : {"QMB", "QMC"}) {
    r = inst_.run("dltvxm", {name});
    EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.output;
  }
  ASSERT_EQ(lstat(AGF_HostPath(vx::kIniFile).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_) << "the installation file stays the user's";
}

// In another user's installation, a queue manager's directory that is a link to a
// directory of root's is not served by a process of root's: root's strvxm starts the
// process as the installation's user, which refuses a directory not its own.
TEST_F(OtherUserTest, RootStartsNoProcessOfItsOwnInAnotherUsersInstallation) {
  ASSERT_EQ(inst_.run("crtvxm", {"QMD"}).exitCode, 0);
  const vx::QMgrFiles files = inst_.files("QMD");
  const std::string victim = rootsVictim(inst_.root());
  ASSERT_EQ(rename(files.dir.c_str(), (victim + "/QMD").c_str()), 0);  // root's now, with its objects
  giveToOther();
  ASSERT_EQ(symlink((victim + "/QMD").c_str(), files.dir.c_str()), 0);
  ASSERT_TRUE(giveOne(files.dir, uid_, gid_));
  const vx::test::RunResult r = inst_.run("strvxm", {"QMD"});
  EXPECT_EQ(r.exitCode, 20) << r.output;
  EXPECT_NE(r.output.find("AVX1006"), std::string::npos) << r.output;
  EXPECT_EQ(vx::lockHolder(files), 0);
  EXPECT_FALSE(vx::test::pathExists(victim + "/QMD/errors/avxzxma0.err")) << "a process of root's served root's directory";
}

}  // namespace
