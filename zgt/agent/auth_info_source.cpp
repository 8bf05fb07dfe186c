/*
 * Turns lines of text into authorization elements. Both parsers sit in the base class and pull
 * lines through the virtual getNextMessage until it returns something other than Ok; the derived
 * classes decide where lines come from and which of them are names. getAuthAttribute carries a
 * name forward until its authority line arrives, while getAuthAttributeNew finds holder and
 * keywords in a single line. Both pass the mask to merge and report NoMoreLines as Ok. The read
 * position stays in the source between calls, so reset() must come before the same input is read
 * again.
 */
#include "zgt/agent/auth_info_source.h"

#include <cstring>

#include "agf/ras1.h"
#include "agf/regular_file.h"
#include "zgt/framework/utilities.h"

namespace zgt {
namespace {

RAS1_EPB tracePoint = RAS1_POINT("ZGTCVXAS", "CMAgentAuthInfoSource");

bool detail() { return (RAS1_Sync(&tracePoint) & RAS1_DETAIL) != 0; }

#define SOURCE_TRACE(...) RAS1_Printf(&tracePoint, __LINE__, __VA_ARGS__)

constexpr const char* AuthorityKeyWord = "Authority=";
// fgets fills at most 999 characters plus the closing NUL, so a longer line reaches the parsers as
// several separate lines.
constexpr size_t kLineBuffer = 1000;

RWCString stripBlanks(const RWCString& text) { return text.strip(RWCString::both, ' '); }

// The merge rule: an element of that name and kind takes the new bits (limited to the
// type); otherwise a new element is inserted when it holds any authority of the type.
void merge(CMVXAuthorizationAttribute& attribute, const RWCString& name,
           CMVXAuthorizationAttributeElement::_AuthIdType kind, uint32_t mask, const CMResourceType& type) {
  CMVXAuthorizationAttributeElement probe(name.data(), kind, 0, type, 8);
  auto* found = static_cast<CMVXAuthorizationAttributeElement*>(attribute.find(&probe));
  if (found != nullptr) {
    if (detail()) SOURCE_TRACE("Existing entry for ID %s found", name.data());
    found->addAuthString(type, mask);
    return;
  }
  CMVXAuthorizationAttributeElement element(name.data(), kind, mask, type, 8);
  // The mask passed in cannot settle this, because the element adapts it to the type and name: for
  // a local queue 0x403 leaves 2, 0x1 leaves nothing, and the name vxm gets the whole type.
  if (!element.isAuthorizedFor(0xFFFFFFFF)) return;
  if (detail())
    SOURCE_TRACE("New CMVXAuthorizationAttributeElement for %s being inserted.  AuthString=%X", name.data(),
                 element.getAuthorities());
  attribute.insert(new CMVXAuthorizationAttributeElement(element));
}

uint32_t authorityOf(const RWCString& word) {
  for (const AuthorizationMapEntry& e : AuthorizationMap)
    if (std::strcmp(word.data(), e.keyword) == 0) return e.authority;
  return 0;
}

}  // namespace

// Each keyword owns one bit, so masks combine with OR: browse, get and inq give 0x2 + 0x4 + 0x10 =
// 22.
const AuthorizationMapEntry AuthorizationMap[kAuthorizationMapEntries] = {
    {"altusr", 0x00000400}, {"browse", 0x00000002}, {"chg", 0x00080000},   {"clr", 0x00100000},
    {"connect", 0x00000001}, {"crt", 0x00010000},   {"ctrl", 0x00200000},  {"ctrlx", 0x00400000},
    {"dlt", 0x00020000},    {"dsp", 0x00040000},    {"put", 0x00000008},   {"get", 0x00000004},
    {"inq", 0x00000010},    {"passall", 0x00000080}, {"passid", 0x00000040}, {"set", 0x00000020},
    {"setall", 0x00000200}, {"setid", 0x00000100}};

const char* const pResourceTypeTable[NumResourceTypes] = {"qmgr",     "Queue Manager", "Queue",   "Process",
                                                          "Namelist", "AuthInfo",      "Channel", "Clntconn",
                                                          "Listener", "Service"};

// ---- The base: the two parsers -----------------------------------------------------------
int CMAgentAuthInfoSource::getNextMessage(RWCString& line) {
  // The result 1 is neither Ok nor NoMoreLines, so both parsers stop at once and pass it to the
  // caller.
  line = "";
  return 1;
}

RWCString CMAgentAuthInfoSource::getUserOrGroupName(const RWCString&) { return RWCString(); }

int CMAgentAuthInfoSource::getAuthAttribute(CMVXAuthorizationAttribute& attribute, const CMResourceType& type) {
  RWCString currentId, line;
  int result;
  while ((result = getNextMessage(line)) == Ok) {
    if (detail()) SOURCE_TRACE("avxoamd record is '%s'", line.data());
    RWCString name = getUserOrGroupName(line);
    if (!name.isNull()) {
      currentId = stripBlanks(name);
      continue;
    }
    // A keyword in the first column is not one: value lines are indented.
    size_t at = line.length() > 1 ? line.index(AuthorityKeyWord, 1) : RW_NPOS;
    // Lines without the keyword leave the pending name alone, so its value may come several lines
    // later. A value with no pending name is passed over.
    if (at == RW_NPOS || currentId.isNull()) continue;
    size_t start = at + std::strlen(AuthorityKeyWord);
    RWCString value = stripBlanks(line(start, line.length() - start));
    // Ten characters fit "0x" and eight digits, but only the length is tested: "0000000006" is
    // taken as 6. On a wrong length reading ends, and elements merged earlier stay in the
    // attribute.
    if (value.length() != 10) {
      result = BadAuthorityValue;
      break;
    }
    if (detail()) SOURCE_TRACE("Auth string %s found", value.data());
    auto mask = static_cast<uint32_t>(ConvertExternalHexToBin(value.data()));
    if (mask != 0) merge(attribute, currentId, CMVXAuthorizationAttributeElement::Group, mask, type);
    // One name takes one value: a second value line finds no pending name and is ignored.
    currentId = "";
  }
  return result == NoMoreLines ? Ok : result;
}

int CMAgentAuthInfoSource::getAuthAttributeNew(CMVXAuthorizationAttribute& attribute, const CMResourceType& type) {
  RWCString line;
  int result;
  while ((result = getNextMessage(line)) == Ok) {
    if (detail()) SOURCE_TRACE("%s", line.data());
    if (line.isNull()) continue;
    if (line.contains("Message not valid")) {
      if (detail()) SOURCE_TRACE("Invalid avxoamd line discarded: %s", line.data());
      continue;
    }
    auto kind = CMVXAuthorizationAttributeElement::Group;
    size_t at = line.index("-g ");
    if (at == RW_NPOS) {
      kind = CMVXAuthorizationAttributeElement::Principal;
      at = line.index("-p ");
    }
    RWCString name;
    if (at != RW_NPOS) {
      size_t start = at + 3, blank = line.index(" ", start);
      // A name must be followed by a blank. In "-g staff" at the end of a line the name stays
      // empty and the line adds nothing.
      if (blank != RW_NPOS) name = line(start, blank - start);
      size_t domain = name.first('@');
      if (kind == CMVXAuthorizationAttributeElement::Principal && domain != RW_NPOS) name = name(0, domain);
    }
    if (detail()) SOURCE_TRACE("Found the user/group name [%s]", name.data());
    // The scan for words starts at the head of the line, name included: in "-g a+get +browse " the
    // name also supplies get, so the mask is 0x4 + 0x2 = 6.
    uint32_t mask = 0;
    // Each "+" starts a word up to the next blank; a word that ends the line counts too.
    for (size_t plus = line.index("+"); plus != RW_NPOS;) {
      size_t blank = line.index(" ", plus + 1);
      size_t end = blank == RW_NPOS ? line.length() : blank;
      RWCString word = line(plus + 1, end - plus - 1);
      uint32_t bit = authorityOf(word);
      if (bit != 0) {
        mask |= bit;
        if (detail()) SOURCE_TRACE("Found authorizations [%s]", word.data());
      }
      plus = blank == RW_NPOS ? RW_NPOS : line.index("+", blank + 1);
    }
    if (!name.isNull() && mask != 0) merge(attribute, name, kind, mask, type);
  }
  return result == NoMoreLines ? Ok : result;
}

// ---- Authority files ---------------------------------------------------------------------
void CMAgentAuthInfoSourceFile::reset() {
  // With file_ back at null, the next getNextMessage opens the file again and starts from its
  // first line.
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

int CMAgentAuthInfoSourceFile::getNextMessage(RWCString& line) {
  line = "";
  if (file_ == nullptr) {
    if (detail()) SOURCE_TRACE("File name %s is being opened", path_.data());
    file_ = AGF_OpenRegularFileStream(path_.data());
    if (file_ == nullptr) {
      if (detail()) SOURCE_TRACE("Unable to open authorization file %s", path_.data());
      return NoFile;
    }
  }
  char buffer[kLineBuffer] = {};
  if (std::fgets(buffer, sizeof buffer, file_) == nullptr) return NoMoreLines;
  // fgets stops at a NUL byte of the file only in what it reports: take what precedes it.
  size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') {
    buffer[--length] = '\0';
    if (length > 0 && buffer[length - 1] == '\r') buffer[--length] = '\0';
  }
  line = RWCString(buffer, length);
  if (detail()) SOURCE_TRACE("Next record read from authorization file is %s", line.data());
  return Ok;
}

RWCString CMAgentAuthInfoSourceFile::getUserOrGroupName(const RWCString& line) {
  // A name starts in column 0 and ends in a colon once outer blanks are gone. "my group  :" is
  // returned with the blanks before the colon, which getAuthAttribute strips.
  if (line.isNull() || line[0u] == ' ') return RWCString();
  RWCString text = stripBlanks(line);
  if (text.isNull() || text[text.length() - 1] != ':') return RWCString();
  RWCString name = text(0, text.length() - 1);
  if (detail()) SOURCE_TRACE("Found User or group %s", name.data());
  return name;
}

// ---- Captured output ---------------------------------------------------------------------
void CMAgentAuthInfoSourceMessages::reset() {
  next_.reset();
  // Left set, these would let a column 0 line count as a holder before the new pass has met an
  // object name.
  objectNameExpected_ = objectNameSeen_ = false;
}

int CMAgentAuthInfoSourceMessages::getNextMessage(RWCString& line) {
  RWCollectable* item = next_();
  if (item == nullptr) {
    line = "";
    return NoMoreLines;
  }
  // The cast is unchecked, so the list may hold only string collectables.
  line = *static_cast<RWCollectableString*>(item);
  return Ok;
}

RWCString CMAgentAuthInfoSourceMessages::getUserOrGroupName(const RWCString& line) {
  if (line.isNull()) return RWCString();
  for (const char* word : pResourceTypeTable) {
    if (line.compareTo(word, RWCString::ignoreCase) != 0) continue;
    currentObjectType_ = line;
    objectNameExpected_ = true;
    if (detail()) SOURCE_TRACE("Found Resource Type %s", line.data());
    return RWCString();
  }
  if (objectNameExpected_) {
    currentObjectName_ = stripBlanks(line);
    objectNameExpected_ = false;
    objectNameSeen_ = true;
    return RWCString();
  }
  // Holders count only after a type line and an object line: "Queue", "APP.Q1", "grp" yields grp
  // from the third line.
  if (objectNameSeen_ && line[0u] != ' ') {
    RWCString name = stripBlanks(line);
    if (detail()) SOURCE_TRACE("Found User or group %s", name.data());
    return name;
  }
  return RWCString();
}

}  // namespace zgt
