// Shared by dspvxfls, setvxaut and avxoamd: the options that name an object
// (-m QMgrName, -t ObjectType, -n ObjectName) and the queue manager they select.
#pragma once

#include <string>

#include "vx/authority.h"
#include "vx/installation.h"

namespace vx::control {

struct AuthorityTarget {
  std::string qmgr;
  std::string typeWord;
  std::string object;  // empty for the queue manager itself
  auth::ObjectType type = auth::ObjectType::QMgr;
  QMgrFiles files;
};

// Takes "-m", "-t" and "-n" with their values at argv[i] (advancing i); false when
// argv[i] is none of them.
bool takeTargetOption(int argc, char** argv, int& i, AuthorityTarget& target, bool& missingValue);

// Checks the type word and the names and finds the queue manager, printing the message
// of the first problem; returns the exit code, kOk when the target is usable.
int resolveTarget(AuthorityTarget& target);

}  // namespace vx::control
