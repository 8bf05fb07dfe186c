#include "vx/qmgr_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "vx/process_arguments.h"

namespace vx {
namespace {

constexpr const char* kProgram = "avxzxma0";

flock wholeFile(short type) {
  flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

// True when pid is the queue-manager program serving this queue manager, run by
// the user that owns the queue manager's directory.
bool isQueueManagerProcess(pid_t pid, const QMgrFiles& files) {
  struct stat process {}, dir {};
  if (stat(("/proc/" + std::to_string(pid)).c_str(), &process) != 0 || stat(files.dir.c_str(), &dir) != 0 ||
      process.st_uid != dir.st_uid)
    return false;
  std::vector<std::string> args = processArguments(pid);
  if (args.empty()) return false;
  const std::string& program = args[0];
  if (program.substr(program.rfind('/') + 1) != kProgram) return false;
  for (size_t i = 1; i + 1 < args.size(); ++i)
    if (args[i] == "-m" && args[i + 1] == files.qmgrName) return true;
  return false;
}

}  // namespace

int lockQueueManager(const QMgrFiles& files, std::string& reason) {
  // Its process runs as the owner of its files (strvxm run by root starts it so):
  // root's process on another user's files would neither count as running for that
  // user's programs nor be safe from what that user puts in the directory.
  struct stat dir {};
  if (stat(files.dir.c_str(), &dir) != 0) {
    reason = files.dir + ": " + std::strerror(errno);
    return -1;
  }
  if (dir.st_uid != geteuid()) {
    reason = files.dir + " is not this user's own";
    return -1;
  }
  if (chmod(files.dir.c_str(), 0700) != 0) {
    reason = "cannot close " + files.dir + " to other users: " + std::strerror(errno);
    return -1;
  }
  int fd = open(files.lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid() || !S_ISREG(st.st_mode) || fchmod(fd, 0600) != 0) {
    reason = files.lockFile + " cannot be opened as this user's own file";
    if (fd >= 0) close(fd);
    return -1;
  }
  flock lock = wholeFile(F_WRLCK);
  if (fcntl(fd, F_SETLK, &lock) != 0) {
    reason = "the lock is held by another process";
    close(fd);
    return -1;
  }
  return fd;
}

pid_t lockHolder(const QMgrFiles& files) {
  // Without waiting: a FIFO in the file's place would hold an open for ever.
  int fd = open(files.lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  struct stat st {};
  flock lock = wholeFile(F_WRLCK);
  bool asked = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_GETLK, &lock) == 0;
  close(fd);
  return !asked || lock.l_type == F_UNLCK || lock.l_pid <= 0 ? 0 : lock.l_pid;
}

pid_t runningQueueManager(const QMgrFiles& files) {
  const pid_t holder = lockHolder(files);
  return holder != 0 && isQueueManagerProcess(holder, files) ? holder : 0;
}

}  // namespace vx
