// setvxaut -m QMgrName -t ObjectType [-n ObjectName] -p Principal|-g Group +auth -auth ...
// Grants (+) and revokes (-) authorities of a principal or group on one object by
// changing the object's authority records (vx/authority.h). Only the installation's
// user (the owner of the queue manager, or root) may run it.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "agf/standard_streams.h"
#include "vx/qm/journal.h"
#include "vx/qm/objects.h"
#include "vx/tools/authority_options.h"
#include "vx/tools/control.h"

namespace {

using vx::control::say;

// Returns the status as well, so that a wrong call can end with "return usage()"; --help prints
// the same text but ends with kOk.
int usage() {
  std::puts(
      "usage: setvxaut -m QMgrName -t ObjectType [-n ObjectName] -p Principal|-g Group +auth|-auth ...\n"
      "  ObjectType: qmgr queue channel process namelist clntconn authinfo listener service\n"
      "  auth: connect browse get put inq set passid passall setid setall altusr crt dlt dsp chg clr ctrl ctrlx\n"
      "  Failures print one message and end with a status other than 0:\n"
      "    AVX7026  an authority word is not known\n"
      "    AVX7027  an authority does not apply to the object's type\n"
      "    AVX7047  the object is not defined, or its name is not valid\n"
      "    AVX7065  the object type is not valid\n"
      "    AVX7068  the principal or group name is not valid\n"
      "    AVX7077  the caller is not the installation's user\n"
      "    AVX7097  the authority records could not be written\n"
      "    AVX8118  the queue manager does not exist");
  return vx::control::kUsage;
}

// True when the queue manager's definitions (file and journal) hold the object.
bool isDefined(const vx::control::AuthorityTarget& t) {
  vx::qm::QMgrAttributes qmgr;
  std::map<std::string, vx::qm::Queue> queues;
  vx::qm::Definitions definitions;
  std::string error;
  // The file is loaded first and the journal replayed over it, so changes that are only in the
  // journal count too. If either step fails, the answer is the same as for an object that is not
  // defined.
  if (!vx::qm::loadDefinitions(t.files.objectsFile, qmgr, queues, error, &definitions) ||
      !vx::qm::replayJournal(t.files.objectsFile, qmgr, queues, error, &definitions))
    return false;
  using T = vx::auth::ObjectType;
  using K = vx::qm::ObjectKind;
  auto has = [&](K kind) { return definitions.objects[kind].count(t.object) > 0; };
  // The queue manager needs no lookup, queues have a map of their own, and client connections are
  // looked up among the channels.
  switch (t.type) {
    case T::QMgr: return true;
    case T::Queue: return queues.count(t.object) > 0;
    case T::Channel: case T::ClntConn: return has(K::Channel);
    case T::Process: return has(K::Process);
    case T::Namelist: return has(K::Namelist);
    case T::AuthInfo: return has(K::AuthInfo);
    case T::Listener: return has(K::Listener);
    case T::Service: return has(K::Service);
  }
  return false;
}

}  // namespace

// Works from checks that change nothing to the one write: options, target, caller, holder and
// authority words first, then the lock, the user for the file work, the object and its records. A
// wrong word anywhere in the list ends the run before any record is touched.
int main(int argc, char** argv) {
  agf::openClosedStandardStreams();
  vx::control::AuthorityTarget target;
  std::string holder;
  bool group = false, missing = false, holderGiven = false;
  std::vector<std::pair<std::string, bool>> changes;  // word, grant
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help") return usage(), vx::control::kOk;
    // Must come before the test for + and - below, which would otherwise take an option such as
    // "-m" for the revoking of an authority "m". The same goes for -p and -g.
    if (vx::control::takeTargetOption(argc, argv, i, target, missing)) continue;
    if (a == "-p" || a == "-g") {
      // One holder for each run: a second -p or -g is refused, as is one without a value after it.
      if (holderGiven || i + 1 >= argc) return usage();
      holderGiven = true;
      group = a == "-g";
      holder = argv[++i];
    } else if (a.size() > 1 && (a[0] == '+' || a[0] == '-')) {
      // "+get" becomes {"get", true} and "-put" becomes {"put", false}. An unknown option such as
      // "-x" ends up here as well and is refused later as an unknown word.
      changes.emplace_back(a.substr(1), a[0] == '+');
    } else {
      return usage();
    }
  }
  if (missing || target.qmgr.empty() || target.typeWord.empty() || !holderGiven || changes.empty()) return usage();
  if (int rc = vx::control::resolveTarget(target); rc != vx::control::kOk) return rc;
  if (!vx::control::mayManage(target.files)) {
    say(vx::msg::kAuthNotInstallationUser);
    return vx::control::kNotAuthorized;
  }
  if (!vx::auth::isValidHolderName(holder)) {
    say(vx::msg::kAuthHolderNotValid, {holder});
    return vx::control::kUsage;
  }
  uint32_t grant = 0, revoke = 0;
  for (const auto& [word, isGrant] : changes) {
    auto bit = vx::auth::bitOf(word);
    if (!bit) {
      say(vx::msg::kAuthWordUnknown, {word});
      return vx::control::kUsage;
    }
    // A word may be known and still mean nothing for this type of object; it is refused here
    // instead of being stored.
    if ((*bit & vx::auth::validMask(target.type)) == 0) {
      say(vx::msg::kAuthNotForType, {word, target.typeWord});
      return vx::control::kUsage;
    }
    (isGrant ? grant : revoke) |= *bit;
  }
  // Taken before the records are read and held until the end, because the new records are made
  // from the old ones: two runs at once could otherwise lose one's change.
  vx::InstallationLock lock;  // one change of the records at a time
  if (!lock.held()) {
    say(vx::msg::kNoInstallationLock, {lock.reason()});
    return vx::control::kFailed;
  }
  // A named object, so that it lasts through the definitions' reading and the records' writing
  // below.
  const vx::control::ActingAs owner(vx::control::fileWorkUser(target.files));
  if (!owner.ok()) {
    std::puts(owner.reason().c_str());
    return vx::control::kFailed;
  }
  if (!isDefined(target)) {
    say(vx::msg::kAuthObjectNotFound, {target.typeWord, target.object});
    return vx::control::kNotAvailable;
  }
  const std::string path = vx::auth::recordPath(target.files.dir, target.type, target.object);
  std::vector<vx::auth::Holder> holders;
  bool ok = vx::auth::prepareRecords(target.files.dir) && vx::auth::readRecords(path, holders);
  if (ok) {
    vx::auth::Holder* found = nullptr;
    // Name and kind must both match: a principal and a group of the same name are two holders.
    for (vx::auth::Holder& h : holders)
      if (h.name == holder && h.group == group) found = &h;
    // A new holder starts with no authorities. The pointer is taken from emplace_back itself,
    // since growing the vector may move its elements.
    if (found == nullptr) found = &holders.emplace_back(vx::auth::Holder{holder, group, 0});
    // Revoking comes last, so a word given with both signs ends up revoked, whatever their order.
    // With mask 0101, grant 0010 and revoke 0001 the result is 0110; bits not named stay as they
    // were.
    found->mask = (found->mask | grant) & ~revoke;
    // Asked again right before the write, so that a run that has lost the lock does not write over
    // another's change.
    if (!vx::control::lockStillHeld(lock)) return vx::control::kFailed;
    ok = vx::auth::writeRecords(path, holders);
  }
  // Preparing, reading and writing the records all report their failure here, with the same
  // message.
  if (!ok) {
    say(vx::msg::kAuthNotWritten, {path});
    return vx::control::kFailed;
  }
  return vx::control::kOk;
}
