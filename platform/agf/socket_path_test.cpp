// The framework socket's path and the checks a requester makes before it trusts
// the process behind the socket.
#include "agf/socket_path.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace agf {
namespace {

// Gives each test a fresh directory. mkdtemp creates it with mode 0700 for the calling user, so it
// passes isPrivateDirectory until a test changes it.
class SocketPath : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/agfsock.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf " + dir_;
    [[maybe_unused]] int rc = system(command.c_str());
  }
  // A listening socket at path, bound and listened on by this process.
  static int listenAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address is zeroed and the last byte is left out of the copy, so the path stays
    // terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
  std::string dir_;
};

TEST_F(SocketPath, TheDefaultPrefersTheRuntimeDirectory) {
  const char* socket = getenv("AGF_SOCKET");
  // Copied, because the calls below change the environment that the returned pointer refers to.
  // The pointers themselves later tell an unset variable from an empty one.
  const std::string kept = socket != nullptr ? socket : "";
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  const std::string keptRuntime = runtime != nullptr ? runtime : "";
  unsetenv("AGF_SOCKET");
  setenv("XDG_RUNTIME_DIR", "/run/user/4711", 1);
  EXPECT_EQ(frameworkSocketPath(), "/run/user/4711/agf/agf.sock");
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(frameworkSocketPath(), "/tmp/agf-" + std::to_string(geteuid()) + "/agf.sock");
  setenv("AGF_SOCKET", "/somewhere/else.sock", 1);
  EXPECT_EQ(frameworkSocketPath(), "/somewhere/else.sock");
  if (socket != nullptr) setenv("AGF_SOCKET", kept.c_str(), 1);
  else unsetenv("AGF_SOCKET");
  // Needs no else: the variable was already unset above, which is right if it was unset at the
  // start.
  if (runtime != nullptr) setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
}

TEST_F(SocketPath, ADirectoryThatIsNotPrivateIsNamedWithWhatIsWrong) {
  const std::string open = dir_ + "/open", file = dir_ + "/file", own = dir_ + "/own";
  ASSERT_EQ(mkdir(open.c_str(), 0700), 0);
  // mkdir's mode is reduced by the umask (022 would turn 0777 into 0755), so chmod sets the exact
  // mode that the expected message names.
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(close(creat(file.c_str(), 0600)), 0);
  ASSERT_EQ(mkdir(own.c_str(), 0700), 0);
  const struct {
    const char* name;
    std::string directory;
    bool isPrivate;
    const char* reason;
  } cases[] = {
      {"open to everybody", open, false, "is open to other users (mode 0777, must be 0700)"},
      {"a file", file, false, "is not a directory"},
      {"missing", dir_ + "/missing", false, "cannot examine"},
      {"private", own, true, ""},
  };
  for (const auto& c : cases) {
    std::string reason;
    EXPECT_EQ(isPrivateDirectory(c.directory, reason), c.isPrivate) << c.name;
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    if (!c.isPrivate) {
      EXPECT_NE(reason.find(c.directory), std::string::npos) << c.name << ": " << reason;
    }
  }
  // Only root can give a directory away. The mode stays 0700, so the refusal can come only from
  // the owner check.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    std::string reason;
    EXPECT_FALSE(isPrivateDirectory(own, reason));
    EXPECT_NE(reason.find("belongs to user 65534"), std::string::npos) << reason;
  }
}

TEST_F(SocketPath, ARequesterRefusesASocketInADirectoryOthersCanChange) {
  const std::string path = dir_ + "/agf.sock";
  const int listener = listenAt(path);
  ASSERT_GE(listener, 0);
  std::string reason;
  // Nobody accepts, yet the connection succeeds: the kernel completes it in the listener's
  // backlog.
  int fd = connectToAgent(path, reason);
  EXPECT_GE(fd, 0) << reason;
  if (fd >= 0) close(fd);
  // The listener stays the same and only the directory's mode changes, so the second refusal is
  // due to the directory alone.
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);  // as another user's mkdir -m 777 leaves it
  fd = connectToAgent(path, reason);
  EXPECT_LT(fd, 0);
  EXPECT_NE(reason.find("open to other users"), std::string::npos) << reason;
  close(listener);
}

TEST_F(SocketPath, ARequesterRefusesAnAgentOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to serve as another user";
  const std::string path = dir_ + "/agf.sock";
  // The child reports on ready that it listens; the parent holds done open to keep it alive until
  // the check is over.
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    // Without this close the child would hold a write end of done itself, and its read below would
    // never see the end of the pipe.
    close(done[1]);
    // Binds in the private directory, then listens as another user: the peer
    // credentials a requester sees are those of the listener.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(1);
    // The group goes first, since a process that has given up root may no longer change it. The
    // bind comes earlier still, while the child may enter root's 0700 directory.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
    if (listen(fd, 4) != 0) _exit(3);
    char c = 1;
    if (write(ready[1], &c, 1) != 1) _exit(4);
    [[maybe_unused]] ssize_t n = read(done[0], &c, 1);
    _exit(0);
  }
  // With the parent's write end closed, a child that exits early makes the read below return 0, so
  // the test fails instead of hanging.
  close(ready[1]);
  close(done[0]);
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::string reason;
  // The directory is root's and private, so the first check passes; the peer's uid 65534 is
  // neither 0 nor the caller's, and the second refuses it.
  const int fd = connectToAgent(path, reason);
  EXPECT_LT(fd, 0);
  EXPECT_NE(reason.find("served by user 65534"), std::string::npos) << reason;
  if (fd >= 0) close(fd);
  // Ends the child's read, so it exits and waitpid returns.
  close(done[1]);
  int status = 0;
  waitpid(child, &status, 0);
  close(ready[0]);
}

}  // namespace
}  // namespace agf
