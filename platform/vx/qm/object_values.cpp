#include "vx/qm/object_values.h"

namespace vx::qm {
namespace {

bool fits(const AttrSpec& spec, const pcf::Parameter& p) {
  switch (spec.kind) {
    case AttrKind::Int: return p.type == VXCFT_INTEGER;
    case AttrKind::String: return p.type == VXCFT_STRING && p.trimmed().size() <= spec.length;
    case AttrKind::StringList: return p.type == VXCFT_STRING_LIST || p.type == VXCFT_STRING;
    case AttrKind::IntList: return p.type == VXCFT_INTEGER_LIST || p.type == VXCFT_INTEGER;
  }
  return false;
}

pcf::Parameter integer(const AttrSpec& spec, VXLONG v) {
  return spec.kind == AttrKind::IntList ? pcf::Parameter::integerList(spec.id, {v}) : pcf::Parameter::integer(spec.id, v);
}
pcf::Parameter text(const AttrSpec& spec, const std::string& t) {
  return pcf::Parameter::string(spec.id, t.substr(0, spec.length), spec.length);
}

// Pointers to the queue fields that the queue API uses, by identifier.
VXLONG* queueInt(Queue& q, VXLONG id) {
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
  switch (id) {
    case 2: return &a.ccsid;
    case 11: return &a.maxHandles;
    case 13: return &a.maxMsgLength;
    case 31: return &a.commandLevel;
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

Layout queueLayout(VXLONG type) {
  switch (type) {
    case VXQT_MODEL: return Layout::QModel;
    case VXQT_ALIAS: return Layout::QAlias;
    case VXQT_REMOTE: return Layout::QRemote;
    default: return Layout::QLocal;
  }
}

pcf::Parameter fromSpec(const AttrSpec& spec, const AttrMap& stored) {
  if (isSecret(spec.id)) return text(spec, "");  // held, never shown
  auto it = stored.find(spec.id);
  if (it != stored.end()) {
    pcf::Parameter p = it->second;
    if (spec.kind == AttrKind::String) return text(spec, p.trimmed());
    if (spec.kind == AttrKind::StringList) {
      for (std::string& s : p.texts) s.resize(spec.length, ' ');
      if (p.texts.empty()) p.texts.push_back(std::string(spec.length, ' '));
    }
    return p;
  }
  switch (spec.kind) {
    case AttrKind::Int:
    case AttrKind::IntList: return integer(spec, spec.defaultValue);
    case AttrKind::String: return text(spec, spec.defaultText);
    case AttrKind::StringList: return pcf::Parameter::stringList(spec.id, {""}, spec.length);
  }
  return {};
}

pcf::Parameter queueValue(const Queue& cq, const AttrSpec& spec) {
  Queue& q = const_cast<Queue&>(cq);  // the field lookups only read here
  switch (spec.id) {
    case 2016: return text(spec, q.name);
    case 20: return integer(spec, q.type);
    case 3: return integer(spec, static_cast<VXLONG>(q.messages.size()));
    case 17: return integer(spec, q.openInput);
    case 18: return integer(spec, q.openOutput);
    case 2004: return text(spec, q.creationDate);
    case 2005: return text(spec, q.creationTime);
    case 2027: return text(spec, q.alterationDate.empty() ? q.creationDate : q.alterationDate);
    case 2028: return text(spec, q.alterationTime.empty() ? q.creationTime : q.alterationTime);
    default: break;
  }
  if (VXLONG* v = queueInt(q, spec.id)) return integer(spec, *v);
  if (std::string* t = queueText(q, spec.id)) return text(spec, *t);
  return fromSpec(spec, q.extra);
}

pcf::Parameter qmgrValue(const QMgrAttributes& ca, const AttrSpec& spec) {
  QMgrAttributes& a = const_cast<QMgrAttributes&>(ca);
  switch (spec.id) {
    case 2015: return text(spec, a.name);
    case 2003: return text(spec, a.commandQueue);
    case 2032: return text(spec, a.identifier);
    case 2004: return text(spec, a.creationDate);
    case 2005: return text(spec, a.creationTime);
    case 2027: return text(spec, a.alterationDate.empty() ? a.creationDate : a.alterationDate);
    case 2028: return text(spec, a.alterationTime.empty() ? a.creationTime : a.alterationTime);
    default: break;
  }
  if (VXLONG* v = qmgrInt(a, spec.id)) return integer(spec, *v);
  if (std::string* t = qmgrText(a, spec.id)) return text(spec, *t);
  return fromSpec(spec, a.extra);
}

bool setStoredValue(AttrMap& stored, const AttrSpec& spec, const pcf::Parameter& p) {
  if (!fits(spec, p)) return false;
  pcf::Parameter v = p;
  if (spec.kind == AttrKind::String) v.text = p.trimmed();
  if (spec.kind == AttrKind::StringList && p.type == VXCFT_STRING) v = pcf::Parameter::stringList(p.id, {p.trimmed()});
  if (spec.kind == AttrKind::IntList && p.type == VXCFT_INTEGER) v = pcf::Parameter::integerList(p.id, {p.value});
  stored[spec.id] = std::move(v);
  return true;
}

bool setQueueValue(Queue& q, const AttrSpec& spec, const pcf::Parameter& p) {
  if (!fits(spec, p)) return false;
  if (VXLONG* v = queueInt(q, spec.id)) return *v = p.value, true;
  if (std::string* t = queueText(q, spec.id)) return *t = p.trimmed(), true;
  return setStoredValue(q.extra, spec, p);
}

bool setQMgrValue(QMgrAttributes& a, const AttrSpec& spec, const pcf::Parameter& p) {
  if (!fits(spec, p)) return false;
  if (VXLONG* v = qmgrInt(a, spec.id)) return *v = p.value, true;
  if (std::string* t = qmgrText(a, spec.id)) return *t = p.trimmed(), true;
  return setStoredValue(a.extra, spec, p);
}

bool nameMatches(const std::string& pattern, const std::string& name) {
  if (!pattern.empty() && pattern.back() == '*') return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  return pattern == name;
}

}  // namespace vx::qm
