/*
 * Reads and writes the attributes of queues and queue managers by numeric identifier, translating
 * between protocol parameters and the C++ objects. An attribute lives in one of two places: a
 * field of the object, found by the pointer lookups, or the object's extra map, which takes
 * everything else. Reading tries computed and fixed attributes first, then the fields, then the
 * map, and last the catalogue's default. Writing checks type, length and range before it changes
 * anything, so a refused value leaves the object as it was.
 */
#include "vx/qm/object_values.h"

namespace vx::qm {
namespace {

// The middleware's ranges of the integer attributes that have one.
struct Range {
  // Both ends are allowed values.
  VXLONG id, low, high;
};
constexpr VXLONG kLargest = 999999999;
constexpr Range kRanges[] = {
    {4, VXOO_INPUT_SHARED, VXOO_INPUT_EXCLUSIVE},  // DEFSOPT
    {5, 0, 1},                  // DEFPSIST
    {6, 0, 9},                  // DEFPRTY
    {9, 0, 1},                  // GET
    {10, 0, 1},                 // PUT
    {11, 1, kLargest},          // MAXHANDS
    {12, 0, 1},                 // USAGE
    {13, 0, 104857600},         // MAXMSGL
    {15, 0, kLargest},          // MAXDEPTH
    {16, 0, 1},                 // MSGDLVSQ
    {21, 0, kLargest},          // RETINTVL
    {22, 0, kLargest},          // BOTHRESH
    {23, 0, 1},                 // SHARE
    {26, 0, 9},                 // TRIGMPRI
    {29, 1, kLargest},          // TRIGDPTH
    {33, 1, kLargest},          // MAXUMSGS
    {40, 0, 100},               // QDEPTHHI
    {41, 0, 100},               // QDEPTHLO
    {54, 0, kLargest},          // QSVCINT
    {95, 0, 9},                 // CLWLRANK
    {96, 0, 9},                 // CLWLPRTY
};

// An attribute without a range accepts any value. low and high are read only after valueRange has
// returned true, since otherwise they are not set.
bool inRange(VXLONG id, VXLONG value) {
  VXLONG low, high;
  return !valueRange(id, low, high) || (value >= low && value <= high);
}

// The check in front of each write. Ranges apply to single integers and lengths to single strings;
// the items of a list are not measured here. A list attribute also takes one plain value, which
// setStoredValue turns into a list.
bool fits(const AttrSpec& attr, const pcf::Parameter& p) {
  switch (attr.kind) {
    case AttrKind::Int: return p.type == VXCFT_INTEGER && inRange(attr.id, p.value);
    // Measured after trimming, so padding does not count against the length.
    case AttrKind::String: return p.type == VXCFT_STRING && p.trimmed().size() <= attr.length;
    case AttrKind::StringList: return p.type == VXCFT_STRING_LIST || p.type == VXCFT_STRING;
    case AttrKind::IntList: return p.type == VXCFT_INTEGER_LIST || p.type == VXCFT_INTEGER;
  }
  return false;
}

// A list attribute gets a list of one, so that the reply carries the type the catalogue gives it.
pcf::Parameter integer(const AttrSpec& attr, VXLONG v) {
  return attr.kind == AttrKind::IntList ? pcf::Parameter::integerList(attr.id, {v}) : pcf::Parameter::integer(attr.id, v);
}
pcf::Parameter text(const AttrSpec& attr, const std::string& t) {
  return pcf::Parameter::string(attr.id, t.substr(0, attr.length), attr.length);
}

// Pointers to the queue fields that the queue API uses, by identifier.
VXLONG* queueInt(Queue& q, VXLONG id) {
  // Reading and writing share this lookup, so both reach the same field. Null sends the caller on
  // to the text fields and then to extra. An identifier listed here must be a single integer in
  // the catalogue, because setQueueValue copies p.value alone. Once a case is added, a value held
  // in extra under that identifier is no longer read.
  switch (id) {
    case 5: return &q.defPersistence;
    case 6: return &q.defPriority;
    case 7: return &q.definitionType;
    case 9: return &q.inhibitGet;
    case 10: return &q.inhibitPut;
    case 12: return &q.usage;
    case 13: return &q.maxMsgLength;
    case 15: return &q.maxDepth;
    case 4: return &q.defInputOpenOption;
    case 16: return &q.msgDeliverySequence;
    case 23: return &q.shareability;
    default: return nullptr;
  }
}
std::string* queueText(Queue& q, VXLONG id) {
  switch (id) {
    case 2013: return &q.description;
    case 2002: return &q.baseQueue;
    case 2018: return &q.remoteQueue;
    case 2017: return &q.remoteQMgr;
    case 2024: return &q.xmitQueue;
    default: return nullptr;
  }
}

VXLONG* qmgrInt(QMgrAttributes& a, VXLONG id) {
  // Identifiers are looked up per object type: 13 is the message length limit of a queue and of a
  // queue manager, but each has its own field.
  switch (id) {
    case 2: return &a.ccsid;
    case 11: return &a.maxHandles;
    case 13: return &a.maxMsgLength;
    case 31: return &a.commandLevel;
    case 32: return &a.platform;
    case 33: return &a.maxUncommitted;
    default: return nullptr;
  }
}
std::string* qmgrText(QMgrAttributes& a, VXLONG id) {
  switch (id) {
    case 2014: return &a.description;
    case 2006: return &a.deadLetterQueue;
    case 2025: return &a.defaultXmitQueue;
    default: return nullptr;
  }
}

}  // namespace

// Returns false and leaves low and high untouched when the attribute has no range: identifier 6
// gives 0 and 9, identifier 2 gives false.
bool valueRange(VXLONG id, VXLONG& low, VXLONG& high) {
  for (const Range& r : kRanges)
    if (r.id == id) return low = r.low, high = r.high, true;
  return false;
}

Layout queueLayout(VXLONG type) {
  switch (type) {
    case VXQT_MODEL: return Layout::QModel;
    case VXQT_ALIAS: return Layout::QAlias;
    case VXQT_REMOTE: return Layout::QRemote;
    // Any type that is not one of the three above is treated as a local queue.
    default: return Layout::QLocal;
  }
}

pcf::Parameter fromSpec(const AttrSpec& attr, const AttrMap& stored) {
  if (isSecret(attr.id)) return text(attr, "");  // held, never shown
  auto it = stored.find(attr.id);
  if (it != stored.end()) {
    // Works on a copy, so the padding below does not reach the stored value.
    pcf::Parameter p = it->second;
    if (attr.kind == AttrKind::String) return text(attr, p.trimmed());
    if (attr.kind == AttrKind::StringList) {
      for (std::string& s : p.texts) s.resize(attr.length, ' ');
      // An empty list is shown as one blank item.
      if (p.texts.empty()) p.texts.push_back(std::string(attr.length, ' '));
    }
    return p;
  }
  // Nothing is stored, so the catalogue's default stands in for the value.
  switch (attr.kind) {
    case AttrKind::Int:
    case AttrKind::IntList: return integer(attr, attr.defaultValue);
    case AttrKind::String: return text(attr, attr.defaultText);
    case AttrKind::StringList: return pcf::Parameter::stringList(attr.id, {""}, attr.length);
  }
  return {};
}

pcf::Parameter queueValue(const Queue& cq, const AttrSpec& attr) {
  Queue& q = const_cast<Queue&>(cq);  // the field lookups only read here
  // These cases win over the fields and extra, so a value that setQueueValue put into extra under
  // one of these identifiers is not shown.
  switch (attr.id) {
    case 2016: return text(attr, q.name);
    case 20: return integer(attr, q.type);
    // The depth is counted from the messages at the time of the call; it is not a stored number.
    case 3: return integer(attr, static_cast<VXLONG>(q.messages.size()));
    case 17: return integer(attr, q.openInput);
    case 18: return integer(attr, q.openOutput);
    case 2004: return text(attr, q.creationDate);
    case 2005: return text(attr, q.creationTime);
    // A queue that has not been altered shows its creation date, and likewise its creation time
    // below.
    case 2027: return text(attr, q.alterationDate.empty() ? q.creationDate : q.alterationDate);
    case 2028: return text(attr, q.alterationTime.empty() ? q.creationTime : q.alterationTime);
    default: break;
  }
  if (VXLONG* v = queueInt(q, attr.id)) return integer(attr, *v);
  if (std::string* t = queueText(q, attr.id)) return text(attr, *t);
  return fromSpec(attr, q.extra);
}

pcf::Parameter qmgrValue(const QMgrAttributes& ca, const AttrSpec& attr) {
  QMgrAttributes& a = const_cast<QMgrAttributes&>(ca);
  switch (attr.id) {
    case 2015: return text(attr, a.name);
    case 2003: return text(attr, a.commandQueue);
    case 2032: return text(attr, a.identifier);
    case 2004: return text(attr, a.creationDate);
    case 2005: return text(attr, a.creationTime);
    case 2027: return text(attr, a.alterationDate.empty() ? a.creationDate : a.alterationDate);
    case 2028: return text(attr, a.alterationTime.empty() ? a.creationTime : a.alterationTime);
    default: break;
  }
  if (VXLONG* v = qmgrInt(a, attr.id)) return integer(attr, *v);
  if (std::string* t = qmgrText(a, attr.id)) return text(attr, *t);
  return fromSpec(attr, a.extra);
}

bool setStoredValue(AttrMap& stored, const AttrSpec& attr, const pcf::Parameter& p) {
  // Checked again although setQueueValue and setQMgrValue have done so, because this function can
  // also be called directly.
  if (!fits(attr, p)) return false;
  pcf::Parameter v = p;
  if (attr.kind == AttrKind::String) v.text = p.trimmed();
  // One plain value is stored as a list of one, here and for integers below, so that fromSpec
  // finds the list form: 5 becomes a list holding 5.
  if (attr.kind == AttrKind::StringList && p.type == VXCFT_STRING) v = pcf::Parameter::stringList(p.id, {p.trimmed()});
  if (attr.kind == AttrKind::IntList && p.type == VXCFT_INTEGER) v = pcf::Parameter::integerList(p.id, {p.value});
  stored[attr.id] = std::move(v);
  return true;
}

bool setQueueValue(Queue& q, const AttrSpec& attr, const pcf::Parameter& p) {
  // Has to come before the lookups, since they hand out pointers that are written without a
  // further check.
  if (!fits(attr, p)) return false;
  if (VXLONG* v = queueInt(q, attr.id)) return *v = p.value, true;
  if (std::string* t = queueText(q, attr.id)) return *t = p.trimmed(), true;
  return setStoredValue(q.extra, attr, p);
}

bool setQMgrValue(QMgrAttributes& a, const AttrSpec& attr, const pcf::Parameter& p) {
  if (!fits(attr, p)) return false;
  if (VXLONG* v = qmgrInt(a, attr.id)) return *v = p.value, true;
  if (std::string* t = qmgrText(a, attr.id)) return *t = p.trimmed(), true;
  return setStoredValue(a.extra, attr, p);
}

bool nameMatches(const std::string& pattern, const std::string& name) {
  // Only a '*' at the end is a wildcard; elsewhere it is an ordinary character. APP.* compares the
  // first 4 characters, so it matches APP.ONE but not APP, and * alone compares none and matches
  // every name.
  if (!pattern.empty() && pattern.back() == '*') return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == name;
}

}  // namespace vx::qm
