#include "vx/installation.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "agf/host_path.h"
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

}  // namespace

const QMgrStanza* Installation::find(const std::string& name) const {
  for (const QMgrStanza& q : qmgrs)
    if (q.name == name) return &q;
  return nullptr;
}

Installation readInstallation() {
  Installation inst;
  std::ifstream in(AGF_HostPath(kIniFile));
  if (!in) return inst;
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
  std::vector<QMgrStanza> complete;
  for (QMgrStanza& q : inst.qmgrs) {
    if (q.name.empty()) continue;
    if (q.prefix.empty()) q.prefix = inst.defaultPrefix;
    if (q.directory.empty()) q.directory = toDirectoryForm(q.name);
    complete.push_back(q);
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

InstallationLock::InstallationLock() {
  fd_ = open((AGF_HostPath(kIniFile) + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ >= 0) flock(fd_, LOCK_EX);
}

InstallationLock::~InstallationLock() {
  if (fd_ >= 0) close(fd_);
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
