// dspvxm [-m NAME]: lists the queue managers of "/var/vxm/vxs.ini" with their state,
// one line each: QMNAME(name) STATUS(Running | Quiescing | Ended normally | ...;
// Unknown for another user's queue manager),
// with DEFAULT(YES) for the default queue manager.
#include <cstdio>
#include <cstring>
#include <string>

#include "agf/standard_streams.h"
#include "vx/tools/control.h"

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  std::string only;
  if (argc == 3 && std::strcmp(argv[1], "-m") == 0) only = argv[2];
  else if (argc != 1) {
    std::puts("usage: dspvxm [-m QMgrName]");
    return vx::control::kUsage;
  }
  vx::Installation inst = vx::readInstallation();
  if (!only.empty() && inst.find(only) == nullptr) {
    vx::control::say(vx::msg::kDoesNotExist);
    return vx::control::kNotAvailable;
  }
  for (const vx::QMgrStanza& q : inst.qmgrs) {
    if (!only.empty() && q.name != only) continue;
    std::string name = "QMNAME(" + q.name + ")";
    // Another user's queue manager is closed to this one: its state cannot be seen.
    const vx::QMgrFiles files = vx::filesFor(q);
    const std::string state = vx::control::mayManage(files) ? vx::control::stateText(files) : "Unknown";
    std::printf("%-56s STATUS(%s)%s\n", name.c_str(), state.c_str(),
                q.name == inst.defaultQMgr ? " DEFAULT(YES)" : "");
  }
  return vx::control::kOk;
}
