/*
 * Maps an object type and name to a record file, turns that file into a list of holders and back,
 * and decides whether a user's records carry the wanted bits. A check runs from holds to heldBy,
 * which builds the path, reads the holders and combines the masks that match the user or one of
 * its groups. The type table supplies the directory, word and valid mask for each lookup. No
 * records are cached, so a check that needs them reads the file again.
 */
#include "vx/authority.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <sstream>

#include "vx/files.h"
#include "vx/names.h"

namespace vx::auth {
namespace {

// The leading blank is what separates a principal from a group, whose name starts in the first
// column. The reader and the writer share both strings, so changing one makes existing files read
// differently.
constexpr const char* kPrincipalPrefix = " principal=";
constexpr const char* kValuePrefix = "  Authority=0x";

struct TypeInfo {
  ObjectType type;
  const char* word;
  const char* directory;
  uint32_t valid;
};
// The queue manager's row stays first because infoOf falls back to it. Each valid mask is a sum of
// bits from authorityWords: 0x000F0010 is crt, dlt, dsp and chg (0x000F0000) plus inq (0x10).
const TypeInfo kTypes[] = {
    {ObjectType::QMgr, "qmgr", "qmanager", 0x000F0731},      {ObjectType::Queue, "queue", "queues", 0x001F03FE},
    {ObjectType::Channel, "channel", "channels", 0x006F0000}, {ObjectType::Process, "process", "processes", 0x000F0030},
    {ObjectType::Namelist, "namelist", "namelists", 0x000F0010},
    {ObjectType::ClntConn, "clntconn", "clntconns", 0x000F0000},
    {ObjectType::AuthInfo, "authinfo", "authinfos", 0x000F0010},
    {ObjectType::Listener, "listener", "listeners", 0x002F0000},
    {ObjectType::Service, "service", "services", 0x002F0000},
};

const TypeInfo& infoOf(ObjectType type) {
  for (const TypeInfo& t : kTypes)
    if (t.type == type) return t;
  return kTypes[0];
}

// A name that is not usable as one file name goes under "@MANGLED" in its directory form.
std::string fileComponent(const std::string& object) {
  // A slash would add a path step, and "." or ".." would name a directory instead of a file.
  if (object.find('/') == std::string::npos && object != "." && object != "..") return object;
  return "@MANGLED/" + toDirectoryForm(object);
}

std::string objectPart(ObjectType type, const std::string& object) {
  const TypeInfo& t = infoOf(type);
  // The queue manager's records have a fixed file name, so the object argument is ignored for that
  // type.
  return std::string(t.directory) + "/" + (type == ObjectType::QMgr ? "self" : fileComponent(object));
}

// An authority value: exactly eight hexadecimal digits, blanks after them allowed.
bool readMask(const std::string& text, uint32_t& mask) {
  // The length test also keeps text[i] in range in the loop below.
  if (text.size() < 8 || text.find_first_not_of(' ', 8) != std::string::npos) return false;
  mask = 0;
  for (size_t i = 0; i < 8; ++i) {
    const char c = text[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // Eight digits of four bits fill the 32-bit mask exactly. Setting 0x20 folds a letter to lower
    // case, so 'A' and 'a' both give 10. After a failure the mask may be partly built, and the
    // caller must discard it.
    mask = mask << 4 | static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return true;
}

bool makeDirectory(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// Makes the directories above a file but not the last component: "/a/b/f" makes "/a" and then
// "/a/b". The "@MANGLED" directories come into being here, since prepareRecords does not make
// them.
bool makeParents(const std::string& path) {
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    if (!makeDirectory(path.substr(0, at))) return false;
  return true;
}

// Any failed lookup counts as not being a member. A return of 0 with a null result means that the
// name is unknown, so both are tested.
bool inGroup(const std::string& user, const std::string& group) {
  passwd pw{}, *found = nullptr;
  std::vector<char> buffer(4096);
  if (getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
  struct group g{}, *gfound = nullptr;
  std::vector<char> gbuffer(16384);
  if (getgrnam_r(group.c_str(), &g, gbuffer.data(), gbuffer.size(), &gfound) != 0 || gfound == nullptr) return false;
  // A user's primary group comes from the passwd entry and need not list the user in gr_mem, so
  // the ids are compared first.
  if (pw.pw_gid == g.gr_gid) return true;
  for (char** m = g.gr_mem; m != nullptr && *m != nullptr; ++m)
    if (user == *m) return true;
  return false;
}

// The names of the user's operating-system groups; none for a user the system does not know.
std::vector<std::string> groupsOf(const std::string& user) {
  passwd pw{}, *found = nullptr;
  std::vector<char> buffer(4096);
  if (getpwnam_r(user.c_str(), &pw, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  int count = 64;
  std::vector<gid_t> ids(static_cast<size_t>(count));
  // When the array is too small, the call fails and leaves the needed number in count. With 70
  // groups the first call fails, the array grows to 70 and the second call fills it.
  if (getgrouplist(user.c_str(), pw.pw_gid, ids.data(), &count) < 0) {
    ids.resize(static_cast<size_t>(count));
    if (getgrouplist(user.c_str(), pw.pw_gid, ids.data(), &count) < 0) return {};
  }
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    struct group g{}, *gfound = nullptr;
    std::vector<char> gbuffer(16384);
    // Records identify groups by name, so an id without a group entry cannot match any and is
    // skipped.
    if (getgrgid_r(ids[static_cast<size_t>(i)], &g, gbuffer.data(), gbuffer.size(), &gfound) == 0 && gfound != nullptr)
      names.emplace_back(g.gr_name);
  }
  return names;
}

}  // namespace

const std::vector<AuthorityWord>& authorityWords() {
  static const std::vector<AuthorityWord> words = {
      {"connect", 0x00000001}, {"browse", 0x00000002}, {"get", 0x00000004},     {"put", 0x00000008},
      {"inq", 0x00000010},     {"set", 0x00000020},    {"passid", 0x00000040},  {"passall", 0x00000080},
      {"setid", 0x00000100},   {"setall", 0x00000200}, {"altusr", 0x00000400},  {"crt", 0x00010000},
      {"dlt", 0x00020000},     {"dsp", 0x00040000},    {"chg", 0x00080000},     {"clr", 0x00100000},
      {"ctrl", 0x00200000},    {"ctrlx", 0x00400000}};
  return words;
}

std::optional<uint32_t> bitOf(std::string_view word) {
  for (const AuthorityWord& w : authorityWords())
    if (word == w.word) return w.bit;
  return std::nullopt;
}

std::optional<ObjectType> objectTypeOf(std::string_view word) {
  for (const TypeInfo& t : kTypes)
    if (word == t.word) return t.type;
  return std::nullopt;
}

const char* typeWord(ObjectType type) { return infoOf(type).word; }

uint32_t validMask(ObjectType type) { return infoOf(type).valid; }

std::string recordPath(const std::string& qmgrDir, ObjectType type, const std::string& object) {
  return qmgrDir + "/auth/" + objectPart(type, object);
}

std::string reportedPath(const std::string& qmgrDir, ObjectType type, const std::string& object) {
  return qmgrDir + "/" + objectPart(type, object);
}

std::vector<std::string> qmgrSecurityFiles(const std::string& qmgrDir) {
  std::string dir = qmgrDir + "/auth/" + infoOf(ObjectType::QMgr).directory + "/";
  return {dir + "self", dir + "@class", qmgrDir + "/auth/@aclass"};
}

bool prepareRecords(const std::string& qmgrDir) {
  // makeDirectory makes one level only, so "auth" must come before the type directories, and
  // qmgrDir must already exist.
  if (!makeDirectory(qmgrDir + "/auth")) return false;
  for (const TypeInfo& t : kTypes)
    if (!makeDirectory(qmgrDir + "/auth/" + t.directory)) return false;
  for (const std::string& path : qmgrSecurityFiles(qmgrDir)) {
    struct stat st {};
    // Only a missing file is written, so running this again keeps the authorities already recorded
    // in "self".
    if (stat(path.c_str(), &st) != 0 && !writeRecords(path, {})) return false;
  }
  return true;
}

bool readRecords(const std::string& path, std::vector<Holder>& holders) {
  holders.clear();
  std::string text;
  // Relies on readRegularFile leaving the errno of the failure in place. The list was cleared
  // first, so a missing file gives success with no holders.
  if (!readRegularFile(path, text)) return errno == ENOENT;
  std::istringstream in(text);
  std::string line;
  std::optional<Holder> pending;
  const std::string principal = kPrincipalPrefix, value = kValuePrefix;
  while (std::getline(in, line)) {
    // A value counts only after a name line, and the reset below means a second value line for the
    // same holder is passed over. Unrecognised lines leave the pending holder waiting.
    if (line.rfind(value, 0) == 0 && pending) {
      // Eight hexadecimal digits, as written: any other value (more bits, a sign)
      // grants nothing, rather than whatever a lenient reading would make of it.
      if (readMask(line.substr(value.size()), pending->mask)) holders.push_back(*pending);
      pending.reset();
    } else if (line.rfind(principal, 0) == 0 && line.size() > principal.size() + 1 && line.back() == ':') {
      // For " principal=alice:", 17 characters with an 11-character prefix, this takes 17 - 11 - 1
      // = 5 characters, "alice". The length test above refuses an empty name.
      pending = Holder{line.substr(principal.size(), line.size() - principal.size() - 1), false, 0};
    } else if (!line.empty() && line[0] != ' ' && line.back() == ':') {
      pending = Holder{line.substr(0, line.size() - 1), true, 0};
    }
  }
  return true;
}

bool writeRecords(const std::string& path, const std::vector<Holder>& holders) {
  std::ostringstream out;
  for (const Holder& h : holders) {
    if (h.mask == 0) continue;
    char value[16];
    // Pads to the eight digits readMask insists on: 0x16 is written as 00000016.
    std::snprintf(value, sizeof value, "%08X", h.mask);
    out << (h.group ? "" : kPrincipalPrefix) << h.name << ":\n" << kValuePrefix << value << "\n";
  }
  // The parents must exist first, because replaceFile creates its temporary file beside the
  // target.
  return makeParents(path) && replaceFile(path, out.str(), 0600);
}

// The refused characters would break the line format: a colon ends a name line, a newline would
// start another line, and a leading blank would stop a group from being recognised. Bytes from
// 0x80 up are accepted.
bool isValidHolderName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '-' || name.front() == ' ' || name.back() == ' ')
    return false;
  for (char c : name)
    if (c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

bool isAdministrator(const std::string& user, const std::string& owner) {
  return user == owner || user == "root" || user == "vxm" || inGroup(user, "vxm");
}

// Combines every matching record, including repeated ones: 0x16 for alice and 0x00040000 for her
// group staff give 0x00040016. A file that cannot be read grants nothing. The result is not
// limited to validMask.
uint32_t heldBy(const std::string& qmgrDir, ObjectType type, const std::string& object, const std::string& user) {
  std::vector<Holder> holders;
  if (!readRecords(recordPath(qmgrDir, type, object), holders)) return 0;
  std::vector<std::string> groups = groupsOf(user);
  uint32_t mask = 0;
  for (const Holder& h : holders) {
    if (!h.group && h.name == user) mask |= h.mask;
    if (h.group)
      for (const std::string& g : groups)
        if (g == h.name) mask |= h.mask;
  }
  return mask;
}

bool holds(const std::string& qmgrDir, const std::string& owner, ObjectType type, const std::string& object,
           const std::string& user, uint32_t bits) {
  if (isAdministrator(user, owner)) return true;
  // All requested bits must be present: a mask of 0x16 satisfies 0x06, but 0x02 alone does not. A
  // request for no bits succeeds for everyone.
  return (heldBy(qmgrDir, type, object, user) & bits) == bits;
}

}  // namespace vx::auth
