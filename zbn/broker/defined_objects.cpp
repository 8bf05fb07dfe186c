/*
 * Keeps a tree of broker configuration objects and fills it from XML replies. A table per type
 * pairs XML paths with members; extract() clears and fills those members, and takeOver() then
 * turns the text references into strings the object owns. Objects own their child sets, and a set
 * destroys its members, so deleting one object frees the whole subtree. A refresh marks a set's
 * members as not defined and afterwards removes those still marked; topics are instead emptied
 * first and dropped if nothing was attached again. compareTo() gives each type its order, and
 * dumpObject() walks the tree into the trace.
 */
#include "zbn/broker/defined_objects.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "agf/ras1.h"
#include "rw/factory.h"
#include "zbn/runtime/column_utilities.h"
#include "zbn/runtime/xml_reply.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnadobj", "ZBN_Defined_Object");

RWCollectable* createDefinedObject() { return new ZBN_Defined_Object; }

// Registers the tree's class identity for the life of the program.
struct DefinedObjectRegistration {
  // Ties the class id to a function that makes an empty object, so the factory can create one from
  // the id alone.
  DefinedObjectRegistration() {
    getRWFactory()->addFunction(createDefinedObject, ZBN_Defined_Object::kClassId, "ZBN_Defined_Object");
  }
  ~DefinedObjectRegistration() { getRWFactory()->removeFunction(ZBN_Defined_Object::kClassId); }
};
// The constructor of this namespace-scope object does the registering during static
// initialisation, and its destructor withdraws it at exit. No other code refers to the object by
// name.
DefinedObjectRegistration registration;

// A missing string sorts before a present one; two missing ones are equal.
int compareNullable(const char* a, const char* b) {
  // The comparisons count as 0 or 1: null against "x" gives 0 - 1 = -1, "x" against null gives 1,
  // and two nulls give 0. ZBNstricmp is thus reached with two real strings.
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  return ZBNstricmp(a, b);
}

// The cast is not checked at run time, so callers may pass nothing but objects of this tree.
const ZBN_Defined_Object* asDefined(const RWCollectable* other) { return static_cast<const ZBN_Defined_Object*>(other); }

// One trace line "    name.....value" with the name padded by dots.
void printField(const char* name, const char* value) {
  // Missing and empty values produce no line, so callers can pass members that were not filled
  // without testing them.
  if (value == nullptr || *value == '\0') return;
  std::string padded(name);
  // "version" has 7 characters and gets 12 dots. Longer names such as
  // "StatsArchiveAccountingOrigin" stay as they are, with the value directly behind them.
  if (padded.size() < 19) padded.append(19 - padded.size(), '.');
  RAS1_Printf(&kTrace, __LINE__, "    %s%s\n", padded.c_str(), value);
}

// Zero becomes the text "0", which is not empty, so numbers get a line even when they are 0.
void printField(const char* name, uint32_t value) { printField(name, std::to_string(value).c_str()); }

// One value of a reply and the member of Object it fills. The member's size
// is the length the reply may write.
template <class Object>
struct Extracted {
  const char* path;
  int kind;
  int length;
  // Returns the member's address inside a given object. A plain function pointer is enough, so the
  // tables can be constants shared by all objects of a type.
  void* (*member)(Object&);
};

// The length comes from sizeof on the member, so it follows changes to an array's size. For a text
// pointer it is the size of the pointer and not of the text. The lambda captures nothing, which
// lets it convert to a function pointer.
#define EXTRACT(Object, path, kind, field)                                                      \
  Extracted<Object> {                                                                           \
    path, kind, static_cast<int>(sizeof(Object::field)),                                        \
        [](Object& object) { return static_cast<void*>(&object.field); }                        \
  }

