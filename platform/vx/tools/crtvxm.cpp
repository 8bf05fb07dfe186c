// crtvxm [-q] [-d XMITQ] [-u DLQ] [-lc|-ll] [-ld DIR] [-lf PAGES] [-lp N] [-ls N] NAME
// Creates a queue manager: its directory, its default objects and its stanza in
// "/var/vxm/vxs.ini"; -q makes it the default queue manager. The settings VX_CMDLEVEL
// and VX_PLATFORM, when set, give the new queue manager's command level and platform.
#include <dirent.h>
#include <fcntl.h>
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
#include <string_view>
#include <vector>

#include "agf/host_path.h"
#include "agf/standard_streams.h"
#include "clock/clock.h"
#include "vx/authority.h"
#include "vx/files.h"
#include "vx/installation.h"
#include "vx/names.h"
#include "vx/qm/objects.h"
#include "vx/tools/control.h"

namespace {

// Directories of creates that were cut short begin with this (no queue manager's
// directory form begins with '.').
constexpr const char* kBuildingPrefix = ".crtvxm.";

// Removes what creates cut short left; called under the installation's lock, which
// every create holds for its whole work, so none of them is still being made.
void removeUnfinishedCreates(const std::string& qmgrsDir) {
  DIR* dir = opendir(qmgrsDir.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir))
    if (std::string_view(entry->d_name).starts_with(kBuildingPrefix)) vx::removeTree(qmgrsDir + "/" + entry->d_name);
  closedir(dir);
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
  agf::openClosedStandardStreams();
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
  if (!lock.held()) {
    vx::control::say(vx::msg::kNoInstallationLock, {lock.reason()});
    return vx::control::kFailed;
  }
  vx::Installation inst = vx::readInstallation();
  if (inst.find(name) != nullptr) {
    vx::control::say(vx::msg::kExists);
    return vx::control::kExists;
  }
  const std::string qmgrsDir = AGF_HostPath(inst.defaultPrefix + "/qmgrs");
  const vx::QMgrStanza stanza{name, inst.defaultPrefix, vx::toDirectoryForm(name)};
  const std::string finalDir = vx::filesFor(stanza).dir;
  // Root makes a queue manager in another user's installation as that user.
  const vx::control::ActingAs owner(vx::control::installationUser());
  if (!owner.ok()) {
    std::puts(owner.reason().c_str());
    return vx::control::kFailed;
  }
  struct stat st {};
  if (lstat(finalDir.c_str(), &st) == 0) {
    vx::control::say(vx::msg::kDirectoryLeft, {finalDir, name});
    return vx::control::kExists;
  }
  removeUnfinishedCreates(qmgrsDir);
  // Made under a name of its own and renamed once whole: a create cut short (killed)
  // leaves no half-made queue manager under the name, only a directory the next
  // create removes.
  std::string building = qmgrsDir + "/" + kBuildingPrefix + "XXXXXX";
  if (!vx::makeDirectories(qmgrsDir, 0755) || mkdtemp(building.data()) == nullptr) {
    vx::control::say(vx::msg::kNoDirectory, {qmgrsDir});
    return vx::control::kFailed;
  }
  vx::QMgrStanza buildingStanza = stanza;
  buildingStanza.directory = building.substr(building.rfind('/') + 1);
  const vx::QMgrFiles files = vx::filesFor(buildingStanza);
  // Whatever fails from here on removes what was made.
  struct Made {
    std::string path;
    ~Made() {
      if (!path.empty()) vx::removeTree(path);
    }
  } made{files.dir};
  if (!vx::makeDirectories(files.errorDir, 0755) || !vx::makeDirectories(files.messageDir, 0700) ||
      !vx::makeDirectories(files.ipcDir, 0700) || !vx::auth::prepareRecords(files.dir)) {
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
  if (renameat2(AT_FDCWD, files.dir.c_str(), AT_FDCWD, finalDir.c_str(), RENAME_NOREPLACE) != 0) {
    vx::control::say(vx::msg::kNoDirectory, {finalDir});
    return vx::control::kFailed;
  }
  made.path = finalDir;
  inst.qmgrs.push_back(stanza);
  if (makeDefault) inst.defaultQMgr = name;
  if (!vx::control::lockStillHeld(lock)) return vx::control::kFailed;
  if (!vx::writeInstallation(inst)) {
    vx::control::say(vx::msg::kNotWritten, {AGF_HostPath(vx::kIniFile)});
    return vx::control::kFailed;
  }
  made.path.clear();
  vx::control::say(vx::msg::kCreated, {name, std::to_string(queues.size())});
  return vx::control::kOk;
}
