#include "zbn/model/zbncmutx.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "zbn/model/zbncreg.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

struct ZBN_Name_Mutex::LockFile {
  int fd = -1;
  pid_t process = 0;  // a forked child gets lock files of its own
  std::mutex threadMutex;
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

// Opens (creating, mode 0666) a regular lock file without following a link.
int openLockFile(const char* path) {
  constexpr int kFlags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = open(path, kFlags | O_CREAT | O_EXCL, 0666);
  if (fd >= 0) {
    // Processes of other users lock the same file: the mode is set on the file
    // itself, not by clearing the process-wide creation mask.
    fchmod(fd, 0666);
  } else if (errno == EEXIST) {
    fd = open(path, kFlags);
  }
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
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

ZBN_String ZBN_LockFileName(const char* name) {
  ZBN_String path;
  if (name == nullptr) return path;
  ZBN_String directory = ZBN_TempDirectory();
  const char* prefix = directory.getcValue();
  if (prefix == nullptr || std::strncmp(name, prefix, std::strlen(prefix)) != 0) path = directory;
  path += name;
  path += ".zbnmutx";
  return path;
}

ZBN_Name_Mutex::ZBN_Name_Mutex(const char* name) : lockFileName(ZBN_LockFileName(name)) {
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

void ZBN_Name_Mutex::get() {
  ZBN_POINT("zbncmutx", "ZBN_Name_Mutex::get");
  if (!OK() || !lockFile) return;
  ZBN_TRACE(ZBN_TRACE_FLOW, "Asking for mutex %s", pathText.c_str());
  lockFile->threadMutex.lock();
  if (!lockWholeFile(lockFile->fd, F_WRLCK, F_SETLKW)) {
    ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "Get records lock", "ZBN_Name_Mutex::get");
  }
  ZBN_TRACE(ZBN_TRACE_FLOW, "Got mutex %s", pathText.c_str());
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