// Fills the members from the element (the document root when null). Each
// member is cleared first, so a reply that cannot be read leaves it empty.
template <class Object, size_t N>
void extract(ZBN_XML_ReplyMessage* reply, CZBXNode* element, const Extracted<Object> (&fields)[N], Object& object) {
  for (const Extracted<Object>& field : fields) {
    // getTableValues() receives the address of this handle. A fresh copy per field means that
    // whatever the call does to it cannot move the starting element of the next field.
    CZBXNode* handle = element;
    void* member = field.member(object);
    // For text pointers the cleared bytes are a null reference. takeOver() reads that as "not in
    // this reply" and keeps the old string, whereas character arrays and numbers fall back to
    // empty and 0.
    std::memset(member, 0, static_cast<size_t>(field.length));
    // A table of one field plus the end marker. The offset is 0 because the member's own address
    // is passed as the target.
    _XML_Table_Type table[] = {{field.path, field.kind, field.length, 0}, {nullptr, XMLFieldEnd, 0, 0}};
    reply->getTableValues(element != nullptr ? &handle : nullptr, table, member);
  }
}

#define BROKER(path, kind, field) EXTRACT(ZBN_Defined_Broker, path, kind, field)
// Uuid and label are read as references into xml members and need takeOver() afterwards; the
// version and trace level are written straight into the object. Paths start at the document root,
// as setXMLData() passes no element.
const Extracted<ZBN_Defined_Broker> Broker_XML_Fields[] = {
    BROKER("@uuid", XMLFieldTextPointer, xmlUuid),
    BROKER("@label", XMLFieldTextPointer, xmlLabel),
    BROKER("@version", XMLFieldULong, version),
    BROKER("ReportResponse.BrokerControl.@traceLevel", XMLFieldChars, traceLevel),
};
#undef BROKER

#define EGROUP(path, kind, field) EXTRACT(ZBN_Defined_Egroup, path, kind, field)
// Attributes of the group's own element. The table below reads from the document root instead, and
// for that reason its paths begin with ExecutionGroup.
const Extracted<ZBN_Defined_Egroup> Egroup_XML_Fields1[] = {
    EGROUP("@label", XMLFieldTextPointer, xmlLabel),
    EGROUP("@traceLevel", XMLFieldChars, traceLevel),
    EGROUP("@userTraceLevel", XMLFieldChars, userTraceLevel),
    EGROUP("@traceFilter", XMLFieldChars, traceFilter),
    EGROUP("@userTraceFilter", XMLFieldChars, userTraceFilter),
};

const Extracted<ZBN_Defined_Egroup> Egroup_XML_Fields2[] = {
    EGROUP("ExecutionGroup.ReportResponse.TraceLog.@fileSize", XMLFieldULong, traceLogFileSize),
    EGROUP("ExecutionGroup.ReportResponse.TraceLog.@fileMode", XMLFieldChars, traceLogFileMode),
    EGROUP("ExecutionGroup.ReportResponse.UserTraceLog.@fileSize", XMLFieldULong, userTraceLogFileSize),
    EGROUP("ExecutionGroup.ReportResponse.UserTraceLog.@fileMode", XMLFieldChars, userTraceLogFileMode),
    EGROUP("ExecutionGroup.ReportResponse.EventTraceLog.@fileSize", XMLFieldULong, eventLogFileSize),
    EGROUP("ExecutionGroup.ReportResponse.EventTraceLog.@fileMode", XMLFieldChars, eventLogFileMode),
};
#undef EGROUP

