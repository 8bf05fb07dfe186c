// Authority records of the stand-in queue managers: per object and per principal or
// group, a mask of authorities (connect, browse, ..., ctrlx). The records of one object
// are one authority file under the queue manager's directory R:
//
//   R/auth/queues/APP.Q1               a queue (R/queues/APP.Q1 is what dspvxfls reports)
//   R/auth/queues/@MANGLED/A&B         a name that cannot be a file name ("A/B")
//   R/auth/qmanager/self               the queue manager itself, with
//   R/auth/qmanager/@class, R/auth/@aclass   its class files (kept, always empty)
//
// A file holds any number of holders, each as a name line and an indented value line:
//
//   staff:
//     Authority=0x00040000
//    principal=alice:
//     Authority=0x00000016
//
// Groups have the plain name line; principals have the indented "principal=" line, which
// a reader that knows group records only passes over. A value is eight hexadecimal
// digits; a holder whose value line holds anything else is not read. Files are replaced whole
// (temporary file, then rename) and readable only by the installation's user.
// The administrators - the queue manager's creator, root, the principal "vxm" and the
// members of the operating-system group "vxm" - hold every authority without records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vx::auth {

struct AuthorityWord {
  const char* word;
  uint32_t bit;
};
// The 18 authorities, in the order avxoamd prints them.
const std::vector<AuthorityWord>& authorityWords();
std::optional<uint32_t> bitOf(std::string_view word);

enum class ObjectType { QMgr, Queue, Channel, Process, Namelist, ClntConn, AuthInfo, Listener, Service };
// "qmgr", "queue", "channel", "process", "namelist", "clntconn", "authinfo", "listener", "service".
std::optional<ObjectType> objectTypeOf(std::string_view word);
const char* typeWord(ObjectType type);
// The authorities an object of the type can carry.
uint32_t validMask(ObjectType type);

struct Holder {
  std::string name;
  bool group = false;
  uint32_t mask = 0;
};

// The file of an object's records and the file dspvxfls reports for it (qmgrDir is R).
std::string recordPath(const std::string& qmgrDir, ObjectType type, const std::string& object);
std::string reportedPath(const std::string& qmgrDir, ObjectType type, const std::string& object);
// The queue manager's three security files: self, @class, @aclass.
std::vector<std::string> qmgrSecurityFiles(const std::string& qmgrDir);
// Makes the record directories and the queue manager's security files when missing.
bool prepareRecords(const std::string& qmgrDir);

// A missing file holds no records. False for a file that cannot be read.
bool readRecords(const std::string& path, std::vector<Holder>& holders);
// Replaces the file (mode 0600); holders with mask 0 are left out.
bool writeRecords(const std::string& path, const std::vector<Holder>& holders);

// A principal or group name the records can hold: not empty, no "-" first, no blank at
// either end, no ':' and no control characters, at most 64 bytes.
bool isValidHolderName(std::string_view name);

// True for the administrators (owner is the queue manager's creator).
bool isAdministrator(const std::string& user, const std::string& owner);
// The authorities user holds on the object: its own principal record and the records of
// its operating-system groups.
uint32_t heldBy(const std::string& qmgrDir, ObjectType type, const std::string& object, const std::string& user);
// Administrators hold everything; others need every bit of `bits` in their records.
bool holds(const std::string& qmgrDir, const std::string& owner, ObjectType type, const std::string& object,
           const std::string& user, uint32_t bits);

}  // namespace vx::auth
