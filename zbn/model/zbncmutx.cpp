#include "zbn/model/zbncmutx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "clock/clock.h"
#include "zbn/model/zbncglbl.h"
#include "zbn/model/zbncreg.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

struct ZBN_Name_Mutex::LockFile {
  int fd = -1;
  pid_t process = 0;  // a forked child gets lock files of its own
  std::timed_mutex threadMutex;
  // The last try ran out of time: the next one does not wait. Cleared when
  // the lock is had again, so that each outage is reported once.
  std::atomic<bool> unavailable{false};
  ~LockFile() {
    if (fd > 0) close(fd);
  }
};

namespace {

// The open lock files of the process by path; an entry goes with its last object.
std::mutex lockFilesLock;
std::map<std::string, std::weak_ptr<ZBN_Name_Mutex::LockFile>>& lockFiles() {
  static auto* files = new std::map<std::string, std::weak_ptr<ZBN_Name_Mutex::LockFile>>;
  return *files;
}

// The lock directory exists, is a directory of this user (not a link) and is
// closed to others; one this user left open is closed again.
bool ensureLockDirectory(const std::string& directory) {
  if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
    errno = EPERM;
    return false;
  }
  if ((info.st_mode & 0077) != 0 && chmod(directory.c_str(), 0700) != 0) return false;
  return true;
}

// Opens a lock file of this user: created new (0600) or an existing regular
// file of this user, never through a link.
int openLockFile(const char* path) {
  std::string directory(path, std::max<size_t>(std::strrchr(path, '/') - path, 1));
  if (!ensureLockDirectory(directory)) return -1;
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = open(path, kFlags | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) fd = open(path, kFlags);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  if ((info.st_mode & 0077) != 0) fchmod(fd, 0600);
  return fd;
}

std::shared_ptr<ZBN_Name_Mutex::LockFile> shareLockFile(const char* path) {
  std::lock_guard<std::mutex> guard(lockFilesLock);
  auto& files = lockFiles();
  if (auto it = files.find(path); it != files.end()) {
    auto existing = it->second.lock();
    if (existing && existing->process == getpid()) return existing;
  }
  int fd = openLockFile(path);
  if (fd < 0) return nullptr;
  auto created = std::make_shared<ZBN_Name_Mutex::LockFile>();
  created->fd = fd;
  created->process = getpid();
  files[path] = created;
  return created;
}

void dropLockFile(std::shared_ptr<ZBN_Name_Mutex::LockFile>& file) {
  std::lock_guard<std::mutex> guard(lockFilesLock);
  file.reset();
}

bool lockWholeFile(int fd, short type, int command) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  int rc;
  do {
    rc = fcntl(fd, command, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

}  // namespace

ZBN_String ZBN_LockDirectory() {
  ZBN_String directory = ZBN_TempDirectory();
  directory += ZBN_Format_Message("zbnmutx.%u/", static_cast<unsigned>(geteuid()));
  return directory;
}

ZBN_String ZBN_LockFileName(const char* name) {
  ZBN_String path;
  if (name == nullptr) return path;
  ZBN_String temporary = ZBN_TempDirectory();
  const char* prefix = temporary.getcValue();
  size_t skip = prefix != nullptr ? std::strlen(prefix) : 0;
  if (skip == 0 || std::strncmp(name, prefix, skip) != 0) skip = 0;
  path = ZBN_LockDirectory();
  path += name + skip;
  path += ".zbnmutx";
  return path;
}

ZBN_Name_Mutex::ZBN_Name_Mutex(const char* text) : name(text), lockFileName(ZBN_LockFileName(text)) {
  ZBN_POINT("zbncmutx", "ZBN_Name_Mutex::ZBN_Name_Mutex");
  if (const char* text = lockFileName.getcValue()) pathText = text;
  ZBN_TRACE(ZBN_TRACE_FLOW, "Initializing mutex %s", pathText.c_str());
  if (!pathText.empty()) {
    lockFile = shareLockFile(pathText.c_str());
  } else {
    errno = ENOENT;
  }
  if (!lockFile) {
    ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "OpenMutex", "ZBN_Name_Mutex::ZBN_Name_Mutex");
    status = 301;
    cleanup();
  }
}

ZBN_Name_Mutex::~ZBN_Name_Mutex() { cleanup(); }

void ZBN_Name_Mutex::cleanup() {
  ZBN_POINT("zbncmutx", "ZBN_Name_Mutex::cleanup");
  ZBN_TRACE(ZBN_TRACE_FLOW, "Clean up mutex %s", pathText.c_str());
  if (lockFile) dropLockFile(lockFile);
}

int ZBN_Name_Mutex::get(double waitSeconds) {
  ZBN_POINT("zbncmutx", "ZBN_Name_Mutex::get");
  if (!OK() || !lockFile) return 1;
  ZBN_TRACE(ZBN_TRACE_FLOW, "Asking for mutex %s", pathText.c_str());
  // The threads of this process hold the lock only briefly: they are waited
  // for up to the whole wait. The file lock, which another process may keep,
  // is waited for by a message only while it has not yet been given up on;
  // a command always waits for it.
  // The wait is given on the system clock: a steady-clock wait takes a call
  // (pthread_mutex_clocklock) that this compiler's thread sanitizer does not
  // know, so every release would be reported as an unlock of an unlocked mutex.
  auto wait = agf::deadlineAfterSeconds(waitSeconds) - std::chrono::steady_clock::now();
  bool held = lockFile->threadMutex.try_lock_until(std::chrono::system_clock::now() + wait);
  const bool skipFileWait = lockFile->unavailable.load() && waitSeconds <= kLockWaitSeconds;
  auto deadline = agf::deadlineAfterSeconds(skipFileWait ? 0 : waitSeconds);
  // The file lock is tried without blocking, with pauses that grow to 5 ms,
  // so that a process that keeps it (stopped, or another user's) cannot hold
  // this thread for longer than the wait.
  for (auto pause = std::chrono::microseconds(20); held;) {
    if (lockWholeFile(lockFile->fd, F_WRLCK, F_SETLK)) break;
    if (errno != EAGAIN && errno != EACCES) {
      ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "Get records lock", "ZBN_Name_Mutex::get");
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      lockFile->threadMutex.unlock();
      held = false;
      break;
    }
    agf::sleepFor(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
  }
  if (!held) {
    if (!lockFile->unavailable.exchange(true)) {
      ZBN_String text = ZBN_Format_Message("Lock %s not had within %g seconds: going on without it", pathText.c_str(),
                                           waitSeconds);
      ZBN_ReportNotice(&RAS1__EPB_, __LINE__, 3, text.getcValue());
    }
    return 0;
  }
  lockFile->unavailable.store(false);
  ZBN_TRACE(ZBN_TRACE_FLOW, "Got mutex %s", pathText.c_str());
  return 1;
}

void ZBN_Name_Mutex::release() {
  ZBN_POINT("zbncmutx", "ZBN_Name_Mutex::release");
  if (!OK() || !lockFile) return;
  ZBN_TRACE(ZBN_TRACE_FLOW, "About to release mutex %s", pathText.c_str());
  if (!lockWholeFile(lockFile->fd, F_UNLCK, F_SETLK)) {
    ZBN_TRACE(ZBN_TRACE_FLOW, "Released mutex %s failed.", pathText.c_str());
  }
  lockFile->threadMutex.unlock();
  ZBN_TRACE(ZBN_TRACE_FLOW, "Released mutex %s", pathText.c_str());
}

}  // namespace zbn