// The member's name is also the attribute's name: commitCount is read from "@commitCount".
// Renaming such a member, or changing its case, changes the path that is looked up.
#define MFLOW_CHARS(field) EXTRACT(ZBN_Defined_Mflow, "@" #field, XMLFieldChars, field)
#define MFLOW_ULONG(field) EXTRACT(ZBN_Defined_Mflow, "@" #field, XMLFieldULong, field)
const Extracted<ZBN_Defined_Mflow> Mflow_XML_Fields[] = {
    EXTRACT(ZBN_Defined_Mflow, "@label", XMLFieldTextPointer, xmlLabel),
    MFLOW_CHARS(traceLevel),
    MFLOW_CHARS(userTraceLevel),
    MFLOW_CHARS(traceFilter),
    MFLOW_CHARS(userTraceFilter),
    MFLOW_ULONG(additionalInstances),
    MFLOW_ULONG(commitCount),
    MFLOW_ULONG(commitInterval),
    MFLOW_CHARS(coordinatedTransaction),
    MFLOW_CHARS(StatsArchivalOn),
    MFLOW_CHARS(StatsArchiveThreadDataLevel),
    MFLOW_CHARS(StatsArchiveNodeDataLevel),
    MFLOW_CHARS(StatsSnapPublicationOn),
    MFLOW_CHARS(StatsSnapThreadDataLevel),
    MFLOW_CHARS(StatsSnapNodeDataLevel),
    MFLOW_CHARS(StatsArchiveOutputFormat),
    MFLOW_CHARS(StatsSnapOutputFormat),
    MFLOW_CHARS(StatsArchiveReset),
    MFLOW_CHARS(StatsArchiveAccountingOrigin),
    MFLOW_CHARS(StatsSnapAccountingOrigin),
};
#undef MFLOW_CHARS
#undef MFLOW_ULONG

// The collective id is stored as the uuid, so findUUID() on a set of neighbours searches by
// collective id.
const Extracted<ZBN_Defined_Neighbor> Neighbor_XML_Fields[] = {
    EXTRACT(ZBN_Defined_Neighbor, "@name", XMLFieldTextPointer, xmlLabel),
    EXTRACT(ZBN_Defined_Neighbor, "@collectiveId", XMLFieldTextPointer, xmlUuid),
};

const Extracted<ZBN_Defined_BrokerConnection> BrokerConnection_XML_Fields[] = {
    EXTRACT(ZBN_Defined_BrokerConnection, "@queueManagerName", XMLFieldChars, queueManagerName),
    EXTRACT(ZBN_Defined_BrokerConnection, "@queueName", XMLFieldChars, queueName),
};

#define SUBSCRIPTION(path, kind, field) EXTRACT(ZBN_Defined_Subscription, path, kind, field)
// The client id becomes the label and the user becomes the uuid. Label searches therefore go by
// client, and the uuid part of the sort order goes by user.
const Extracted<ZBN_Defined_Subscription> Subscription_XML_Fields[] = {
    SUBSCRIPTION("@clientId", XMLFieldTextPointer, xmlLabel),
    SUBSCRIPTION("@user", XMLFieldTextPointer, xmlUuid),
    SUBSCRIPTION("@subscriptionPoint", XMLFieldTextPointer, xmlSubscriptionPoint),
    SUBSCRIPTION("@filter", XMLFieldTextPointer, xmlFilter),
    SUBSCRIPTION("@persistent", XMLFieldChars, persistent),
    SUBSCRIPTION("@localOnly", XMLFieldChars, localOnly),
    SUBSCRIPTION("@pubOnReqOnly", XMLFieldChars, pubOnReqOnly),
    SUBSCRIPTION("@informIfRet", XMLFieldChars, informIfRet),
    SUBSCRIPTION("@expiryTimeStamp", XMLFieldChars, expiryTimeStamp),
    SUBSCRIPTION("@createTimeStamp", XMLFieldChars, createTimeStamp),
};
#undef SUBSCRIPTION

const Extracted<ZBN_Defined_ACLEntry> ACLEntry_XML_Fields[] = {
    EXTRACT(ZBN_Defined_ACLEntry, "@principal", XMLFieldTextPointer, xmlLabel),
    EXTRACT(ZBN_Defined_ACLEntry, "@publish", XMLFieldChars, publish),
    EXTRACT(ZBN_Defined_ACLEntry, "@subscribe", XMLFieldChars, subscribe),
    EXTRACT(ZBN_Defined_ACLEntry, "@persistent", XMLFieldChars, persistent),
};
#undef EXTRACT

}  // namespace

// ---- ZBN_Defined_Object ----

