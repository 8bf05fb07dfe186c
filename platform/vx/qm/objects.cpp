/*
 * Turns a queue manager's definitions into text stanzas and reads them back, and stores the
 * persistent messages of a queue in a binary file. Queue stanzas are written and parsed through
 * the same two key tables, and text values pass through escape on the way out and unescape on the
 * way in. parseDefinitions lays stanzas over what the caller's maps already hold, so single
 * stanzas from definitionStanza can follow a full text. A queue read from a stanza has no
 * messages, so loadMessages has to run after the definitions are loaded.
 */
#include "vx/qm/objects.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "vx/files.h"
#include "vx/names.h"

namespace vx::qm {
namespace {

// Percent-encodes control characters, bytes from 0x7F up and "%" itself, so a value can never
// break a line: "50%" and a newline become "50%25%0A". Blanks, colons and commas stay as they are.
std::string escape(const std::string& value) {
  std::string out;
  for (unsigned char c : value) {
    if (c < 0x20 || c >= 0x7f || c == '%') {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Undoes escape; false when a "%" lacks two hex digits after it, and out then holds what was
// decoded so far.
bool unescape(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // The digits are tested first because strtol alone would also take a blank or a sign, as in
    // "%+4". A "%4" at the end fails the length test, as i + 2 equals the size.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return false;
    out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
    i += 2;
  }
  return true;
}

bool toLong(const std::string& text, VXLONG& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // Anything left after the digits is refused. A number too long for strtoll comes back as its
  // largest or smallest value, which the range test refuses too. On failure out keeps its old
  // value.
  if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<VXLONG>(v);
  return true;
}

// Ties a stanza key to a member of Queue. queueStanza and parseDefinitions walk the same table, so
// a new integer attribute needs just a row to be both written and read.
struct IntField {
  const char* key;
  VXLONG Queue::*field;
};
// These keys are the words in files already written: with one renamed, parseDefinitions refuses
// those files.
const IntField kQueueInts[] = {
    {"TYPE", &Queue::type},           {"DEFTYPE", &Queue::definitionType},   {"DEFPSIST", &Queue::defPersistence},
    {"DEFPRTY", &Queue::defPriority}, {"GET", &Queue::inhibitGet},           {"PUT", &Queue::inhibitPut},
    {"MAXDEPTH", &Queue::maxDepth},   {"MAXMSGL", &Queue::maxMsgLength},     {"SHARE", &Queue::shareability},
    {"DEFSOPT", &Queue::defInputOpenOption}, {"USAGE", &Queue::usage},       {"MSGDLVSQ", &Queue::msgDeliverySequence},
};
struct TextField {
  const char* key;
  std::string Queue::*field;
};
const TextField kQueueTexts[] = {
    {"DESCR", &Queue::description},   {"TARGQ", &Queue::baseQueue},       {"RNAME", &Queue::remoteQueue},
    {"RQMNAME", &Queue::remoteQMgr},  {"XMITQ", &Queue::xmitQueue},       {"CRDATE", &Queue::creationDate},
    {"CRTIME", &Queue::creationTime},     {"ALTDATE", &Queue::alterationDate}, {"ALTTIME", &Queue::alterationTime},
};

// One administrative attribute as "TYPE:ID:VALUE"; list items are separated by
// commas, which the items themselves carry escaped.
std::string escapeItem(const std::string& value) {
  std::string out;
  // The comma is replaced after escape has run; the other way round its "%" would be escaped again
  // and "a,b" would come back as "a%2Cb".
  for (char c : escape(value)) out += c == ',' ? std::string("%2C") : std::string(1, c);
  return out;
}

std::string attributeLine(const pcf::Parameter& p) {
  std::string out = " A=" + std::to_string(p.type) + ":" + std::to_string(p.id) + ":";
  switch (p.type) {
    case VXCFT_INTEGER: return out + std::to_string(p.value);
    case VXCFT_INTEGER64: return out + std::to_string(p.value64);
    case VXCFT_STRING:
    case VXCFT_BYTE_STRING: return out + escape(p.text);
    case VXCFT_INTEGER_LIST:
      for (size_t i = 0; i < p.values.size(); ++i) out += (i ? "," : "") + std::to_string(p.values[i]);
      return out;
    case VXCFT_STRING_LIST:
      for (size_t i = 0; i < p.texts.size(); ++i) out += (i ? "," : "") + escapeItem(p.texts[i]);
      return out;
    // A type with no text form gives an empty line, which parseDefinitions skips.
    default: return "";
  }
}

// Expects the text still escaped, and a fresh p, since list items are appended to it. The first
// two colons split off type and identifier; further colons belong to the value.
bool parseAttribute(const std::string& text, pcf::Parameter& p) {
  size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
  if (b == std::string::npos || !toLong(text.substr(0, a), p.type) || !toLong(text.substr(a + 1, b - a - 1), p.id))
    return false;
  std::string value = text.substr(b + 1);
  std::vector<std::string> items;
  // Runs up to and including the size so that an empty last item counts: "a,b" gives "a" (at 0)
  // and "b" (at 2) and stops at 4, while "a," gives "a" and "".
  for (size_t at = 0; at <= value.size();) {
    size_t comma = value.find(',', at);
    if (comma == std::string::npos) comma = value.size();
    items.push_back(value.substr(at, comma - at));
    at = comma + 1;
  }
  switch (p.type) {
    case VXCFT_INTEGER: return toLong(value, p.value);
    case VXCFT_INTEGER64: {
      char* end = nullptr;
      p.value64 = std::strtoll(value.c_str(), &end, 10);
      return !value.empty() && *end == '\0';
    }
    case VXCFT_STRING:
    case VXCFT_BYTE_STRING: return unescape(value, p.text);
    case VXCFT_INTEGER_LIST:
      // An empty value still splits into one empty item, which toLong would refuse.
      if (value.empty()) return true;
      for (const std::string& item : items) {
        VXLONG v = 0;
        if (!toLong(item, v)) return false;
        p.values.push_back(v);
      }
      return true;
    case VXCFT_STRING_LIST:
      if (value.empty()) return true;
      for (const std::string& item : items) {
        std::string v;
        if (!unescape(item, v)) return false;
        p.texts.push_back(v);
      }
      return true;
    default: return false;
  }
}

void writeAttributes(std::ostringstream& out, const AttrMap& attributes) {
  for (const auto& [id, p] : attributes) out << attributeLine(p) << "\n";
}

}  // namespace

const char* kindKeyword(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Channel: return "CHANNEL";
    case ObjectKind::Namelist: return "NAMELIST";
    case ObjectKind::Process: return "PROCESS";
    case ObjectKind::Listener: return "LISTENER";
    case ObjectKind::Service: return "SERVICE";
    case ObjectKind::AuthInfo: return "AUTHINFO";
  }
  return "";
}

namespace {


std::string qmgrStanza(const QMgrAttributes& q) {
  std::ostringstream out;
  out << "QMGR\n NAME=" << escape(q.name) << "\n DESCR=" << escape(q.description) << "\n DEADQ="
      << escape(q.deadLetterQueue) << "\n DEFXMITQ=" << escape(q.defaultXmitQueue) << "\n CCSID=" << q.ccsid
      << "\n CMDLEVEL=" << q.commandLevel << "\n PLATFORM=" << q.platform << "\n MAXMSGL=" << q.maxMsgLength << "\n MAXHANDS=" << q.maxHandles
      << "\n MAXUMSGS=" << q.maxUncommitted << "\n CRDATE=" << escape(q.creationDate)
      << "\n CRTIME=" << escape(q.creationTime) << "\n QMID=" << escape(q.identifier) << "\n OWNER=" << escape(q.owner)
      << "\n ALTDATE=" << escape(q.alterationDate) << "\n ALTTIME=" << escape(q.alterationTime) << "\n";
  writeAttributes(out, q.extra);
  for (const auto& [key, value] : q.logSettings) out << " LOG=" << escape(key) << ":" << escape(value) << "\n";
  return out.str();
}

// Temporary dynamic queues end with the queue manager: they are never written.
bool kept(const Queue& queue) { return !(queue.definitionType == VXQDT_TEMPORARY_DYNAMIC && queue.type == VXQT_LOCAL); }

// Takes the name from the caller's map key, not from queue.name. Messages, open counts and
// statistics are left out.
std::string queueStanza(const std::string& name, const Queue& queue) {
  std::ostringstream out;
  out << "QUEUE\n NAME=" << escape(name) << "\n";
  for (const IntField& f : kQueueInts) out << " " << f.key << "=" << queue.*(f.field) << "\n";
  for (const TextField& f : kQueueTexts) out << " " << f.key << "=" << escape(queue.*(f.field)) << "\n";
  writeAttributes(out, queue.extra);
  return out.str();
}

std::string objectStanza(ObjectKind kind, const std::string& name, const AdminObject& o) {
  std::ostringstream out;
  out << "OBJECT\n KIND=" << kindKeyword(kind) << "\n NAME=" << escape(name) << "\n CRDATE=" << escape(o.creationDate)
      << "\n CRTIME=" << escape(o.creationTime) << "\n ALTDATE=" << escape(o.alterationDate)
      << "\n ALTTIME=" << escape(o.alterationTime) << "\n";
  writeAttributes(out, o.attributes);
  return out.str();
}

std::string deletionStanza(const char* kind, const std::string& name) {
  return std::string("DELETED\n KIND=") + kind + "\n NAME=" + escape(name) + "\n";
}

}  // namespace

std::string definitionsText(const QMgrAttributes& q, const std::map<std::string, Queue>& queues,
                            const Definitions& definitions) {
  std::string out = qmgrStanza(q);
  for (const auto& [name, queue] : queues)
    if (kept(queue)) out += queueStanza(name, queue);
  for (const auto& [kind, objects] : definitions.objects)
    for (const auto& [name, o] : objects) out += objectStanza(kind, name, o);
  return out;
}

// Describes the definition as it stands at the call, so the caller changes the maps first and asks
// for the stanza afterwards.
std::string definitionStanza(const DefinitionKey& key, const QMgrAttributes& q, const std::map<std::string, Queue>& queues,
                             const Definitions& definitions) {
  switch (key.type) {
    case DefinitionKey::Type::QMgr: return qmgrStanza(q);
    case DefinitionKey::Type::Queue: {
      auto it = queues.find(key.name);
      // Nothing in the map tells any more whether the queue was a temporary one. For a queue that
      // was never written, the deletion simply erases nothing when it is read.
      if (it == queues.end()) return deletionStanza("QUEUE", key.name);
      return kept(it->second) ? queueStanza(key.name, it->second) : "";
    }
    case DefinitionKey::Type::Object: {
      auto kind = definitions.objects.find(key.kind);
      if (kind == definitions.objects.end() || kind->second.count(key.name) == 0)
        return deletionStanza(kindKeyword(key.kind), key.name);
      return objectStanza(key.kind, key.name, kind->second.at(key.name));
    }
  }
  return "";
}

bool saveDefinitions(const std::string& path, const QMgrAttributes& q, const std::map<std::string, Queue>& queues,
                     const Definitions& definitions) {
  return replaceFile(path, definitionsText(q, queues, definitions), 0600);
}

bool loadDefinitions(const std::string& path, QMgrAttributes& q, std::map<std::string, Queue>& queues,
                     std::string& error, Definitions* definitions) {
  std::string text;
  if (!readRegularFile(path, text)) {
    error = "cannot open " + path;
    return false;
  }
  std::istringstream in(text);
  if (!parseDefinitions(in, path, q, queues, error, definitions)) return false;
  // The comma expression sets the error and yields false. A text that parses but leaves the name
  // empty is a failure here, though not in parseDefinitions, which may be given single stanzas.
  return !q.name.empty() || (error = path + ": no queue-manager stanza", false);
}

// Works line by line: a header line closes the stanza before it and decides where the attribute
// lines after it go. Queue-manager attributes go straight into q, while a queue, an object or a
// deletion is gathered first and applied by flush. On false, whatever was applied before the bad
// line stays, so q and the maps are left part-way.
bool parseDefinitions(std::istream& in, const std::string& path, QMgrAttributes& q, std::map<std::string, Queue>& queues,
                      std::string& error, Definitions* definitions) {
  std::string line;
  Queue* current = nullptr;
  bool inQMgr = false;
  Queue pending;
  bool havePending = false;
  AdminObject object;
  std::optional<ObjectKind> objectKind;
  bool inObject = false;
  // A deletion: KIND is "QUEUE" or an object kind's keyword.
  bool inDeletion = false;
  std::string deletedKind, deletedName;
  // Applies the gathered stanza, if one is open. A queue or object without a NAME, or an object
  // without a KIND, is dropped without an error; objects are also dropped when the caller passed
  // no definitions.
  auto flush = [&]() {
    // Replaces the whole entry, so messages and counters that a queue of this name had in the map
    // are lost.
    if (havePending && !pending.name.empty()) queues[pending.name] = pending;
    if (inObject && objectKind && definitions != nullptr && !object.name.empty())
      definitions->objects[*objectKind][object.name] = object;
    if (inDeletion && deletedKind == "QUEUE") queues.erase(deletedName);
    for (ObjectKind k : kObjectKinds)
      if (inDeletion && definitions != nullptr && deletedKind == kindKeyword(k)) definitions->objects[k].erase(deletedName);
    // Cleared so that a header right after "END" does not apply the same stanza twice.
    havePending = false;
    inObject = false;
    inDeletion = false;
  };
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    if (line == "END") {  // the end of a journal record
      flush();
      inQMgr = false;
      current = nullptr;
      continue;
    }
    if (line == "DELETED") {
      flush();
      inQMgr = false;
      current = nullptr;
      inDeletion = true;
      deletedKind.clear();
      deletedName.clear();
      continue;
    }
    if (line == "QMGR") {
      flush();
      q = QMgrAttributes{};  // a stanza holds every attribute: a later one replaces an earlier one whole
      inQMgr = true;
      current = nullptr;
      continue;
    }
    if (line == "OBJECT") {
      flush();
      inQMgr = false;
      current = nullptr;
      inObject = true;
      object = AdminObject{};
      // Without the reset an object lacking a KIND would be filed under the previous object's
      // kind.
      objectKind.reset();
      continue;
    }
    if (line == "QUEUE") {
      flush();
      inQMgr = false;
      pending = Queue{};
      havePending = true;
      current = &pending;
      continue;
    }
    size_t eq = line.find('=');
    if (line[0] != ' ' || eq == std::string::npos) {
      error = path + ": malformed line " + std::to_string(number);
      return false;
    }
    std::string key = line.substr(1, eq - 1), value;
    // A name with a NUL byte would name another file than its own (a queue's messages).
    if (!unescape(line.substr(eq + 1), value) || (key == "NAME" && value.find('\0') != std::string::npos)) {
      error = path + ": malformed value on line " + std::to_string(number);
      return false;
    }
    bool known = false;
    // The open stanza decides which map takes an "A" line; null in a deletion or outside a stanza.
    AttrMap* extra = inQMgr ? &q.extra : inObject ? &object.attributes : current != nullptr ? &current->extra : nullptr;
    if (inDeletion) {
      known = key == "KIND" || key == "NAME";
      (key == "KIND" ? deletedKind : deletedName) = value;
    } else if (key == "A" && extra != nullptr) {
      pcf::Parameter p;
      // Parses the raw text, not value: with the escapes already undone, a comma inside a list
      // item would look like a separator.
      known = parseAttribute(line.substr(eq + 1), p);
      if (known) (*extra)[p.id] = std::move(p);
    } else if (inObject) {
      known = true;
      if (key == "KIND") {
        objectKind.reset();
        for (ObjectKind k : kObjectKinds)
          if (value == kindKeyword(k)) objectKind = k;
        known = objectKind.has_value();
      } else if (key == "NAME") object.name = value;
      else if (key == "CRDATE") object.creationDate = value;
      else if (key == "CRTIME") object.creationTime = value;
      else if (key == "ALTDATE") object.alterationDate = value;
      else if (key == "ALTTIME") object.alterationTime = value;
      else known = false;
    } else if (inQMgr) {
      known = true;
      // A number that toLong refuses fails its branch, falls through to the last else and ends the
      // load.
      VXLONG n = 0;
      if (key == "NAME") q.name = value;
      else if (key == "DESCR") q.description = value;
      else if (key == "DEADQ") q.deadLetterQueue = value;
      else if (key == "DEFXMITQ") q.defaultXmitQueue = value;
      else if (key == "CRDATE") q.creationDate = value;
      else if (key == "CRTIME") q.creationTime = value;
      else if (key == "QMID") q.identifier = value;
      else if (key == "OWNER") q.owner = value;
      else if (key == "ALTDATE") q.alterationDate = value;
      else if (key == "ALTTIME") q.alterationTime = value;
      else if (key == "CCSID" && toLong(value, n)) q.ccsid = n;
      else if (key == "CMDLEVEL" && toLong(value, n)) q.commandLevel = n;
      else if (key == "PLATFORM" && toLong(value, n)) q.platform = n;
      else if (key == "MAXMSGL" && toLong(value, n)) q.maxMsgLength = n;
      else if (key == "MAXHANDS" && toLong(value, n)) q.maxHandles = n;
      else if (key == "MAXUMSGS" && toLong(value, n)) q.maxUncommitted = n;
      else if (key == "AUTH" || key == "LOG") {
        size_t colon = line.find(':', eq);
        std::string left, right;
        if (colon == std::string::npos || !unescape(line.substr(eq + 1, colon - eq - 1), left) ||
            !unescape(line.substr(colon + 1), right)) {
          known = false;
        } else if (key == "LOG") {
          q.logSettings[left] = right;
        }  // AUTH lines of older files: authorities are kept as records now (vx/authority.h)
      } else known = false;
    } else if (current != nullptr) {
      if (key == "NAME") current->name = value, known = true;
      for (const IntField& f : kQueueInts)
        if (key == f.key) known = toLong(value, current->*(f.field));
      for (const TextField& f : kQueueTexts)
        if (key == f.key) current->*(f.field) = value, known = true;
    }
    // Also reached by an attribute line outside a stanza. An unknown key ends the load, so a
    // retired key needs a branch that still accepts it, as AUTH has.
    if (!known) {
      error = path + ": unknown or invalid attribute on line " + std::to_string(number);
      return false;
    }
  }
  // The last stanza has no header after it to close it, and definitionsText writes no "END".
  flush();
  return true;
}

// After the four-byte mark each message is the raw VXMD, 8 bytes of expiry, 4 bytes of data length
// and then the data, in the machine's own byte order. loadMessages relies on the same layout, so a
// change to VXMD makes existing files unreadable.
bool saveMessages(const std::string& dir, const Queue& queue) {
  std::string out("VXMS", 4);
  for (const Message& m : queue.messages) {
    // gotUnitOf is not tested: a message taken by an uncommitted get is still written, and as the
    // mark itself is not stored, it comes back as an available message.
    if (m.md.Persistence != VXPER_PERSISTENT || m.putUnitOf != 0) continue;
    out.append(reinterpret_cast<const char*>(&m.md), sizeof m.md);
    out.append(reinterpret_cast<const char*>(&m.expiresAtMs), sizeof m.expiresAtMs);
    uint32_t length = static_cast<uint32_t>(m.data.size());
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(reinterpret_cast<const char*>(m.data.data()), m.data.size());
  }
  std::string path = dir + "/" + toDirectoryForm(queue.name);
  // Just the mark means there is no message to keep: the file is removed, and one that is already
  // absent counts as success.
  if (out.size() == 4) return unlink(path.c_str()) == 0 || errno == ENOENT;
  return replaceFile(path, out, 0600);
}

void loadMessages(const std::string& dir, Queue& queue) {
  // Only a regular file is read, without waiting (a folder or a FIFO in its place
  // leaves the queue empty), and a read that fails half way ends the file there.
  std::string text;
  readRegularFile(dir + "/" + toDirectoryForm(queue.name), text);
  if (text.size() < 4 || text.compare(0, 4, "VXMS") != 0) return;
  size_t at = 4;
  uint64_t sequence = 0;
  // at never passes the end, so the subtraction cannot wrap. The 8 and 4 are the expiry and the
  // length; a rest too short for a record's fixed part ends the loop.
  while (text.size() - at >= sizeof(VXMD) + 8 + 4) {
    Message m;
    std::memcpy(&m.md, text.data() + at, sizeof m.md);
    std::memcpy(&m.expiresAtMs, text.data() + at + sizeof m.md, 8);
    uint32_t length;
    std::memcpy(&length, text.data() + at + sizeof m.md + 8, 4);
    at += sizeof m.md + 12;
    if (length > text.size() - at) break;  // a cut-off record ends the file
    m.data.assign(text.begin() + static_cast<ptrdiff_t>(at), text.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
    // The arrival number is not stored: file order stands for it, counted from 1, so the queue is
    // expected to be empty on entry.
    m.sequence = ++sequence;
    queue.messages.push_back(std::move(m));
  }
}

// Copies the queue manager's creation date and time into the queues, so those have to be set
// before the call.
void addDefaultObjects(QMgrAttributes& qmgr, std::map<std::string, Queue>& queues) {
  auto local = [&](const std::string& name, VXLONG usage = VXUS_NORMAL) {
    Queue q;
    q.name = name;
    q.usage = usage;
    q.creationDate = qmgr.creationDate;
    q.creationTime = qmgr.creationTime;
    // emplace leaves a queue of that name untouched when it is already there, so loaded
    // definitions win over these defaults.
    queues.emplace(name, q);
  };
  for (const char* name :
       {"SYSTEM.DEFAULT.LOCAL.QUEUE", "SYSTEM.ADMIN.COMMAND.QUEUE", "SYSTEM.COMMAND.INPUT", "SYSTEM.ADMIN.QMGR.EVENT",
        "SYSTEM.ADMIN.PERFM.EVENT", "SYSTEM.ADMIN.CHANNEL.EVENT", "SYSTEM.ADMIN.LOGGER.EVENT",
        "SYSTEM.ADMIN.CONFIG.EVENT", "SYSTEM.ADMIN.ACCOUNTING.QUEUE", "SYSTEM.ADMIN.STATISTICS.QUEUE",
        "SYSTEM.DEAD.LETTER.QUEUE"})
    local(name);
  local("SYSTEM.CLUSTER.TRANSMIT.QUEUE", VXUS_TRANSMISSION);
  Queue model;
  model.name = "SYSTEM.DEFAULT.MODEL.QUEUE";
  model.type = VXQT_MODEL;
  model.definitionType = VXQDT_TEMPORARY_DYNAMIC;
  model.creationDate = qmgr.creationDate;
  model.creationTime = qmgr.creationTime;
  queues.emplace(model.name, model);
  model.name = "SYSTEM.VXSC.REPLY.QUEUE";  // the replies of configuration tools
  queues.emplace(model.name, model);
  model.name = "SYSTEM.DURABLE.MODEL.QUEUE";
  model.definitionType = VXQDT_PERMANENT_DYNAMIC;
  queues.emplace(model.name, model);
  Queue remote;
  remote.name = "SYSTEM.DEFAULT.REMOTE.QUEUE";
  remote.type = VXQT_REMOTE;
  queues.emplace(remote.name, remote);
  // The default name was created by the list above. Another configured name may still be missing,
  // and the next line makes an ordinary local queue for it.
  if (qmgr.deadLetterQueue.empty()) qmgr.deadLetterQueue = "SYSTEM.DEAD.LETTER.QUEUE";
  if (queues.find(qmgr.deadLetterQueue) == queues.end()) local(qmgr.deadLetterQueue);
  // An empty name means no default transmission queue. A named one that is missing is created with
  // transmission usage, unlike the dead-letter queue.
  if (!qmgr.defaultXmitQueue.empty() && queues.find(qmgr.defaultXmitQueue) == queues.end())
    local(qmgr.defaultXmitQueue, VXUS_TRANSMISSION);
}

}  // namespace vx::qm
