// dltvxm NAME: deletes an ended queue manager: its directory and its stanza in
// "/var/vxm/vxs.ini" (and the default stanza when it named this queue manager). A
// directory of that name that the installation does not list (left by a create or
// delete cut short) is removed too.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "agf/host_path.h"
#include "agf/standard_streams.h"
#include "vx/files.h"
#include "vx/names.h"
#include "vx/tools/control.h"

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  if (argc != 2 || argv[1][0] == '-') {
    std::puts("usage: dltvxm QMgrName");
    return vx::control::kUsage;
  }
  const std::string name = argv[1];
  if (!vx::isValidName(name)) {
    vx::control::say(vx::msg::kDoesNotExist);
    return vx::control::kNotAvailable;
  }
  vx::InstallationLock lock;
  if (!lock.held()) {
    vx::control::say(vx::msg::kNoInstallationLock, {lock.reason()});
    return vx::control::kFailed;
  }
  vx::Installation inst = vx::readInstallation();
  const vx::QMgrStanza* listed = inst.find(name);
  const vx::QMgrStanza stanza =
      listed != nullptr ? *listed : vx::QMgrStanza{name, inst.defaultPrefix, vx::toDirectoryForm(name)};
  const vx::QMgrFiles files = vx::filesFor(stanza);
  struct stat st {};
  if (listed == nullptr && lstat(files.dir.c_str(), &st) != 0) {
    vx::control::say(vx::msg::kDoesNotExist);
    return vx::control::kNotAvailable;
  }
  if (!vx::control::mayManage(files)) {
    vx::control::say(vx::msg::kNotAuthorized);
    return vx::control::kNotAuthorized;
  }
  {
    const vx::control::ActingAs owner(vx::control::fileWorkUser(files));
    if (!owner.ok()) {
      std::puts(owner.reason().c_str());
      return vx::control::kFailed;
    }
    if (vx::control::stateOnceEnded(files) == vx::control::State::Running) {
      vx::control::say(vx::msg::kRunning);
      return vx::control::kRunning;
    }
    // What lies below is the owner's, removed as the owner; the directory's own
    // entry is the installation's, removed after as the caller.
    if (!vx::control::lockStillHeld(lock)) return vx::control::kFailed;
    if (!vx::removeBelow(files.dir)) {
      vx::control::say(vx::msg::kNotRemoved, {files.dir});
      return vx::control::kFailed;
    }
  }
  const vx::control::ActingAs installationUser(vx::control::installationUser());
  if (!installationUser.ok()) {
    std::puts(installationUser.reason().c_str());
    return vx::control::kFailed;
  }
  if (remove(files.dir.c_str()) != 0 && errno != ENOENT) {
    vx::control::say(vx::msg::kNotRemoved, {files.dir});
    return vx::control::kFailed;
  }
  if (listed != nullptr) {
    std::erase_if(inst.qmgrs, [&](const vx::QMgrStanza& q) { return q.name == name; });
    if (inst.defaultQMgr == name) inst.defaultQMgr.clear();
    if (!vx::control::lockStillHeld(lock)) return vx::control::kFailed;
    if (!vx::writeInstallation(inst)) {
      vx::control::say(vx::msg::kNotWritten, {AGF_HostPath(vx::kIniFile)});
      return vx::control::kFailed;
    }
  }
  vx::control::say(vx::msg::kDeleted, {name});
  return vx::control::kOk;
}