RWCollectable* ZBN_Defined_Object::newSpecies() const { return new ZBN_Defined_Object; }
// Hands back a new, empty object: label, uuid and children are not carried over, so no two objects
// own the same strings.
RWCollectable* ZBN_Defined_Object::copy() const { return newSpecies(); }

// Deleting the child set destroys its members, and with them their own children, down to the
// leaves. Null members need no test, as delete accepts null.
ZBN_Defined_Object::~ZBN_Defined_Object() {
  delete children;
  delete[] label;
  delete[] uuid;
}

// The base order goes by label alone; types that need uuid or other keys override it.
int ZBN_Defined_Object::compareTo(const RWCollectable* other) const {
  return compareNullable(label, asDefined(other)->label);
}

// Replaces an owned string with a copy of the referenced text. A null reference leaves the owned
// string as it was, so an attribute missing from a later reply does not erase a known label. The
// old string is freed before the copy is made, so the reference must not point into it. Clearing
// the reference at the end keeps it from being used once the reply is gone.
void ZBN_Defined_Object::takeOver(char*& owned, const char*& reference, int maxLength) {
  if (reference == nullptr) return;
  delete[] owned;
  owned = ZBN_ReproField(reference, maxLength);
  reference = nullptr;
}

// Looks at direct children and goes no deeper. A null name and an absent child set both give null.
ZBN_Defined_Object* ZBN_Defined_Object::findChildLabel(const char* name) const {
  return name == nullptr || children == nullptr ? nullptr : children->findLabel(name);
}

ZBN_Defined_Object* ZBN_Defined_Object::findChildUUID(const char* id) const {
  return id == nullptr || children == nullptr ? nullptr : children->findUUID(id);
}

void ZBN_Defined_Object::printBase(const char* heading) {
  RAS1_Printf(&kTrace, __LINE__, "%s\n", heading);
  if (label != nullptr) RAS1_Printf(&kTrace, __LINE__, "Object Label: %s\n", label);
  if (uuid != nullptr) RAS1_Printf(&kTrace, __LINE__, "Object UUID:  %s\n", uuid);
}

void ZBN_Defined_Object::printObject() { printBase("Defined Object"); }

// printObject() is virtual, so the line describes the actual type. dumpSet() calls dumpObject() on
// the members, which prints the tree depth first, parents before children.
void ZBN_Defined_Object::dumpObject() {
  printObject();
  if (children != nullptr) children->dumpSet();
}

// ---- ZBN_Defined_Broker ----

ZBN_Defined_Broker::~ZBN_Defined_Broker() {
  // Neighbours and topics are sets of their own beside children. The base destructor runs
  // afterwards and frees children, label and uuid.
  delete neighbors;
  delete topics;
}

void ZBN_Defined_Broker::setXMLData(ZBN_XML_ReplyMessage* reply) {
  // Must come before the takeOver() calls, which work on the references it fills.
  extract(reply, nullptr, Broker_XML_Fields, *this);
  takeOver(uuid, xmlUuid);
  takeOver(label, xmlLabel);
}

void ZBN_Defined_Broker::printObject() {
  printBase("Defined Broker Object");
  printField("version", version);
  printField("traceLevel", traceLevel);
  // This name is not in the broker's field table, so setXMLData() neither fills nor clears it.
  printField("configMgrQmgrName", configMgrQmgrName);
}

void ZBN_Defined_Broker::dumpObject() {
  // The base version prints the broker and its children; the two extra sets follow because the
  // base does not know them.
  ZBN_Defined_Object::dumpObject();
  if (neighbors != nullptr) neighbors->dumpSet();
  if (topics != nullptr) topics->dumpSet();
}

// ---- ZBN_Defined_Egroup ----

int ZBN_Defined_Egroup::compareTo(const RWCollectable* other) const {
  const ZBN_Defined_Object* that = asDefined(other);
  // The label decides when the uuids are equal or both missing. Groups without a uuid sort before
  // those with one.
  int order = compareNullable(uuid, that->uuid);
  return order != 0 ? order : compareNullable(label, that->label);
}

