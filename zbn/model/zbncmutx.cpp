#include "zbn/model/zbncmutx.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "zbn/model/zbncglbl.h"
#include "zbn/model/zbncreg.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

namespace {

// The lock is a write lock (fcntl record lock) over the whole lock file, the
// lock every process of the broker's user takes on these files, whatever its
// build. A process that has the file open also keeps a shared flock(2) lock on
// it for as long as it does: its presence. flock locks and record locks do not
// meet each other, so the presence never keeps anyone from the lock. A file
// that nobody has open is known by the exclusive flock lock being granted,
// and only such a file is removed (under that lock).
bool lockWholeFile(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  int rc;
  do {
    rc = fcntl(fd, F_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

bool markPresence(int fd, int operation) {
  int rc;
  do {
    rc = flock(fd, operation | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  return rc == 0;
}

// File systems on which flock is carried out with record locks (network file
// systems): there a presence would keep others from the lock, so lock files
// are neither marked nor removed.
bool presenceMeetsTheLock(int directory) {
  struct statfs info {};
  if (fstatfs(directory, &info) != 0) return true;
  constexpr unsigned long kNfs = 0x6969, kCifs = 0xFF534D42, kSmb2 = 0xFE534D42, kSmb = 0x517B;
  const auto type = static_cast<unsigned long>(info.f_type);
  return type == kNfs || type == kCifs || type == kSmb2 || type == kSmb;
}

std::string errorText(const char* what, const std::string& path) {
  ZBN_String error = ZBN_GetLastError(0);
  return std::string(what) + " " + path + ": " + error.getcValue();
}

std::string lockDirectoryName() { return "zbnmutx." + std::to_string(static_cast<unsigned>(geteuid())); }

std::atomic<void (*)(const char*)> checkedHook{nullptr};

// The temporary directory as this process opened it, and its identity. At
// every use the configured path is looked at again: when it names another
// directory by now (the directory was renamed, or a link in the path points
// elsewhere) that one is opened, checked and used from then on, so that every
// process of the broker makes its key and lock files where the path leads
// today. Each change counts one generation: the process sweeps the lock
// directory of each one it uses.
std::mutex temporaryLock;
int temporaryFd = -1;
dev_t temporaryDevice = 0;
ino_t temporaryInode = 0;
std::atomic<unsigned> temporaryGeneration{0};

// A temporary directory is used only when it belongs to the broker's user (the
// effective user) or to root: another user could put what they like in it.
bool ownerRefused(const struct stat& info, const std::string& path, std::string& refusal) {
  if (info.st_uid == geteuid() || info.st_uid == 0) return false;
  ZBN_String why = ZBN_Format_Message("Temporary directory %s belongs to user %u, not to user %u or root: refused",
                                      path.c_str(), static_cast<unsigned>(info.st_uid),
                                      static_cast<unsigned>(geteuid()));
  refusal = std::string(why.getcValue()) + "; " + ZBN_TempDirectorySetting();
  return true;
}

// Opens and checks the directory the path names now and makes it the
// temporary directory; the descriptor's number stays, since other threads may
// hold it. -1 with the reason in refusal. Runs under temporaryLock.
int openTemporary(const std::string& path, std::string& refusal) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) {
    refusal = errorText("Temporary directory", path);
  } else if (!ownerRefused(info, path, refusal)) {
    if (temporaryFd < 0) {
      temporaryFd = fd;
    } else {
      dup3(fd, temporaryFd, O_CLOEXEC);
      close(fd);
    }
    temporaryDevice = info.st_dev;
    temporaryInode = info.st_ino;
    temporaryGeneration.fetch_add(1);
    return temporaryFd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace

int ZBN_TempDirectoryDescriptor(std::string* refusal) {
  ZBN_String configured = ZBN_TempDirectory();
  const std::string path = configured.getcValue() != nullptr ? configured.getcValue() : "";
  std::string why;
  int result = -1;
  bool followed = false;
  {
    std::lock_guard<std::mutex> guard(temporaryLock);
    struct stat named {};
    if (path.empty() || stat(path.c_str(), &named) != 0) {
      // Renamed or removed, and nothing in its place: neither the old
      // directory nor a guess is used.
      why = errorText("Temporary directory", path);
    } else if (temporaryFd >= 0 && named.st_dev == temporaryDevice && named.st_ino == temporaryInode) {
      if (!ownerRefused(named, path, why)) result = temporaryFd;
    } else {
      followed = temporaryFd >= 0;
      result = openTemporary(path, why);
      followed = followed && result >= 0;
    }
  }
  if (followed) {
    ZBN_POINT("zbncmutx", "ZBN_TempDirectoryDescriptor");
    ZBN_String text = ZBN_Format_Message("Temporary directory %s names another directory now: following it",
                                         path.c_str());
    ZBN_ReportNotice(&RAS1__EPB_, __LINE__, 3, text.getcValue());
  }
  if (result < 0 && refusal != nullptr) *refusal = why;
  return result;
}

namespace {

// The lock directory in the open temporary directory parent (openLockDirectory).
int openLockDirectoryIn(int parent, std::string& refusal) {
  const std::string name = lockDirectoryName();
  ZBN_String path = ZBN_LockDirectory();
  std::string text = path.getcValue() != nullptr ? path.getcValue() : "";
  if (!text.empty()) text.pop_back();
  if (mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) {
    refusal = errorText("Lock directory", text);
    return -1;
  }
  int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR) {
      refusal = "Lock directory " + text + " is a link or no directory: refused";
    } else {
      refusal = errorText("Lock directory", text);
    }
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    refusal = errorText("Lock directory", text);
  } else if (info.st_uid != geteuid()) {
    ZBN_String why = ZBN_Format_Message("Lock directory %s belongs to user %u, not to user %u: refused", text.c_str(),
                                        static_cast<unsigned>(info.st_uid), static_cast<unsigned>(geteuid()));
    refusal = why.getcValue();
  } else if ((info.st_mode & 0077) != 0 && fchmod(fd, 0700) != 0) {
    refusal = errorText("Lock directory", text);
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

// Opens the lock directory (made when missing): a directory of this user,
// never a link, closed to others (closed again when found open). -1 with the
// reason in refusal, and what mends it when another user may have put what
// is refused there.
int openLockDirectory(std::string& refusal) {
  int parent = ZBN_TempDirectoryDescriptor(&refusal);
  if (parent < 0) return -1;
  const int fd = openLockDirectoryIn(parent, refusal);
  struct stat temporary {};
  if (fd < 0 && fstat(parent, &temporary) == 0) refusal += ZBN_TempDirectoryAdvice(temporary);
  return fd;
}

// The file's name in the directory still names the open file.
bool namesFile(int directory, const char* leaf, int fd) {
  struct stat opened {};
  struct stat named {};
  return fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
         fstatat(directory, leaf, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
         named.st_ino == opened.st_ino;
}

// Removes a lock file that no other process has open: the exclusive flock
// lock is granted only then, and keeps anyone from starting to use it until
// the file is gone (who opened it meanwhile finds it removed and opens the new
// one). The lock must be free too, so that a process that marks no presence
// is not left holding a lock that others no longer see. A file that is in
// use is left alone.
void removeUnused(int directory, const char* leaf, int fd) {
  if (!markPresence(fd, LOCK_EX) || !lockWholeFile(fd, F_WRLCK)) return;
  if (namesFile(directory, leaf, fd)) unlinkat(directory, leaf, 0);
}

// The process's presence on a freshly opened lock file, waited for as long as
// a message waits for a lock: it is only kept from it for the moment in which
// another process removes the file.
bool takePresence(int fd) {
  auto deadline = agf::deadlineAfterSeconds(kLockWaitSeconds);
  for (auto pause = std::chrono::microseconds(20);;) {
    if (markPresence(fd, LOCK_SH)) return true;
    if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) return false;
    agf::sleepFor(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(5));
  }
}

// Opens a lock file of this user in the checked lock directory: created new
// (0600) or an existing regular file of this user, never through a link, and
// with this process's presence on it. -1 with the reason in refusal.
int openInDirectory(int directory, const std::string& leaf, const std::string& path, bool mark,
                    std::string& refusal) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = openat(directory, leaf.c_str(), kFlags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) fd = openat(directory, leaf.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) continue;  // removed between the two opens
    if (fd < 0) {
      refusal = errno == ELOOP ? "Lock file " + path + " is a link: refused" : errorText("Lock file", path);
      return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
      refusal = errorText("Lock file", path);
    } else if (!S_ISREG(info.st_mode)) {
      refusal = "Lock file " + path + " is not a regular file: refused";
    } else if (info.st_uid != geteuid()) {
      ZBN_String why = ZBN_Format_Message("Lock file %s belongs to user %u, not to user %u: refused", path.c_str(),
                                          static_cast<unsigned>(info.st_uid), static_cast<unsigned>(geteuid()));
      refusal = why.getcValue();
    } else if ((info.st_mode & 0077) != 0 && fchmod(fd, 0600) != 0) {
      refusal = errorText("Lock file", path);
    } else if (mark && !takePresence(fd)) {
      refusal = "Lock file " + path + " is kept by another process: refused";
    } else if (fstat(fd, &info) == 0 && info.st_nlink > 0) {
      return fd;
    } else {
      close(fd);  // removed by its last user while it was opened: open the new one
      continue;
    }
    close(fd);
    return -1;
  }
  refusal = "Lock file " + path + " was removed each time it was opened: refused";
  return -1;
}

}  // namespace

struct ZBN_Name_Mutex::LockFile {
  int fd = -1;
  pid_t process = 0;  // a forked child gets lock files of its own
  std::string leaf;   // the name in the lock directory
  bool marked = false;  // the process's presence is on it: removed by its last user
  std::timed_mutex threadMutex;
  // When the name is next looked up in the lock directory (steady-clock
  // ticks); 0 looks it up at the next lock.
  std::atomic<int64_t> nextNameCheck{0};
  // The last try ran out of time: the next one does not wait. Cleared when
  // the lock is had again, so that each outage is reported once.
  std::atomic<bool> unavailable{false};
  ~LockFile() {
    // A forked child leaves the descriptor it inherited open: closing it would
    // drop the child's own locks on the file, held through a file of its own.
    if (fd <= 0 || process != getpid()) return;
    if (!marked) {
      close(fd);
      return;
    }
    // The process's last hold on the file: removed when no other process has it open.
    std::string ignored;
    int directory = openLockDirectory(ignored);
    if (directory >= 0) {
      removeUnused(directory, leaf.c_str(), fd);
      close(directory);
    }
    close(fd);
  }
};

namespace {

// The open lock files of the process by path; an entry goes with its last
// object. Every lock file of the process is opened, and closed, under the lock.
std::mutex lockFilesLock;
std::map<std::string, std::weak_ptr<ZBN_Name_Mutex::LockFile>>& lockFiles() {
  static auto* files = new std::map<std::string, std::weak_ptr<ZBN_Name_Mutex::LockFile>>;
  return *files;
}
// The process that swept, and in which temporary directory: a forked child
// sweeps at its own first lock file, and so does a process in each directory
// it follows.
pid_t sweptBy = 0;
unsigned sweptGeneration = 0;

// Removes the lock files that no process has open any more, the remains of
// processes that ended without removing their own (killed, say). The
// process's own files are not touched: closing another descriptor of one would
// drop the process's locks on it. Runs under lockFilesLock.
void sweep(int directory) {
  int listed = dup(directory);
  DIR* entries = listed >= 0 ? fdopendir(listed) : nullptr;
  if (entries == nullptr) {
    if (listed >= 0) close(listed);
    return;
  }
  std::string ownPrefix = ZBN_LockDirectory().getcValue();
  constexpr std::string_view kSuffix = ".zbnmutx";
  while (struct dirent* entry = readdir(entries)) {
    std::string_view leaf(entry->d_name);
    if (leaf.size() <= kSuffix.size() || leaf.substr(leaf.size() - kSuffix.size()) != kSuffix) continue;
    auto own = lockFiles().find(ownPrefix + entry->d_name);
    if (own != lockFiles().end() && !own->second.expired()) continue;
    int fd = openat(directory, entry->d_name, O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) {
      removeUnused(directory, entry->d_name, fd);
    }
    close(fd);
  }
  closedir(entries);
}

// Refusals already reported, by path: a refusal is reported when it differs
// from the last one of its path, and forgotten once the path is used again, so
// that one cause is reported once however often it is met. Never freed: a
// thread may still lock while the process ends.
ZBN_ReportedOnce& refusals() {
  static auto* reported = new ZBN_ReportedOnce;
  return *reported;
}

bool firstRefusal(const std::string& path, const std::string& text) { return refusals().first(path, text); }

void forgetRefusals(const std::string& path, const std::string& directory) {
  refusals().forget(path);
  refusals().forget(directory);
}

// The lock file's name in the lock directory: the name (without the temporary
// directory when it begins with it) and ".zbnmutx".
std::string lockLeaf(const char* name) {
  ZBN_String temporary = ZBN_TempDirectory();
  const char* prefix = temporary.getcValue();
  size_t skip = prefix != nullptr ? std::strlen(prefix) : 0;
  if (skip == 0 || std::strncmp(name, prefix, skip) != 0) skip = 0;
  return std::string(name + skip) + ".zbnmutx";
}

// Under lockFilesLock and the file's thread mutex: opens the file the name
// leads to now in the checked lock directory in place of the open one. The
// descriptor's number stays (every object of the name shares it); the file
// left goes with the old description, and with it this process's hold of it.
bool reopenLockFile(ZBN_Name_Mutex::LockFile& file, int directory, const std::string& path, std::string& refusal) {
  const int fd = openInDirectory(directory, file.leaf, path, file.marked, refusal);
  if (fd < 0) return false;
  const bool moved = dup3(fd, file.fd, O_CLOEXEC) >= 0;
  close(fd);
  if (!moved) {
    refusal = errorText("Lock file", path);
    return false;
  }
  forgetRefusals(path, ZBN_LockDirectory().getcValue());
  return true;
}

// The shared lock file of a path, opened when the process has none; null with
// the reason in refusal and the path it concerns in refused.
std::shared_ptr<ZBN_Name_Mutex::LockFile> shareLockFile(const char* name, const std::string& path,
                                                        std::string& refusal, std::string& refused) {
  std::lock_guard<std::mutex> guard(lockFilesLock);
  std::string directoryPath = ZBN_LockDirectory().getcValue();
  refused = directoryPath;
  // One lock file object per name in the process, so that its threads
  // exclude each other through its thread mutex: one whose name leads to
  // another file by now (removed, its directory renamed or followed
  // elsewhere) follows it at its next lock (followName).
  int directory = openLockDirectory(refusal);
  auto& files = lockFiles();
  if (auto it = files.find(path); it != files.end()) {
    auto existing = it->second.lock();
    if (existing && existing->process == getpid()) {
      // Followed now when no thread has it, else at its holder's next lock.
      if (directory >= 0 && !namesFile(directory, existing->leaf.c_str(), existing->fd)) {
        std::string ignored;
        if (!existing->threadMutex.try_lock()) {
          existing->nextNameCheck = 0;
        } else {
          if (!reopenLockFile(*existing, directory, path, ignored)) existing->nextNameCheck = 0;
          existing->threadMutex.unlock();
        }
      }
      if (directory >= 0) close(directory);
      return existing;
    }
  }
  if (directory < 0) return nullptr;
  const unsigned generation = temporaryGeneration.load();
  if (auto hook = checkedHook.load()) hook(directoryPath.substr(0, directoryPath.size() - 1).c_str());
  const bool mark = !presenceMeetsTheLock(directory);
  if (mark && (sweptBy != getpid() || sweptGeneration != generation)) {
    sweptBy = getpid();
    sweptGeneration = generation;
    sweep(directory);
  }
  refused = path;
  std::string leaf = lockLeaf(name);
  int fd = -1;
  if (leaf.find('/') != std::string::npos) {
    refusal = "Lock file " + path + " is not in the lock directory: refused";
  } else {
    fd = openInDirectory(directory, leaf, path, mark, refusal);
  }
  close(directory);
  if (fd < 0) return nullptr;
  forgetRefusals(path, directoryPath);
  auto created = std::make_shared<ZBN_Name_Mutex::LockFile>();
  created->fd = fd;
  created->process = getpid();
  created->leaf = leaf;
  created->marked = mark;
  files[path] = created;
  return created;
}

void dropLockFile(std::shared_ptr<ZBN_Name_Mutex::LockFile>& file) {
  std::lock_guard<std::mutex> guard(lockFilesLock);
  file.reset();
}

// How often a lock looks up its name in the lock directory, in clock seconds;
// a removed lock file is seen at every lock.
constexpr double kNameCheckSeconds = 1.0;

// Under the lock file's thread mutex: the open file is still the one its name
// leads to now, else the file the name leads to now is opened in its place
// (the lock directory made again when missing), so that a process that lives
// on and one that comes later never hold one lock through two files. False,
// with the reason in refusal, when that file cannot be used. An inherited
// object in a forked child keeps its file: replacing the descriptor would
// drop the child's own locks.
bool followName(ZBN_Name_Mutex::LockFile& file, const std::string& path, std::string& refusal) {
  if (file.process != getpid()) return true;
  struct stat opened {};
  const bool removed = fstat(file.fd, &opened) != 0 || opened.st_nlink == 0;
  const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
  if (!removed && now < file.nextNameCheck) return true;
  file.nextNameCheck = agf::deadlineAfterSeconds(kNameCheckSeconds).time_since_epoch().count();
  std::lock_guard<std::mutex> guard(lockFilesLock);
  const int directory = openLockDirectory(refusal);
  if (directory < 0) return false;
  const bool followed =
      (!removed && namesFile(directory, file.leaf.c_str(), file.fd)) || reopenLockFile(file, directory, path, refusal);
  close(directory);
  return followed;
}

}  // namespace

void ZBN_SetLockDirectoryCheckedHook(void (*hook)(const char*)) { checkedHook.store(hook); }

ZBN_String ZBN_LockDirectory() {
  ZBN_String directory = ZBN_TempDirectory();
  directory += (lockDirectoryName() + "/").c_str();
  return directory;
}

std::string ZBN_TempDirectorySetting() {
  const char* configuration = ZBN_Environment_Registry(nullptr);
  return std::string("set ZBNTempDirectory in ") + (configuration != nullptr ? configuration : "zbnpnode.cfg") +
         " to a directory that only user " + std::to_string(static_cast<unsigned>(geteuid())) + " can write";
}

std::string ZBN_TempDirectoryAdvice(const struct stat& directory) {
  if ((directory.st_mode & (S_IWGRP | S_IWOTH)) == 0) return "";
  return "; " + ZBN_TempDirectorySetting();
}

ZBN_String ZBN_LockFileName(const char* name) {
  ZBN_String path;
  if (name == nullptr) return path;
  path = ZBN_LockDirectory();
  path += lockLeaf(name).c_str();
  return path;
}

ZBN_Name_Mutex::ZBN_Name_Mutex(const char* given) : name(given), lockFileName(ZBN_LockFileName(given)) {
  ZBN_POINT("zbncmutx", "ZBN_Name_Mutex::ZBN_Name_Mutex");
  if (const char* text = lockFileName.getcValue()) pathText = text;
  ZBN_TRACE(ZBN_TRACE_FLOW, "Initializing mutex %s", pathText.c_str());
  std::string refusal = "No lock name: refused";
  std::string refused;
  if (!pathText.empty()) lockFile = shareLockFile(given, pathText, refusal, refused);
  if (!lockFile) {
    // A refusal names the path and what was found there, once per cause.
    if (firstRefusal(refused, refusal)) {
      ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "OpenMutex", "ZBN_Name_Mutex::ZBN_Name_Mutex", refusal.c_str());
    }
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
  // this thread for longer than the wait. It is taken on the file the name
  // leads to now: a lock file removed before or while it is taken is left
  // for the new one.
  std::string refusal;
  for (auto pause = std::chrono::microseconds(20); held;) {
    if (!followName(*lockFile, pathText, refusal)) {
      lockFile->threadMutex.unlock();
      held = false;
      if (firstRefusal(pathText, refusal))
        ZBN_ReportCallFailure(&RAS1__EPB_, __LINE__, "OpenMutex", "ZBN_Name_Mutex::get", refusal.c_str());
      return 0;
    }
    if (lockWholeFile(lockFile->fd, F_WRLCK)) {
      struct stat locked {};
      if (fstat(lockFile->fd, &locked) != 0 || locked.st_nlink > 0) break;
      lockWholeFile(lockFile->fd, F_UNLCK);
    } else if (errno != EAGAIN && errno != EACCES) {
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
  if (!lockWholeFile(lockFile->fd, F_UNLCK)) {
    ZBN_TRACE(ZBN_TRACE_FLOW, "Released mutex %s failed.", pathText.c_str());
  }
  lockFile->threadMutex.unlock();
  ZBN_TRACE(ZBN_TRACE_FLOW, "Released mutex %s", pathText.c_str());
}

}  // namespace zbn
