#include "broker/tools/component_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "broker/cni.h"
#include "broker/control.h"
#include "clock/clock.h"
#include "vx/files.h"

namespace broker::tools {
namespace {

// How often the process looks at its files, in clock seconds.
constexpr double kWatchSeconds = 1;
// How often a lock that another process holds is tried before it counts as
// held: a state check holds it for a moment only.
constexpr int kLockTries = 20;

// The path still leads to the open file, which is not removed.
bool namesFile(const std::string& path, int fd) {
  struct stat opened {}, named {};
  return fstat(fd, &opened) == 0 && opened.st_nlink > 0 && lstat(path.c_str(), &named) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// The first bytes of a file (at most 64), read without waiting; empty when it
// cannot be read or is not a regular file.
std::string shortFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return "";
  struct stat status {};
  char buffer[64];
  const ssize_t n = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? read(fd, buffer, sizeof buffer) : -1;
  close(fd);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

}  // namespace

ComponentLock::ComponentLock(std::string path, std::string pidFile, Log log)
    : path_(std::move(path)), pidFile_(std::move(pidFile)), log_(std::move(log)) {
  workDir_ = path_.substr(0, path_.rfind('/'));
  struct stat status {};
  if (stat(workDir_.c_str(), &status) == 0) {
    workDevice_ = status.st_dev;
    workInode_ = status.st_ino;
  }
  fd_ = take();
}

bool ComponentLock::sameWorkDirectory() const {
  struct stat status {};
  return stat(workDir_.c_str(), &status) == 0 && status.st_dev == workDevice_ && status.st_ino == workInode_;
}

ComponentLock::~ComponentLock() { stopWatching(); }

int ComponentLock::take() {
  busy_ = false;
  for (int tries = 0; tries < kLockTries; ++tries) {
    // Never through a link, never waiting on a FIFO.
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
      problem_ = "cannot open " + path_ + ": " + std::strerror(errno);
      return -1;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      problem_ = path_ + " is not a regular file";
      return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      if (error != EWOULDBLOCK && error != EINTR) {
        problem_ = "cannot lock " + path_ + ": " + std::strerror(error);
        return -1;
      }
      busy_ = true;
      problem_ = "another process holds " + path_;
      agf::pollPause(std::chrono::milliseconds(1));
      continue;
    }
    // Removed or replaced between its opening and its locking: the file there now.
    if (namesFile(path_, fd)) {
      busy_ = false;
      problem_.clear();
      return fd;
    }
    close(fd);
  }
  return -1;
}

bool ComponentLock::keep() {
  if (ending_) return false;
  if (!sameWorkDirectory()) {
    ending_ = true;
    log_(CCI_LOG_ERROR, workDir_ + " is no longer the work directory this process started in (renamed, removed or "
                        "replaced); the process ends");
    kill(getpid(), SIGTERM);
    return false;
  }
  if (!namesFile(path_, fd_)) {
    const int fd = take();
    if (fd < 0) {
      if (problem_ != lockFailure_)
        log_(CCI_LOG_ERROR, path_ + " no longer leads to the lock file this process holds, and it cannot be taken " +
                                "again: " + problem_ + "; it is tried again every second");
      lockFailure_ = problem_;
      // Without the lock the pid file is not its own to write: another process
      // of the component may hold the lock.
      return true;
    }
    // The old file's lock goes with its last descriptor.
    dup3(fd, fd_, O_CLOEXEC);
    close(fd);
    lockFailure_.clear();
    log_(CCI_LOG_WARNING, path_ + " no longer led to the lock file this process held (removed, renamed or "
                          "replaced); the process holds the file it leads to now");
  }
  const std::string pid = pidFileText();
  if (shortFile(pidFile_) == pid) {
    pidFailure_.clear();
  } else if (vx::replaceFile(pidFile_, pid, 0644)) {
    pidFailure_.clear();
    log_(CCI_LOG_WARNING, pidFile_ + " no longer named this process; it is written again");
  } else {
    const std::string why = std::strerror(errno);
    if (why != pidFailure_) log_(CCI_LOG_ERROR, "cannot write " + pidFile_ + " again: " + why);
    pidFailure_ = why;
  }
  return true;
}

void ComponentLock::watch(std::function<void()> also) {
  watcher_ = std::thread([this, also = std::move(also)] {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_.wait_until(lock, agf::deadlineAfterSeconds(kWatchSeconds), [this] { return stopping_; })) {
      lock.unlock();
      if (keep() && also) also();
      lock.lock();
    }
  });
}

void ComponentLock::stopWatching() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (watcher_.joinable()) watcher_.join();
}

std::string startRefusal(const ComponentLock& lock, const BrokerFiles& f, const std::string& what) {
  if (!lock.held())
    return lock.busy() ? what + " is running already" : what + " cannot hold its lock file: " + lock.problem();
  std::string reason;
  switch (otherProcessState(f, &reason)) {
    case BrokerState::kRunning: return what + " is running already: " + reason;
    case BrokerState::kUnknown: return "cannot tell whether " + what + " runs already: " + reason;
    case BrokerState::kStopped: break;
  }
  return "";
}

}  // namespace broker::tools