void ZBN_Defined_Egroup::setXMLData1(ZBN_XML_ReplyMessage* reply, CZBXNode* element, int takeLabel) {
  extract(reply, element, Egroup_XML_Fields1, *this);
  // With takeLabel 0 the trace settings are refreshed while the stored label stays the same, for
  // callers that already have the label they want.
  if (takeLabel != 0) takeOver(label, xmlLabel);
}

void ZBN_Defined_Egroup::setXMLData2(ZBN_XML_ReplyMessage* reply) {
  extract(reply, nullptr, Egroup_XML_Fields2, *this);
}

void ZBN_Defined_Egroup::printObject() {
  printBase("Defined Execution Group Object");
  printField("userTraceLevel", userTraceLevel);
  printField("traceLevel", traceLevel);
  printField("userTraceFilter", userTraceFilter);
  printField("traceFilter", traceFilter);
  printField("traceLogFileSize", traceLogFileSize);
  printField("userTraceLogFileSize", userTraceLogFileSize);
  printField("eventLogFileSize", eventLogFileSize);
  printField("traceLogFileMode", traceLogFileMode);
  printField("userTraceLogFileMode", userTraceLogFileMode);
  printField("eventLogFileMode", eventLogFileMode);
  printField("stoppedOverride", static_cast<uint32_t>(stoppedOverride));
}

// ---- ZBN_Defined_Mflow ----

ZBN_Defined_Mflow::ZBN_Defined_Mflow() {
  // Marks the statistics settings as unavailable until a reply is read. extract() clears these
  // same members, so after setXMLData() an attribute missing from the reply shows as empty and not
  // as "n/a". The 4 bytes include the terminating zero.
  for (char* setting : {StatsArchivalOn, StatsArchiveThreadDataLevel, StatsArchiveNodeDataLevel, StatsSnapPublicationOn,
                        StatsSnapThreadDataLevel, StatsSnapNodeDataLevel, StatsArchiveOutputFormat,
                        StatsSnapOutputFormat, StatsArchiveReset, StatsArchiveAccountingOrigin,
                        StatsSnapAccountingOrigin})
    std::memcpy(setting, "n/a", 4);
}

int ZBN_Defined_Mflow::compareTo(const RWCollectable* other) const {
  const auto* that = static_cast<const ZBN_Defined_Mflow*>(other);
  // Higher types come first: type 2 against type 1 gives -1. Within one type the uuid decides,
  // then the label.
  if (msgFlowType != that->msgFlowType) return msgFlowType > that->msgFlowType ? -1 : 1;
  int order = compareNullable(uuid, that->uuid);
  return order != 0 ? order : compareNullable(label, that->label);
}

void ZBN_Defined_Mflow::setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element, int takeLabel) {
  extract(reply, element, Mflow_XML_Fields, *this);
  if (takeLabel != 0) takeOver(label, xmlLabel);
}

void ZBN_Defined_Mflow::printObject() {
  printBase("Defined Message Flow Object");
  printField("userTraceLevel", userTraceLevel);
  printField("traceLevel", traceLevel);
  printField("userTraceFilter", userTraceFilter);
  printField("traceFilter", traceFilter);
  printField("additionalInstances", additionalInstances);
  printField("commitCount", commitCount);
  printField("commitInterval", commitInterval);
  printField("coordinatedTransaction", coordinatedTransaction);
  // Status and msgFlowType are not among the XML fields, so a new reply leaves both unchanged.
  printField("status", status);
  printField("msgFlowType", static_cast<uint32_t>(msgFlowType));
  printField("StatsArchivalOn", StatsArchivalOn);
  printField("StatsArchiveThreadDataLevel", StatsArchiveThreadDataLevel);
  printField("StatsArchiveNodeDataLevel", StatsArchiveNodeDataLevel);
  printField("StatsSnapPublicationOn", StatsSnapPublicationOn);
  printField("StatsSnapThreadDataLevel", StatsSnapThreadDataLevel);
  printField("StatsSnapNodeDataLevel", StatsSnapNodeDataLevel);
  printField("StatsArchiveOutputFormat", StatsArchiveOutputFormat);
  printField("StatsSnapOutputFormat", StatsSnapOutputFormat);
  printField("StatsArchiveReset", StatsArchiveReset);
  printField("StatsArchiveAccountingOrigin", StatsArchiveAccountingOrigin);
  printField("StatsSnapAccountingOrigin", StatsSnapAccountingOrigin);
}

