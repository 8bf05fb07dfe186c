// avxoamd -m QMgrName -t ObjectType [-n ObjectName] -s
// Lists the authority records of one object as the setvxaut commands that would make
// them, one line per principal or group, each authority word with "+" in front and a
// blank after it:
//   setvxaut -m QM1 -t queue -n APP.Q1 -g staff +browse +get
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "agf/standard_streams.h"
#include "vx/tools/authority_options.h"
#include "vx/tools/control.h"

namespace {

int usage() {
  std::puts("usage: avxoamd -m QMgrName -t ObjectType [-n ObjectName] -s\n"
            "  ObjectType: qmgr queue channel process namelist clntconn authinfo listener service\n"
            "  Prints one setvxaut line per principal (-p) and group (-g) holding authorities.\n"
            "  Exit status 0, 16 when the queue manager does not exist, 20 when the records cannot be\n"
            "  read, 36 for arguments not valid.");
  return vx::control::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  vx::control::AuthorityTarget target;
  bool missing = false, commands = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return usage(), vx::control::kOk;
    if (vx::control::takeTargetOption(argc, argv, i, target, missing)) continue;
    if (std::strcmp(argv[i], "-s") != 0) return usage();
    commands = true;
  }
  if (missing || !commands || target.qmgr.empty() || target.typeWord.empty()) return usage();
  if (int rc = vx::control::resolveTarget(target); rc != vx::control::kOk) return rc;
  const vx::control::ActingAs owner(vx::control::fileWorkUser(target.files));
  if (!owner.ok()) {
    std::puts(owner.reason().c_str());
    return vx::control::kFailed;
  }
  const std::string path = vx::auth::recordPath(target.files.dir, target.type, target.object);
  std::vector<vx::auth::Holder> holders;
  if (!vx::auth::readRecords(path, holders)) {
    vx::control::say(vx::msg::kNotAuthorized);
    return vx::control::kFailed;
  }
  std::string options = "-m " + target.qmgr + " -t " + target.typeWord;
  if (!target.object.empty()) options += " -n " + target.object;
  for (const vx::auth::Holder& h : holders) {
    std::string line = "setvxaut " + options + (h.group ? " -g " : " -p ") + h.name + " ";
    for (const vx::auth::AuthorityWord& w : vx::auth::authorityWords())
      if (h.mask & w.bit) line += std::string("+") + w.word + " ";
    std::puts(line.c_str());
  }
  return vx::control::kOk;
}
