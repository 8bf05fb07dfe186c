// dltvxm NAME: deletes an ended queue manager: its directory and its stanza in
// "/var/vxm/vxs.ini" (and the default stanza when it named this queue manager).
#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <string>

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
    std::puts(vx::control::kMsgRunning);
    return vx::control::kRunning;
  }
  if (nftw(files.dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) != 0 && access(files.dir.c_str(), F_OK) == 0) {
    std::printf("AVX8101: VXSeries error removing %s.\n", files.dir.c_str());
    return vx::control::kFailed;
  }
  vx::Installation inst = vx::readInstallation();
  std::erase_if(inst.qmgrs, [&](const vx::QMgrStanza& q) { return q.name == stanza.name; });
  if (inst.defaultQMgr == stanza.name) inst.defaultQMgr.clear();
  if (!vx::writeInstallation(inst)) {
    std::puts("AVX8101: VXSeries error writing the configuration file.");
    return vx::control::kFailed;
  }
  std::printf("VXSeries queue manager '%s' deleted.\n", stanza.name.c_str());
  return vx::control::kOk;
}