// ---- ZBN_Defined_Node, ZBN_Defined_Attribute ----

ZBN_Defined_Node::~ZBN_Defined_Node() { delete[] nodeName; }

void ZBN_Defined_Node::printObject() {
  printBase("Defined Node Object");
  printField("nodeName", nodeName);
}

void ZBN_Defined_Attribute::printObject() { printBase("Defined Attribute Object"); }

// ---- ZBN_Defined_Neighbor, ZBN_Defined_BrokerConnection ----

void ZBN_Defined_Neighbor::setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element) {
  extract(reply, element, Neighbor_XML_Fields, *this);
  takeOver(uuid, xmlUuid);
  takeOver(label, xmlLabel);
}

void ZBN_Defined_Neighbor::printObject() { printBase("Defined Neighbor Object"); }

// The queue name plays no part, so two connections to one queue manager compare as equal even if
// their queues differ.
int ZBN_Defined_BrokerConnection::compareTo(const RWCollectable* other) const {
  return ZBNstricmp(queueManagerName, static_cast<const ZBN_Defined_BrokerConnection*>(other)->queueManagerName);
}

void ZBN_Defined_BrokerConnection::setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element) {
  extract(reply, element, BrokerConnection_XML_Fields, *this);
  // Has to follow extract(), since it splits the queue manager name just read. extract() also
  // empties the queue name, so the default is decided afresh for each reply.
  resolveNames();
}

// Splits a queue manager attribute that holds several names joined by colons. "A:QM1:Q1" gives the
// queue manager QM1 and, if no queue name was read, the queue Q1. "A:QM1" gives QM1 and the
// default queue. A name without a colon is left alone.
void ZBN_Defined_BrokerConnection::resolveNames() {
  if (queueManagerName[0] != '\0' && std::strchr(queueManagerName, ':') != nullptr) {
    // Consecutive colons count as one separator; leading colons are skipped.
    std::string tokens[3];
    int count = 0;
    // Three tokens are stored. A fourth is counted but dropped, and then the loop ends, so a
    // longer list is not walked to its end.
    for (const char* p = queueManagerName; *p != '\0' && count <= 3;) {
      while (*p == ':') ++p;
      // Reached when the text ends in colons: "A:QM1:" yields two tokens and no empty third one.
      if (*p == '\0') break;
      const char* end = std::strchr(p, ':');
      if (end == nullptr) end = p + std::strlen(p);
      if (count < 3) tokens[count] = std::string(p, end);
      ++count;
      p = end;
    }
    // One token, as in ":QM1", is not enough to tell the parts, so the name then stays as it was
    // read, colon included.
    if (count >= 2 && !tokens[0].empty() && !tokens[1].empty()) {
      // The tokens are copies, so overwriting the buffer they were cut from does not change them.
      ZBN_CopyField(queueManagerName, tokens[1].c_str(), 49);
      // A queue name given by its own attribute wins over the one inside the joined text.
      if (queueName[0] == '\0' && count >= 3 && !tokens[2].empty()) ZBN_CopyField(queueName, tokens[2].c_str(), 49);
    }
  }
  if (queueName[0] == '\0') ZBN_CopyField(queueName, kDefaultQueue, 49);
}

void ZBN_Defined_BrokerConnection::printObject() {
  printBase("Defined BrokerConnection Object");
  printField("queueManagerName", queueManagerName);
  printField("queueName", queueName);
}

