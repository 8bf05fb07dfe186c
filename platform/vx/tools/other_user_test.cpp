// The control programs between two users (run as root, with the user "nobody"): a
// user who may not have the installation's lock changes nothing, root starts another
// user's queue manager as that user, and a user cannot see the state of another's.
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

}  // namespace
