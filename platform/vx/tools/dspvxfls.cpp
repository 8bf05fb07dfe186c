// dspvxfls -m QMgrName -t ObjectType ObjectName
// Shows the file that holds an object's authority records, in two lines: the type word
// and the object name (QMGR for the queue manager), then the file's absolute path as the
// queue manager's directory lists it: the records themselves are kept under "auth" in
// that directory (R/queues/Q is stored as R/auth/queues/Q; vx/authority.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "agf/standard_streams.h"
#include "vx/tools/authority_options.h"
#include "vx/tools/control.h"

namespace {

int usage() {
  std::puts("usage: dspvxfls -m QMgrName -t ObjectType ObjectName\n"
            "  ObjectType: qmgr queue channel process namelist clntconn authinfo listener service\n"
            "  Prints the type and name, then the path of the object's authority file.\n"
            "  Exit status 0, 16 when the queue manager does not exist, 36 for arguments not valid.");
  return vx::control::kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  vx::control::AuthorityTarget target;
  bool missing = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) return usage(), vx::control::kOk;
    if (vx::control::takeTargetOption(argc, argv, i, target, missing)) continue;
    if (argv[i][0] == '-' || !target.object.empty()) return usage();
    target.object = argv[i];
  }
  if (missing || target.qmgr.empty() || target.typeWord.empty()) return usage();
  const bool qmgr = target.typeWord == "qmgr";
  if (int rc = vx::control::resolveTarget(target); rc != vx::control::kOk) return rc;
  std::printf("%s %s\n", target.typeWord.c_str(), qmgr ? "QMGR" : target.object.c_str());
  std::printf("%s\n", vx::auth::reportedPath(target.files.dir, target.type, target.object).c_str());
  return vx::control::kOk;
}