// ---- ZBN_Defined_Topic and its members ----

ZBN_Defined_Topic::~ZBN_Defined_Topic() {
  // Retained publications and access entries are held apart from children, which lets the topic
  // set drop and reload them separately.
  delete retainedPubs;
  delete aclEntries;
}

void ZBN_Defined_Topic::printObject() { printBase("Defined Topic Object"); }

void ZBN_Defined_Topic::dumpObject() {
  ZBN_Defined_Object::dumpObject();
  if (retainedPubs != nullptr) retainedPubs->dumpSet();
  if (aclEntries != nullptr) aclEntries->dumpSet();
}

ZBN_Defined_Subscription::~ZBN_Defined_Subscription() {
  delete[] subscriptionPoint;
  delete[] filter;
}

int ZBN_Defined_Subscription::compareTo(const RWCollectable* other) const {
  const auto* that = static_cast<const ZBN_Defined_Subscription*>(other);
  // Subscriptions are grouped by subscription point, with those lacking one first, and sorted by
  // uuid within it, which here holds the user.
  int order = compareNullable(subscriptionPoint, that->subscriptionPoint);
  return order != 0 ? order : compareNullable(uuid, that->uuid);
}

void ZBN_Defined_Subscription::setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element) {
  extract(reply, element, Subscription_XML_Fields, *this);
  takeOver(uuid, xmlUuid);
  takeOver(label, xmlLabel);
  takeOver(subscriptionPoint, xmlSubscriptionPoint);
  // The filter is copied under its own limit, kFilterLength, while the other three strings use the
  // default of takeOver().
  takeOver(filter, xmlFilter, kFilterLength);
}

void ZBN_Defined_Subscription::printObject() {
  printBase("Defined Subscription Object");
  printField("subscriptionPoint", subscriptionPoint);
  printField("filter", filter);
  printField("persistent", persistent);
  printField("localOnly", localOnly);
  printField("pubOnReqOnly", pubOnReqOnly);
  printField("informIfRet", informIfRet);
  printField("createTimeStamp", createTimeStamp);
  printField("expiryTimeStamp", expiryTimeStamp);
}

void ZBN_Defined_RetainedPub::printObject() { printBase("Defined Retained Publication Object"); }

void ZBN_Defined_ACLEntry::setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element) {
  extract(reply, element, ACLEntry_XML_Fields, *this);
  // The principal is the only text kept by reference; the three permissions are arrays that
  // extract() has already written.
  takeOver(label, xmlLabel);
}

void ZBN_Defined_ACLEntry::printObject() {
  printBase("Defined ACL Entry Object");
  printField("publish", publish);
  printField("subscribe", subscribe);
  printField("persistent", persistent);
}

// ---- ZBN_Defined_Object_Set ----

ZBN_Defined_Object_Set::~ZBN_Defined_Object_Set() { clearAndDestroy(); }

// Taking members from the end avoids shifting the rest. removeLast() runs before the delete, so
// the set does not hold a pointer to an object being destroyed.
void ZBN_Defined_Object_Set::clearAndDestroy() {
  while (entries() > 0) delete static_cast<ZBN_Defined_Object*>(removeLast());
}

// An exact match wins at once. A label that matches after trimming is kept as a candidate while
// the search goes on, so "F1" is preferred to " F1" when searching for "F1", wherever they stand.
// With several trimmed matches the last one is returned.
ZBN_Defined_Object* ZBN_Defined_Object_Set::findLabel(const char* name) const {
  if (name == nullptr) return nullptr;
  auto trimmed = [](const char* s, int* length) {
    while (*s == ' ') ++s;
    *length = ZBN_UTF8TrimLen(s);
    return s;
  };
  int nameLength = 0;
  const char* nameStart = trimmed(name, &nameLength);
  ZBN_Defined_Object* candidate = nullptr;
  for (size_t i = 0; i < entries(); ++i) {
    ZBN_Defined_Object* object = member(i);
    if (object->label == nullptr) continue;
    if (std::strcmp(object->label, name) == 0) return object;
    int length = 0;
    const char* start = trimmed(object->label, &length);
    // Comparing the lengths first keeps memcmp inside both strings and stops "F1" from matching
    // "F10".
    if (length == nameLength && std::memcmp(start, nameStart, static_cast<size_t>(length)) == 0) candidate = object;
  }
  return candidate;
}

