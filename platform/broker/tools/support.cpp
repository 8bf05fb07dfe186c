/*
 * Runs other programs, optionally under a time limit, and takes the flock locks that keep
 * administration commands apart. Running a program feeds its input and collects its output in one
 * poll loop, then reaps it within what is left of the same deadline. A lock is tried for in the
 * constructor; a failure is left as text in problem_, so a caller has to ask whether it is held
 * before acting, as settleEndedBroker does.
 */
#include "broker/tools/support.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "agf/exec_args.h"
#include "clock/clock.h"

namespace broker::tools {

// Looks for the program beside the running executable: from /a/b/one, "two" gives /a/b/two if that
// can be executed. Otherwise the bare name is returned, which execvp in runProgram looks up in
// PATH.
std::string programPath(const std::string& name) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string path(self, static_cast<size_t>(n));
    path = path.substr(0, path.rfind('/') + 1) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return name;
}

// Returns the exit status, 127 when the exec failed, kTimedOut after a kill, and -1 when a pipe or
// the fork failed or a signal ended the program. Standard output and error are appended together
// to *output; with a null output they are still read, so the program cannot block on a full pipe.
int runProgram(const std::vector<std::string>& argv, const std::string& input, std::string* output,
               std::optional<double> limitSeconds) {
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0) return -1;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return -1;
  }
  const agf::ExecArgs exec(argv);
  pid_t pid = fork();
  if (pid == 0) {
    // A group of its own, so that what it starts goes with it when its time is up.
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    execvp(exec.path(), exec.argv());
    _exit(127);
  }
  // The parent must drop its copy of the write end, or the read below would never see the end of
  // the output.
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return -1;
  }
  setpgid(pid, pid);  // also here, so that a kill before the child has run reaches the group
  // The input is written as the program takes it: one that does not read holds
  // up nothing past the limit.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  // With no input the pipe is closed at once, so the program reads end of file instead of waiting.
  int inFd = input.empty() ? (close(in[1]), -1) : in[1];
  size_t written = 0;
  const auto deadline = limitSeconds ? agf::processDeadlineAfterSeconds(*limitSeconds)
                                     : std::chrono::steady_clock::time_point::max();
  bool timedOut = false;
  char buffer[4096];
  for (int outFd = out[0]; outFd >= 0;) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
    int wait = -1;
    if (limitSeconds) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Rounding up keeps the last fraction of a millisecond from becoming a busy loop of zero
      // waits. Longer limits wake at least once a minute: 300 seconds left gives a wait of 60000.
      wait = static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60000));
    }
    const int ready = poll(fds, inFd >= 0 ? 2 : 1, wait);
    if (ready < 0 && errno != EINTR) break;
    if (limitSeconds && std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      break;
    }
    if (ready <= 0) continue;
    if (inFd >= 0 && fds[1].revents != 0) {
      const ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    if (fds[0].revents != 0) {
      const ssize_t n = read(outFd, buffer, sizeof buffer);
      if (n > 0 && output != nullptr) output->append(buffer, static_cast<size_t>(n));
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) outFd = -1;
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  if (timedOut) {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  }
  int status = 0;
  if (!limitSeconds) waitpid(pid, &status, 0);
  // The output ended: the program ends too, or the rest of the limit is its time.
  while (limitSeconds && !timedOut && waitpid(pid, &status, WNOHANG) == 0) {
    // A program may close its output and run on; it is still held to the deadline.
    if (limitSeconds && std::chrono::steady_clock::now() >= deadline) {
      timedOut = true;
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    agf::pollPause(std::chrono::milliseconds(5));
  }
  if (timedOut) {
    waitpid(pid, &status, 0);
    return kTimedOut;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string timedOutText(const std::string& program, double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return program + " did not end within " + text + " seconds and was killed";
}

void failWritesPastFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

RegistryLock::RegistryLock(const std::string& registry) { take(registry + "/registry.lock"); }

RegistryLock::RegistryLock(const std::string& registry, const std::string& component) {
  take(registry + "/locks/" + component + ".lock");
}

// Creates the parent directories first: /a/b/c.lock makes /a and /a/b. A failed mkdir is ignored
// because the directory usually exists; a real problem shows at the open.
void RegistryLock::take(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  const auto deadline = agf::processDeadlineAfterSeconds(kRegistryLockSeconds);
  for (;;) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      problem_ = "cannot use the registry lock " + path + ": " + (fd < 0 ? std::strerror(errno) : "not a regular file");
      if (fd >= 0) close(fd);
      return;
    }
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
        problem_ = errno == EWOULDBLOCK ? "another administration command still holds the registry lock " + path
                                        : "cannot lock " + path + ": " + std::strerror(errno);
        close(fd);
        return;
      }
      agf::pollPause(std::chrono::milliseconds(20));
    }
    // The file the path names now: one that was removed while this waited (its
    // component deleted) is no lock any more.
    struct stat now {};
    if (fstat(fd, &st) == 0 && st.st_nlink > 0 && stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev &&
        now.st_ino == st.st_ino) {
      fd_ = fd;
      path_ = path;
      return;
    }
    close(fd);
  }
}

RegistryLock::~RegistryLock() { release(); }

// Can be called again, as the destructor does. deployToRunningBroker needs it before
// settleEndedBroker locks the component: flock sets separately opened descriptors against each
// other even within one process.
void RegistryLock::release() {
  if (fd_ >= 0) close(fd_);  // closing gives the lock up
  fd_ = -1;
}

// Works only while the lock is held, so call it before release(). A waiter that then gets the old
// file sees no links left and opens a new one.
void RegistryLock::removeFile() {
  if (fd_ >= 0) unlink(path_.c_str());
}

}  // namespace broker::tools
