#include "vx/installation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "agf/host_path.h"
#include "clock/clock.h"
#include "vx/files.h"
#include "vx/names.h"

namespace vx {
namespace {

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// A prefix is an absolute path without "." or ".." steps: the queue managers' data
// lies below "<prefix>/qmgrs/", never above it.
bool isPlainAbsolutePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  for (size_t at = 0; at != std::string::npos;) {
    const size_t next = path.find('/', at + 1);
    const std::string step = path.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    if (step == "." || step == "..") return false;
    at = next;
  }
  return true;
}

// A directory is the directory form of a valid name: one step below "qmgrs", never
// "..", another step or another place.
bool isDirectoryForm(const std::string& directory) {
  return directory.find_first_of("./") == std::string::npos && isValidName(fromDirectoryForm(directory));
}

}  // namespace

const QMgrStanza* Installation::find(const std::string& name) const {
  for (const QMgrStanza& q : qmgrs)
    if (q.name == name) return &q;
  return nullptr;
}

Installation readInstallation() {
  Installation inst;
  std::string text;
  if (!readRegularFile(AGF_HostPath(kIniFile), text)) return inst;
  std::istringstream in(text);
  std::string line, stanza;
  QMgrStanza* current = nullptr;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    if (t.back() == ':') {
      stanza = t;
      current = nullptr;
      if (stanza == "QueueManager:") {
        inst.qmgrs.push_back({});
        current = &inst.qmgrs.back();
      }
      continue;
    }
    size_t eq = t.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(t.substr(0, eq)), value = trim(t.substr(eq + 1));
    if (stanza == "AllQueueManagers:" && key == "DefaultPrefix") inst.defaultPrefix = value;
    else if (stanza == "DefaultQueueManager:" && key == "Name") inst.defaultQMgr = value;
    else if (current != nullptr && key == "Name") current->name = value;
    else if (current != nullptr && key == "Prefix") current->prefix = value;
    else if (current != nullptr && key == "Directory") current->directory = value;
  }
  // What the programs act on (and delete) is found from these values: a stanza that
  // would lead out of a prefix's "qmgrs" is not taken, and a prefix that would is
  // not used for new ones.
  if (!isPlainAbsolutePath(inst.defaultPrefix)) inst.defaultPrefix = kDefaultPrefix;
  std::vector<QMgrStanza> complete;
  for (QMgrStanza& q : inst.qmgrs) {
    if (q.prefix.empty()) q.prefix = inst.defaultPrefix;
    if (q.directory.empty()) q.directory = toDirectoryForm(q.name);
    if (isValidName(q.name) && isPlainAbsolutePath(q.prefix) && isDirectoryForm(q.directory)) complete.push_back(q);
  }
  inst.qmgrs = std::move(complete);
  return inst;
}

bool writeInstallation(const Installation& inst) {
  std::ostringstream out;
  out << "#*  VXSeries configuration file\n"
      << "#*  Maintained by crtvxm and dltvxm.\n\n"
      << "AllQueueManagers:\n   DefaultPrefix=" << inst.defaultPrefix << "\n\n";
  if (!inst.defaultQMgr.empty()) out << "DefaultQueueManager:\n   Name=" << inst.defaultQMgr << "\n\n";
  for (const QMgrStanza& q : inst.qmgrs)
    out << "QueueManager:\n   Name=" << q.name << "\n   Prefix=" << q.prefix << "\n   Directory=" << q.directory
        << "\n\n";
  return replaceFile(AGF_HostPath(kIniFile), out.str(), 0644);
}

