// The simulated installation: the initialisation file "/var/vxm/vxs.ini" (stanzas
// "AllQueueManagers:", "DefaultQueueManager:", "QueueManager:") and the files of one
// queue manager under its data path "<prefix>/qmgrs/<directory-form name>/".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vx {

inline constexpr const char* kIniFile = "/var/vxm/vxs.ini";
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

// Reads the initialisation file; a missing file gives an empty installation.
Installation readInstallation();
// Replaces the initialisation file (written to a private temporary file, then renamed).
bool writeInstallation(const Installation& installation);

// Holds an exclusive lock on the initialisation file's lock file while alive, so that
// control programs that change the file do not interleave.
class InstallationLock {
 public:
  InstallationLock();
  ~InstallationLock();
  InstallationLock(const InstallationLock&) = delete;
  InstallationLock& operator=(const InstallationLock&) = delete;

 private:
  int fd_ = -1;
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