// Compares exactly, case included, and returns the first match; objects without a uuid are passed
// over.
ZBN_Defined_Object* ZBN_Defined_Object_Set::findUUID(const char* id) const {
  if (id == nullptr) return nullptr;
  for (size_t i = 0; i < entries(); ++i) {
    ZBN_Defined_Object* object = member(i);
    if (object->uuid != nullptr && std::strcmp(object->uuid, id) == 0) return object;
  }
  return nullptr;
}

// First half of a refresh. Only the direct members are marked, not their children. An object that
// should survive cleanNotDefined() must have its flag set again in between.
void ZBN_Defined_Object_Set::markNotDefined() {
  for (size_t i = 0; i < entries(); ++i) member(i)->defined = 0;
}

template <class Test>
void ZBN_Defined_Object_Set::removeWhile(Test test) {
  ZBN_Defined_Object_Set_Iterator walk(*this);
  while (ZBN_Defined_Object* object = walk.getNext()) {
    if (!test(object)) continue;
    removeAndDestroyMember(object);
    // A removal shifts the members behind it, so the iterator's position no longer fits and the
    // walk starts again from the beginning. The destroyed object is not touched after this point.
    walk.reset();
  }
}

void ZBN_Defined_Object_Set::cleanNotDefined() {
  removeWhile([](ZBN_Defined_Object* object) { return object->defined == 0; });
}

void ZBN_Defined_Object_Set::dumpSet() {
  for (size_t i = 0; i < entries(); ++i) member(i)->dumpObject();
}

// Searches by address and not by compareTo(), so an equal but different object is left in place.
// The caller owns what is returned; null means the object was not in the set.
ZBN_Defined_Object* ZBN_Defined_Object_Set::removeMember(ZBN_Defined_Object* object) {
  for (size_t i = 0; i < entries(); ++i)
    if (member(i) == object) return static_cast<ZBN_Defined_Object*>(removeAt(i));
  return nullptr;
}

// An object that is not in this set is not destroyed, because removeMember() then returns null and
// deleting null does nothing.
void ZBN_Defined_Object_Set::removeAndDestroyMember(ZBN_Defined_Object* object) { delete removeMember(object); }

// Empties the topics before their children and access entries are loaded again. The topics and
// their retained publications stay, as those are cleared by a separate step.
void ZBN_Defined_Topic_Set::preCleanTopicData() {
  for (size_t i = 0; i < entries(); ++i) {
    auto* topic = static_cast<ZBN_Defined_Topic*>(member(i));
    delete topic->children;
    // The pointer has to be cleared as well: cleanUnusedTopics() tests it, and the topic's
    // destructor would otherwise delete the same set twice.
    topic->children = nullptr;
    delete topic->aclEntries;
    topic->aclEntries = nullptr;
  }
}

void ZBN_Defined_Topic_Set::preCleanRetainedPubData() {
  for (size_t i = 0; i < entries(); ++i) {
    auto* topic = static_cast<ZBN_Defined_Topic*>(member(i));
    delete topic->retainedPubs;
    topic->retainedPubs = nullptr;
  }
}

// Run this after the reload, since just after both pre-clean steps every topic would count as
// unused. The test looks at the pointers, so a set that exists but is empty still keeps its topic.
void ZBN_Defined_Topic_Set::cleanUnusedTopics() {
  removeWhile([](ZBN_Defined_Object* object) {
    auto* topic = static_cast<ZBN_Defined_Topic*>(object);
    return topic->children == nullptr && topic->retainedPubs == nullptr && topic->aclEntries == nullptr;
  });
}

}  // namespace zbn