namespace {

// True when the path names the file open on fd (it was not removed or replaced).
bool namesOpenFile(const std::string& path, int fd) {
  struct stat named {}, open {};
  return stat(path.c_str(), &named) == 0 && fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

}  // namespace

InstallationLock::InstallationLock(std::chrono::steady_clock::time_point deadline) {
  const std::string path = AGF_HostPath(kIniLockFile);
  for (;;) {
    if (!makeDirectories(path.substr(0, path.rfind('/')), 0755)) {
      reason_ = path + ": its directory cannot be made: " + std::strerror(errno);
      return;
    }
    // Never through a link, and the owner's alone: a user who could open it could hold
    // it and keep every other program out.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
      reason_ = path + ": " + std::strerror(errno);
      if (fd >= 0) close(fd);
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      reason_ = path + ": not a regular file";
      close(fd);
      return;
    }
    if (st.st_uid == geteuid() && (st.st_mode & 077) != 0) fchmod(fd, 0600);
    bool locked = false;
    for (;;) {
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        locked = true;
        break;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        reason_ = path + ": " + std::strerror(errno);
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        reason_ = path + ": another program has held it too long";
        break;
      }
      agf::pollPause(std::chrono::milliseconds(10));
    }
    // A file removed or replaced while this one waited on it locks out nobody: the
    // lock is taken again on the file the path names now.
    if (locked && namesOpenFile(path, fd)) {
      fd_ = fd;
      return;
    }
    close(fd);
    if (!locked || std::chrono::steady_clock::now() >= deadline) {
      if (locked) reason_ = path + ": it was removed or replaced while it was waited for";
      return;
    }
  }
}

bool InstallationLock::stillHeld() const { return fd_ >= 0 && namesOpenFile(AGF_HostPath(kIniLockFile), fd_); }

InstallationLock InstallationLock::handedDown(std::chrono::steady_clock::time_point deadline) {
  // Only when the descriptor is the lock file (the same file, not merely its name) and
  // its lock is this process's: a descriptor that is something else is left alone.
  struct stat handed {}, file {};
  if (fstat(kHandedDescriptor, &handed) == 0 && stat(AGF_HostPath(kIniLockFile).c_str(), &file) == 0 &&
      handed.st_dev == file.st_dev && handed.st_ino == file.st_ino && flock(kHandedDescriptor, LOCK_EX | LOCK_NB) == 0) {
    fcntl(kHandedDescriptor, F_SETFD, FD_CLOEXEC);
    return InstallationLock(kHandedDescriptor);
  }
  return InstallationLock(deadline);
}

InstallationLock::InstallationLock(InstallationLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), reason_(std::move(other.reason_)) {}

InstallationLock::~InstallationLock() {
  if (fd_ >= 0) close(fd_);
}

std::chrono::steady_clock::time_point InstallationLock::defaultDeadline() {
  return agf::processDeadlineAfterSeconds(kWaitSeconds);
}

void InstallationLock::release() {
  if (fd_ < 0) return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

std::optional<QMgrStanza> lookupQMgr(const std::string& name) {
  Installation inst = readInstallation();
  std::string wanted = name.empty() ? inst.defaultQMgr : name;
  if (wanted.empty()) return std::nullopt;
  const QMgrStanza* q = inst.find(wanted);
  if (q == nullptr) return std::nullopt;
  return *q;
}

namespace {

QMgrFiles filesIn(const std::string& dir, const QMgrStanza& stanza) {
  QMgrFiles f;
  f.qmgrName = stanza.name;
  f.dir = dir;
  f.ipcDir = f.dir + "/@ipcc";
  f.socket = f.ipcDir + "/vxs.sock";
  f.portFile = f.dir + "/listener.port";
  f.lastPortFile = f.dir + "/listener.last";
  f.keyFile = f.ipcDir + "/client.key";
  f.lockFile = f.dir + "/avxzxma0.lck";
  f.pidFile = f.dir + "/avxzxma0.pid";
  f.statusFile = f.dir + "/qmstatus.ini";
  f.objectsFile = f.dir + "/objects.ini";
  f.messageDir = f.dir + "/queues";
  f.errorDir = f.dir + "/errors";
  return f;
}

}  // namespace

QMgrFiles filesFor(const QMgrStanza& stanza) {
  return filesIn(AGF_HostPath(stanza.prefix + "/qmgrs/" + stanza.directory), stanza);
}

QMgrFiles filesFor(const QMgrStanza& stanza, const std::string& root) {
  return filesIn(root + stanza.prefix + "/qmgrs/" + stanza.directory, stanza);
}

}  // namespace vx
