/*
 * Turns the -m, -t and -n options into a checked target in two steps. A caller's argument loop
 * first collects the plain strings, and once it is through, the strings are checked and the type
 * and files derived from them; until that returns kOk, type and files hold nothing to rely on.
 */
#include "vx/tools/authority_options.h"

#include "vx/names.h"
#include "vx/tools/control.h"

namespace vx::control {

bool takeTargetOption(int argc, char** argv, int& i, AuthorityTarget& target, bool& missingValue) {
  std::string option = argv[i];
  std::string* value = option == "-m" ? &target.qmgr : option == "-t" ? &target.typeWord
                       : option == "-n"                 ? &target.object
                                                        : nullptr;
  if (value == nullptr) return false;
  if (i + 1 >= argc) {
    // Still true, as the option was recognised: the caller must test missingValue after its loop.
    missingValue = true;
    return true;
  }
  *value = argv[++i];
  return true;
}

int resolveTarget(AuthorityTarget& target) {
  auto type = auth::objectTypeOf(target.typeWord);
  if (!type) {
    say(msg::kAuthTypeNotValid, {target.typeWord});
    return kUsage;
  }
  target.type = *type;
  if (!isValidName(target.qmgr)) {
    say(msg::kNameNotValid);
    return kUsage;
  }
  if (target.type == auth::ObjectType::QMgr) {
    // A name given with -n is dropped here, so avxoamd prints no -n for a queue manager.
    target.object.clear();
  } else if (!isValidName(target.object)) {
    say(msg::kAuthObjectNotFound, {target.typeWord, target.object});
    return kUsage;
  }
  auto stanza = lookupQMgr(target.qmgr);
  if (!stanza) {
    say(msg::kDoesNotExist);
    return kNotAvailable;
  }
  target.files = filesFor(*stanza);
  return kOk;
}

}  // namespace vx::control
