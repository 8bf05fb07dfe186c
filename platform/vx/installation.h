// The simulated installation: the initialisation file "/var/vxm/vxs.ini" (stanzas
// "AllQueueManagers:", "DefaultQueueManager:", "QueueManager:") and the files of one
// queue manager under its data path "<prefix>/qmgrs/<directory-form name>/".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vx {

inline constexpr const char* kIniFile = "/var/vxm/vxs.ini";
inline constexpr const char* kIniLockFile = "/var/vxm/vxs.ini.lck";
inline constexpr const char* kDefaultPrefix = "/var/vxm";

struct QMgrStanza {
  std::string name;       // normal form
  std::string prefix;     // host path as written ("/var/vxm"), resolved through AGF_HostPath
  std::string directory;  // directory form
};

struct Installation {
  std::string defaultPrefix = kDefaultPrefix;
  std::string defaultQMgr;  // empty when none
  std::vector<QMgrStanza> qmgrs;

  const QMgrStanza* find(const std::string& name) const;
};

// Reads the initialisation file; a missing file gives an empty installation. A
// queue-manager stanza whose name is not valid, whose prefix is not an absolute path
// without "." or ".." steps, or whose directory is not the directory form of a valid
// name is left out (a default prefix that is not such a path gives "/var/vxm").
Installation readInstallation();
// Replaces the initialisation file (written to a private temporary file, then renamed).
bool writeInstallation(const Installation& installation);

// The installation's lock: an exclusive lock on "vxs.ini.lck" beside the initialisation
// file (the owner's own, 0600), held by every program that changes the installation or
// the state of one of its queue managers (create, delete, start, end, authorities), so
// that they never interleave. A program that cannot have it does nothing and says why.
class InstallationLock {
 public:
  // Clock seconds a program waits for the lock (at least agf::kProcessWaitFloor real time).
  static constexpr double kWaitSeconds = 60;
  // The descriptor on which strvxm hands the lock it holds down to the queue-manager
  // process it starts, which then takes the queue manager's own lock before anything
  // else can look at the queue manager.
  static constexpr int kHandedDescriptor = 3;

  // Makes the installation's directory when it is missing, then waits for the lock
  // until the deadline (a real time).
  explicit InstallationLock(std::chrono::steady_clock::time_point deadline = defaultDeadline());
  // The lock handed down on kHandedDescriptor when that descriptor holds it; else
  // waits for it as above.
  static InstallationLock handedDown(std::chrono::steady_clock::time_point deadline = defaultDeadline());
  InstallationLock(InstallationLock&& other) noexcept;
  ~InstallationLock();  // closes its descriptor: the lock ends unless a started process shares it
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;
  InstallationLock& operator=(InstallationLock&&) = delete;

  static std::chrono::steady_clock::time_point defaultDeadline();

  bool held() const { return fd_ >= 0; }
  // Held, and its file is still the one the path names: a lock file removed or
  // replaced meanwhile lets another program take the lock on a new file, so a
  // program checks this before it changes anything (and changes nothing when false).
  bool stillHeld() const;
  // Why it is not held: the lock file and what went wrong.
  const std::string& reason() const { return reason_; }
  int descriptor() const { return fd_; }
  // Ends the lock for every process that shares it (the queue-manager process once it
  // holds its own lock: strvxm may still hold a copy of the descriptor).
  void release();

 private:
  explicit InstallationLock(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::string reason_;
};

// The queue manager a (possibly blank) name selects: the default one for a blank name.
std::optional<QMgrStanza> lookupQMgr(const std::string& name);

// Files of one queue manager (absolute host paths, AGF_HOST_ROOT applied).
struct QMgrFiles {
  std::string qmgrName;     // the queue manager's name
  std::string dir;          // the queue manager's directory
  std::string ipcDir;       // owner-only directory of the server-bindings socket
  std::string socket;       // server-bindings socket
  std::string portFile;     // TCP port of the client-bindings listener
  std::string lastPortFile; // the port of the last run, taken again at start when it is free
  std::string keyFile;      // client authentication key, owner-only
  std::string lockFile;     // locked by the running queue-manager process (vx/qmgr_lock.h)
  std::string pidFile;      // process id of the running queue-manager process
  std::string statusFile;   // "Running", "Quiescing", "Ended normally"
  std::string objectsFile;  // object definitions and attributes
  std::string messageDir;   // persistent messages, one file per queue
  std::string errorDir;     // error-log files
};
QMgrFiles filesFor(const QMgrStanza& stanza);
// The same under an explicit root prefix instead of AGF_HOST_ROOT's (another simulated host's).
QMgrFiles filesFor(const QMgrStanza& stanza, const std::string& root);

}  // namespace vx
