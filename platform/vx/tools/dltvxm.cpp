// dltvxm NAME: deletes an ended queue manager: its directory and its stanza in
// "/var/vxm/vxs.ini" (and the default stanza when it named this queue manager).
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "agf/host_path.h"
#include "vx/tools/control.h"

namespace {

int removeEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::puts("usage: dltvxm QMgrName");
    return vx::control::kUsage;
  }
  vx::InstallationLock lock;
  vx::QMgrStanza stanza;
  if (int rc = vx::control::findManaged(argv[1], stanza); rc != vx::control::kOk) return rc;
  vx::QMgrFiles files = vx::filesFor(stanza);
  if (vx::control::stateOf(files) == vx::control::State::Running) {
    vx::control::say(vx::msg::kRunning);
    return vx::control::kRunning;
  }
  if (nftw(files.dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) != 0 && access(files.dir.c_str(), F_OK) == 0) {
    vx::control::say(vx::msg::kNotRemoved, {files.dir});
    return vx::control::kFailed;
  }
  vx::Installation inst = vx::readInstallation();
  std::erase_if(inst.qmgrs, [&](const vx::QMgrStanza& q) { return q.name == stanza.name; });
  if (inst.defaultQMgr == stanza.name) inst.defaultQMgr.clear();
  if (!vx::writeInstallation(inst)) {
    vx::control::say(vx::msg::kNotWritten, {AGF_HostPath(vx::kIniFile)});
    return vx::control::kFailed;
  }
  vx::control::say(vx::msg::kDeleted, {stanza.name});
  return vx::control::kOk;
}
