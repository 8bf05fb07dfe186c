// crtvxm [-q] [-d XMITQ] [-u DLQ] [-lc|-ll] [-ld DIR] [-lf PAGES] [-lp N] [-ls N] NAME
// Creates a queue manager: its directory, its default objects and its stanza in
// "/var/vxm/vxs.ini"; -q makes it the default queue manager. The settings VX_CMDLEVEL
// and VX_PLATFORM, when set, give the new queue manager's command level and platform.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "agf/host_path.h"
#include "clock/clock.h"
#include "vx/authority.h"
#include "vx/installation.h"
#include "vx/names.h"
#include "vx/qm/objects.h"
#include "vx/tools/control.h"

namespace {

bool makeDirectories(const std::string& path, mode_t mode) {
  for (size_t at = 1; at != std::string::npos; at = path.find('/', at + 1)) {
    std::string part = path.substr(0, path.find('/', at) == std::string::npos ? path.size() : path.find('/', at));
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// The value of a numeric setting, when it is set; false when it is set but not a number.
bool numericSetting(const char* name, VXLONG& value) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return true;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text, &end, 10);
  if (*end != '\0' || errno != 0 || n < 0 || n > 999999) return false;
  value = static_cast<VXLONG>(n);
  return true;
}

int usage() {
  std::puts("usage: crtvxm [-q] [-d DefaultTransmissionQueue] [-u DeadLetterQueue] [-lc|-ll] [-ld LogPath] "
            "[-lf LogFilePages] [-lp LogPrimaryFiles] [-ls LogSecondaryFiles] QMgrName");
  return vx::control::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  bool makeDefault = false;
  std::string name;
  vx::qm::QMgrAttributes qmgr;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Options with a value take it attached ("-dXMITQ") or as the next argument.
    auto value = [&](size_t letters) -> std::optional<std::string> {
      if (a.size() > letters) return a.substr(letters);
      if (i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    std::optional<std::string> v;
    if (a == "-q") makeDefault = true;
    else if (a == "-lc" || a == "-ll") qmgr.logSettings["LogType"] = a == "-lc" ? "CIRCULAR" : "LINEAR";
    else if (a.rfind("-ld", 0) == 0 && (v = value(3))) qmgr.logSettings["LogPath"] = *v;
    else if (a.rfind("-lf", 0) == 0 && (v = value(3))) qmgr.logSettings["LogFilePages"] = *v;
    else if (a.rfind("-lp", 0) == 0 && (v = value(3))) qmgr.logSettings["LogPrimaryFiles"] = *v;
    else if (a.rfind("-ls", 0) == 0 && (v = value(3))) qmgr.logSettings["LogSecondaryFiles"] = *v;
    else if (a.rfind("-d", 0) == 0 && (v = value(2))) qmgr.defaultXmitQueue = *v;
    else if (a.rfind("-u", 0) == 0 && (v = value(2))) qmgr.deadLetterQueue = *v;
    else if (a.rfind("-", 0) == 0 || !name.empty()) return usage();
    else name = a;
  }
  if (name.empty() || !numericSetting("VX_CMDLEVEL", qmgr.commandLevel) ||
      !numericSetting("VX_PLATFORM", qmgr.platform))
    return usage();
  if (!vx::isValidName(name) || (!qmgr.defaultXmitQueue.empty() && !vx::isValidName(qmgr.defaultXmitQueue)) ||
      (!qmgr.deadLetterQueue.empty() && !vx::isValidName(qmgr.deadLetterQueue))) {
    vx::control::say(vx::msg::kNameNotValid);
    return vx::control::kUsage;
  }
  vx::InstallationLock lock;
  vx::Installation inst = vx::readInstallation();
  if (inst.find(name) != nullptr) {
    vx::control::say(vx::msg::kExists);
    return vx::control::kExists;
  }
  vx::QMgrStanza stanza{name, inst.defaultPrefix, vx::toDirectoryForm(name)};
  vx::QMgrFiles files = vx::filesFor(stanza);
  struct stat st {};
  if (stat(files.dir.c_str(), &st) == 0) {
    vx::control::say(vx::msg::kExists);
    return vx::control::kExists;
  }
  if (!makeDirectories(files.dir, 0700) || !makeDirectories(files.errorDir, 0755) ||
      !makeDirectories(files.messageDir, 0700) || !makeDirectories(files.ipcDir, 0700) ||
      !vx::auth::prepareRecords(files.dir)) {
    vx::control::say(vx::msg::kNoDirectory, {files.dir});
    return vx::control::kFailed;
  }
  std::time_t now = agf::nowSeconds();
  std::tm tm{};
  localtime_r(&now, &tm);
  char date[16], time[16], id[64];
  std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
  std::strftime(time, sizeof time, "%H.%M.%S", &tm);
  std::snprintf(id, sizeof id, "%s_%08llX", name.substr(0, 30).c_str(), static_cast<unsigned long long>(now));
  qmgr.name = name;
  qmgr.owner = vx::currentUserName();
  qmgr.creationDate = date;
  qmgr.creationTime = time;
  qmgr.identifier = id;
  std::map<std::string, vx::qm::Queue> queues;
  vx::qm::addDefaultObjects(qmgr, queues);
  if (!vx::qm::saveDefinitions(files.objectsFile, qmgr, queues)) {
    vx::control::say(vx::msg::kNotWritten, {files.objectsFile});
    return vx::control::kFailed;
  }
  inst.qmgrs.push_back(stanza);
  if (makeDefault) inst.defaultQMgr = name;
  if (!vx::writeInstallation(inst)) {
    vx::control::say(vx::msg::kNotWritten, {AGF_HostPath(vx::kIniFile)});
    return vx::control::kFailed;
  }
  vx::control::say(vx::msg::kCreated, {name, std::to_string(queues.size())});
  return vx::control::kOk;
}
