/*
 * Holds the tree of objects that a broker's XML replies define. Attributes are read through a
 * field table into a plain record; setXMLData then copies the fixed-width values and lets takeOver
 * replace the object's own strings. Objects own their strings and sets, and sets own their
 * members, so deleting an object releases the whole subtree. For a refresh, markNotDefined comes
 * first, then the caller flags what it still finds, and cleanNotDefined deletes the rest. The
 * print and dump functions write the tree to the trace.
 */
#include "zbn/agent/zbnadobj.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "agf/ras1.h"
#include "rw/factory.h"
#include "zbn/agent/zbnautil.h"
#include "zbn/agent/zbnaxmlr.h"

namespace zbn {
namespace {

RAS1_EPB kTrace = RAS1_POINT("zbnadobj", "ZBN_Defined_Object");

RWCollectable* createDefinedObject() { return new ZBN_Defined_Object; }

// Registers the tree's class identity for the life of the program.
struct DefinedObjectRegistration {
  DefinedObjectRegistration() {
    getRWFactory()->addFunction(createDefinedObject, ZBN_Defined_Object::kClassId, "ZBN_Defined_Object");
  }
  ~DefinedObjectRegistration() { getRWFactory()->removeFunction(ZBN_Defined_Object::kClassId); }
};
// Nothing refers to this object by name: its constructor and destructor do all the work, so it has
// to stay.
DefinedObjectRegistration registration;

// A missing string sorts before a present one; two missing ones are equal.
int compareNullable(const char* a, const char* b) {
  // With a missing and b present this is 0 - 1 = -1, the other way round 1, and 0 when both are
  // missing.
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  return ZBNstricmp(a, b);
}

// The cast is unchecked, so a set that is ordered by compareTo may hold only objects of this class
// family.
const ZBN_Defined_Object* asDefined(const RWCollectable* other) { return static_cast<const ZBN_Defined_Object*>(other); }

// One trace line "    name.....value" with the name padded by dots.
void printField(const char* name, const char* value) {
  // Fields without a value get no line, so the trace lists only what was filled in.
  if (value == nullptr || *value == '\0') return;
  std::string padded(name);
  // "version" has 7 characters and gets 12 dots. A name of 19 or more, such as
  // "StatsArchiveThreadDataLevel" with 27, gets none and the value follows it directly.
  if (padded.size() < 19) padded.append(19 - padded.size(), '.');
  RAS1_Printf(&kTrace, __LINE__, "    %s%s\n", padded.c_str(), value);
}

// A zero is still printed, because its text "0" is not empty.
void printField(const char* name, uint32_t value) { printField(name, std::to_string(value).c_str()); }

// The length of a reference entry is that of a text pointer.
constexpr int kReference = static_cast<int>(sizeof(const char*));

// The extraction tables read into these plain records, whose layout the
// tables' offsets describe; the objects take the values over afterwards.
struct BrokerRecord {
  const char* xmlUuid;
  const char* xmlLabel;
  uint32_t version;
  char traceLevel[12];
};

// Each entry gives the path of an attribute, its kind, its length and its place in the record. No
// count is passed along with a table, so the XMLFieldEnd entry must stay last. The length of a
// character field must be the size of its array in the record, here 12 for traceLevel; the
// compiler does not compare the two.
_XML_Table_Type Broker_XML_Table[] = {
    {"@uuid", XMLFieldTextPointer, kReference, offsetof(BrokerRecord, xmlUuid)},
    {"@label", XMLFieldTextPointer, kReference, offsetof(BrokerRecord, xmlLabel)},
    {"@version", XMLFieldULong, 4, offsetof(BrokerRecord, version)},
    {"ReportResponse.BrokerControl.@traceLevel", XMLFieldChars, 12, offsetof(BrokerRecord, traceLevel)},
    {nullptr, XMLFieldEnd, 0, 0},
};

// These are attributes of the execution group element itself, so the table works for any such
// element. The log file settings sit in nested elements and have a record of their own.
struct EgroupRecord1 {
  const char* xmlLabel;
  char traceLevel[12];
  char userTraceLevel[12];
  char traceFilter[12];
  char userTraceFilter[12];
};

_XML_Table_Type Egroup_XML_Table1[] = {
    {"@label", XMLFieldTextPointer, kReference, offsetof(EgroupRecord1, xmlLabel)},
    {"@traceLevel", XMLFieldChars, 12, offsetof(EgroupRecord1, traceLevel)},
    {"@userTraceLevel", XMLFieldChars, 12, offsetof(EgroupRecord1, userTraceLevel)},
    {"@traceFilter", XMLFieldChars, 12, offsetof(EgroupRecord1, traceFilter)},
    {"@userTraceFilter", XMLFieldChars, 12, offsetof(EgroupRecord1, userTraceFilter)},
    {nullptr, XMLFieldEnd, 0, 0},
};

struct EgroupRecord2 {
  uint32_t traceLogFileSize;
  char traceLogFileMode[5];
  uint32_t userTraceLogFileSize;
  char userTraceLogFileMode[5];
  uint32_t eventLogFileSize;
  char eventLogFileMode[5];
};

// The paths start at "ExecutionGroup" because setXMLData2 reads from the document root, not from a
// given element.
_XML_Table_Type Egroup_XML_Table2[] = {
    {"ExecutionGroup.ReportResponse.TraceLog.@fileSize", XMLFieldULong, 4, offsetof(EgroupRecord2, traceLogFileSize)},
    {"ExecutionGroup.ReportResponse.TraceLog.@fileMode", XMLFieldChars, 5, offsetof(EgroupRecord2, traceLogFileMode)},
    {"ExecutionGroup.ReportResponse.UserTraceLog.@fileSize", XMLFieldULong, 4,
     offsetof(EgroupRecord2, userTraceLogFileSize)},
    {"ExecutionGroup.ReportResponse.UserTraceLog.@fileMode", XMLFieldChars, 5,
     offsetof(EgroupRecord2, userTraceLogFileMode)},
    {"ExecutionGroup.ReportResponse.EventTraceLog.@fileSize", XMLFieldULong, 4,
     offsetof(EgroupRecord2, eventLogFileSize)},
    {"ExecutionGroup.ReportResponse.EventTraceLog.@fileMode", XMLFieldChars, 5,
     offsetof(EgroupRecord2, eventLogFileMode)},
    {nullptr, XMLFieldEnd, 0, 0},
};

// The capital letters of the Stats members are deliberate: the table below derives the XML
// attribute names from the member names.
struct MflowRecord {
  const char* xmlLabel;
  char traceLevel[12];
  char userTraceLevel[12];
  char traceFilter[12];
  char userTraceFilter[12];
  uint32_t additionalInstances;
  uint32_t commitCount;
  uint32_t commitInterval;
  char coordinatedTransaction[4];
  char StatsArchivalOn[12];
  char StatsArchiveThreadDataLevel[12];
  char StatsArchiveNodeDataLevel[12];
  char StatsSnapPublicationOn[12];
  char StatsSnapThreadDataLevel[12];
  char StatsSnapNodeDataLevel[12];
  char StatsArchiveOutputFormat[12];
  char StatsSnapOutputFormat[12];
  char StatsArchiveReset[4];
  char StatsArchiveAccountingOrigin[32];
  char StatsSnapAccountingOrigin[32];
};

// One token supplies both the attribute name and the record member: MFLOW_CHARS(traceLevel, 12)
// becomes {"@traceLevel", XMLFieldChars, 12, offsetof(MflowRecord, traceLevel)}. Renaming a member
// therefore changes which attribute is read. The width is repeated by hand and must follow the
// array size.
#define MFLOW_CHARS(field, width) {"@" #field, XMLFieldChars, width, offsetof(MflowRecord, field)}
#define MFLOW_ULONG(field) {"@" #field, XMLFieldULong, 4, offsetof(MflowRecord, field)}
_XML_Table_Type Mflow_XML_Table[] = {
    {"@label", XMLFieldTextPointer, kReference, offsetof(MflowRecord, xmlLabel)},
    MFLOW_CHARS(traceLevel, 12),
    MFLOW_CHARS(userTraceLevel, 12),
    MFLOW_CHARS(traceFilter, 12),
    MFLOW_CHARS(userTraceFilter, 12),
    MFLOW_ULONG(additionalInstances),
    MFLOW_ULONG(commitCount),
    MFLOW_ULONG(commitInterval),
    MFLOW_CHARS(coordinatedTransaction, 4),
    MFLOW_CHARS(StatsArchivalOn, 12),
    MFLOW_CHARS(StatsArchiveThreadDataLevel, 12),
    MFLOW_CHARS(StatsArchiveNodeDataLevel, 12),
    MFLOW_CHARS(StatsSnapPublicationOn, 12),
    MFLOW_CHARS(StatsSnapThreadDataLevel, 12),
    MFLOW_CHARS(StatsSnapNodeDataLevel, 12),
    MFLOW_CHARS(StatsArchiveOutputFormat, 12),
    MFLOW_CHARS(StatsSnapOutputFormat, 12),
    MFLOW_CHARS(StatsArchiveReset, 4),
    MFLOW_CHARS(StatsArchiveAccountingOrigin, 32),
    MFLOW_CHARS(StatsSnapAccountingOrigin, 32),
    {nullptr, XMLFieldEnd, 0, 0},
};
#undef MFLOW_CHARS
#undef MFLOW_ULONG

struct NeighborRecord {
  const char* xmlLabel;
  const char* xmlUuid;
};

// The name goes to the label and the collective id to the UUID, so findLabel and findUUID work for
// neighbors as for other objects.
_XML_Table_Type Neighbor_XML_Table[] = {
    {"@name", XMLFieldTextPointer, kReference, offsetof(NeighborRecord, xmlLabel)},
    {"@collectiveId", XMLFieldTextPointer, kReference, offsetof(NeighborRecord, xmlUuid)},
    {nullptr, XMLFieldEnd, 0, 0},
};

struct BrokerConnectionRecord {
  char queueManagerName[49];
  char queueName[49];
};

// 49 is the size of both arrays and also the length resolveNames passes when it rewrites them; the
// three places have to change together.
_XML_Table_Type BrokerConnection_XML_Table[] = {
    {"@queueManagerName", XMLFieldChars, 49, offsetof(BrokerConnectionRecord, queueManagerName)},
    {"@queueName", XMLFieldChars, 49, offsetof(BrokerConnectionRecord, queueName)},
    {nullptr, XMLFieldEnd, 0, 0},
};

struct SubscriptionRecord {
  const char* xmlLabel;
  const char* xmlUuid;
  const char* xmlSubscriptionPoint;
  const char* xmlFilter;
  char persistent[10];
  char localOnly[6];
  char pubOnReqOnly[6];
  char informIfRet[6];
  char expiryTimeStamp[20];
  char createTimeStamp[20];
};

// A subscription has no label or UUID of its own here: the client id is stored as the label and
// the user as the UUID. Searching a set of subscriptions with findUUID thus looks for a user.
_XML_Table_Type Subscription_XML_Table[] = {
    {"@clientId", XMLFieldTextPointer, kReference, offsetof(SubscriptionRecord, xmlLabel)},
    {"@user", XMLFieldTextPointer, kReference, offsetof(SubscriptionRecord, xmlUuid)},
    {"@subscriptionPoint", XMLFieldTextPointer, kReference, offsetof(SubscriptionRecord, xmlSubscriptionPoint)},
    {"@filter", XMLFieldTextPointer, kReference, offsetof(SubscriptionRecord, xmlFilter)},
    {"@persistent", XMLFieldChars, 10, offsetof(SubscriptionRecord, persistent)},
    {"@localOnly", XMLFieldChars, 6, offsetof(SubscriptionRecord, localOnly)},
    {"@pubOnReqOnly", XMLFieldChars, 6, offsetof(SubscriptionRecord, pubOnReqOnly)},
    {"@informIfRet", XMLFieldChars, 6, offsetof(SubscriptionRecord, informIfRet)},
    {"@expiryTimeStamp", XMLFieldChars, 20, offsetof(SubscriptionRecord, expiryTimeStamp)},
    {"@createTimeStamp", XMLFieldChars, 20, offsetof(SubscriptionRecord, createTimeStamp)},
    {nullptr, XMLFieldEnd, 0, 0},
};

struct ACLEntryRecord {
  const char* xmlLabel;
  char publish[8];
  char subscribe[8];
  char persistent[8];
};

// The principal becomes the label, so findLabel finds an entry by principal. The three permissions
// stay text as they came.
_XML_Table_Type ACLEntry_XML_Table[] = {
    {"@principal", XMLFieldTextPointer, kReference, offsetof(ACLEntryRecord, xmlLabel)},
    {"@publish", XMLFieldChars, 8, offsetof(ACLEntryRecord, publish)},
    {"@subscribe", XMLFieldChars, 8, offsetof(ACLEntryRecord, subscribe)},
    {"@persistent", XMLFieldChars, 8, offsetof(ACLEntryRecord, persistent)},
    {nullptr, XMLFieldEnd, 0, 0},
};

// Fills a record from the element (the document root when null).
template <class Record>
void applyTable(ZBN_XML_ReplyMessage* reply, CZBXNode* element, _XML_Table_Type* table, Record& record) {
  // offsetof, on which the tables rest, is guaranteed only for standard-layout types. A record
  // that gains a virtual function or a std::string member with another layout would stop here at
  // compile time.
  static_assert(std::is_standard_layout_v<Record>);
  // The callers pass an uninitialized record. Clearing it means that a field the extraction does
  // not fill is null, 0 or an empty string; takeOver relies on this to recognize a missing string.
  record = Record{};
  CZBXNode* handle = element;
  // The extraction gets the address of a local copy of the element pointer, or null to read from
  // the document root.
  reply->getTableValues(element != nullptr ? &handle : nullptr, table, &record);
}

// Both arrays share one N, so a record field whose width differs from the object's field does not
// compile. All N bytes are copied, whatever the length of the text.
template <size_t N>
void copyFixed(char (&to)[N], const char (&from)[N]) {
  std::memcpy(to, from, N);
}

}  // namespace

// ---- ZBN_Defined_Object ----

RWCollectable* ZBN_Defined_Object::newSpecies() const { return new ZBN_Defined_Object; }
RWCollectable* ZBN_Defined_Object::copy() const { return newSpecies(); }

ZBN_Defined_Object::~ZBN_Defined_Object() {
  // Deleting the set deletes its members, whose destructors come back here for their own children.
  // Sets that derived classes add are deleted by those classes.
  delete children;
  delete[] label;
  delete[] uuid;
}

int ZBN_Defined_Object::compareTo(const RWCollectable* other) const {
  return compareNullable(label, asDefined(other)->label);
}

// Replaces an owned string with a copy of the referenced one. A null reference leaves the old
// value in place, so a reply without the attribute does not erase a known label or UUID. The
// reference is cleared afterwards, so a second call with it does nothing. The copy is released
// with delete[], here or in a destructor.
void ZBN_Defined_Object::takeOver(char*& owned, const char*& reference, int maxLength) {
  if (reference == nullptr) return;
  delete[] owned;
  owned = ZBN_ReproField(reference, maxLength);
  reference = nullptr;
}

// Searches the direct children only, not the levels below them.
ZBN_Defined_Object* ZBN_Defined_Object::findChildLabel(const char* name) const {
  return name == nullptr || children == nullptr ? nullptr : children->findLabel(name);
}

ZBN_Defined_Object* ZBN_Defined_Object::findChildUUID(const char* id) const {
  return id == nullptr || children == nullptr ? nullptr : children->findUUID(id);
}

void ZBN_Defined_Object::printBase(const char* heading) {
  RAS1_Printf(&kTrace, __LINE__, "%s\n", heading);
  // A present but empty label still gets its line, unlike the fields that go through printField.
  if (label != nullptr) RAS1_Printf(&kTrace, __LINE__, "Object Label: %s\n", label);
  if (uuid != nullptr) RAS1_Printf(&kTrace, __LINE__, "Object UUID:  %s\n", uuid);
}

void ZBN_Defined_Object::printObject() { printBase("Defined Object"); }

// Parent first, then each member with its own subtree, as dumpSet calls dumpObject again.
void ZBN_Defined_Object::dumpObject() {
  printObject();
  if (children != nullptr) children->dumpSet();
}

// ---- ZBN_Defined_Broker ----

ZBN_Defined_Broker::~ZBN_Defined_Broker() {
  // The children are left to the base destructor, which runs after this one.
  delete neighbors;
  delete topics;
}

// Reads from the document root. The version and the trace level are replaced at every call, even
// by 0 or an empty string, while the UUID and label survive a reply that lacks them.
void ZBN_Defined_Broker::setXMLData(ZBN_XML_ReplyMessage* reply) {
  BrokerRecord record;
  applyTable(reply, nullptr, Broker_XML_Table, record);
  version = record.version;
  copyFixed(traceLevel, record.traceLevel);
  takeOver(uuid, record.xmlUuid);
  takeOver(label, record.xmlLabel);
}

void ZBN_Defined_Broker::printObject() {
  printBase("Defined Broker Object");
  printField("version", version);
  printField("traceLevel", traceLevel);
  printField("configMgrQmgrName", configMgrQmgrName);
}

void ZBN_Defined_Broker::dumpObject() {
  // The base prints the broker and its children; the neighbors and topics are separate sets that
  // it does not know of.
  ZBN_Defined_Object::dumpObject();
  if (neighbors != nullptr) neighbors->dumpSet();
  if (topics != nullptr) topics->dumpSet();
}

// ---- ZBN_Defined_Egroup ----

int ZBN_Defined_Egroup::compareTo(const RWCollectable* other) const {
  // The UUID decides and the label only breaks ties. Groups without a UUID come first and are
  // ordered among themselves by label.
  const ZBN_Defined_Object* that = asDefined(other);
  int order = compareNullable(uuid, that->uuid);
  return order != 0 ? order : compareNullable(label, that->label);
}

void ZBN_Defined_Egroup::setXMLData1(ZBN_XML_ReplyMessage* reply, CZBXNode* element, int takeLabel) {
  EgroupRecord1 record;
  applyTable(reply, element, Egroup_XML_Table1, record);
  copyFixed(traceLevel, record.traceLevel);
  copyFixed(userTraceLevel, record.userTraceLevel);
  copyFixed(traceFilter, record.traceFilter);
  copyFixed(userTraceFilter, record.userTraceFilter);
  // xmlLabel keeps the uncopied pointer from the extraction. With takeLabel set, takeOver copies
  // it into the label and clears it; with 0 the label stays as it was and xmlLabel is only
  // borrowed, so it must not be used longer than the text it points to.
  xmlLabel = record.xmlLabel;
  if (takeLabel != 0) takeOver(label, xmlLabel);
}

// Fills only the log file settings and touches neither label nor trace levels, so it can follow or
// precede setXMLData1. All six values are replaced at each call.
void ZBN_Defined_Egroup::setXMLData2(ZBN_XML_ReplyMessage* reply) {
  EgroupRecord2 record;
  applyTable(reply, nullptr, Egroup_XML_Table2, record);
  traceLogFileSize = record.traceLogFileSize;
  copyFixed(traceLogFileMode, record.traceLogFileMode);
  userTraceLogFileSize = record.userTraceLogFileSize;
  copyFixed(userTraceLogFileMode, record.userTraceLogFileMode);
  eventLogFileSize = record.eventLogFileSize;
  copyFixed(eventLogFileMode, record.eventLogFileMode);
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
  // The statistics settings show "n/a" until a reply is read. The 4 bytes include the terminator
  // and just fill StatsArchiveReset, the shortest of these fields. setXMLData later overwrites
  // them all, with an empty string where the extraction gave no value.
  for (char* setting : {StatsArchivalOn, StatsArchiveThreadDataLevel, StatsArchiveNodeDataLevel, StatsSnapPublicationOn,
                        StatsSnapThreadDataLevel, StatsSnapNodeDataLevel, StatsArchiveOutputFormat,
                        StatsSnapOutputFormat, StatsArchiveReset, StatsArchiveAccountingOrigin,
                        StatsSnapAccountingOrigin})
    std::memcpy(setting, "n/a", 4);
}

int ZBN_Defined_Mflow::compareTo(const RWCollectable* other) const {
  const auto* that = static_cast<const ZBN_Defined_Mflow*>(other);
  // Higher types come first: type 2 against type 1 gives -1. Only flows of the same type are
  // compared by UUID and then label. The other object must be a message flow too, since the cast
  // is not checked.
  if (msgFlowType != that->msgFlowType) return msgFlowType > that->msgFlowType ? -1 : 1;
  int order = compareNullable(uuid, that->uuid);
  return order != 0 ? order : compareNullable(label, that->label);
}

// A null element means the document root. Apart from the label, which needs takeLabel, no value of
// an earlier reply survives this call.
void ZBN_Defined_Mflow::setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element, int takeLabel) {
  MflowRecord record;
  applyTable(reply, element, Mflow_XML_Table, record);
  copyFixed(traceLevel, record.traceLevel);
  copyFixed(userTraceLevel, record.userTraceLevel);
  copyFixed(traceFilter, record.traceFilter);
  copyFixed(userTraceFilter, record.userTraceFilter);
  additionalInstances = record.additionalInstances;
  commitCount = record.commitCount;
  commitInterval = record.commitInterval;
  copyFixed(coordinatedTransaction, record.coordinatedTransaction);
  copyFixed(StatsArchivalOn, record.StatsArchivalOn);
  copyFixed(StatsArchiveThreadDataLevel, record.StatsArchiveThreadDataLevel);
  copyFixed(StatsArchiveNodeDataLevel, record.StatsArchiveNodeDataLevel);
  copyFixed(StatsSnapPublicationOn, record.StatsSnapPublicationOn);
  copyFixed(StatsSnapThreadDataLevel, record.StatsSnapThreadDataLevel);
  copyFixed(StatsSnapNodeDataLevel, record.StatsSnapNodeDataLevel);
  copyFixed(StatsArchiveOutputFormat, record.StatsArchiveOutputFormat);
  copyFixed(StatsSnapOutputFormat, record.StatsSnapOutputFormat);
  copyFixed(StatsArchiveReset, record.StatsArchiveReset);
  copyFixed(StatsArchiveAccountingOrigin, record.StatsArchiveAccountingOrigin);
  copyFixed(StatsSnapAccountingOrigin, record.StatsSnapAccountingOrigin);
  // The member is set before takeOver runs because takeOver works on it and clears it after
  // copying.
  xmlLabel = record.xmlLabel;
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
  NeighborRecord record;
  applyTable(reply, element, Neighbor_XML_Table, record);
  takeOver(uuid, record.xmlUuid);
  takeOver(label, record.xmlLabel);
}

void ZBN_Defined_Neighbor::printObject() { printBase("Defined Neighbor Object"); }

// Connections are ordered by queue manager, not by label. The name is an array inside the object
// and cannot be null, so compareNullable is not needed.
int ZBN_Defined_BrokerConnection::compareTo(const RWCollectable* other) const {
  return ZBNstricmp(queueManagerName, static_cast<const ZBN_Defined_BrokerConnection*>(other)->queueManagerName);
}

void ZBN_Defined_BrokerConnection::setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element) {
  BrokerConnectionRecord record;
  applyTable(reply, element, BrokerConnection_XML_Table, record);
  copyFixed(queueManagerName, record.queueManagerName);
  copyFixed(queueName, record.queueName);
  // Has to come after both copies: it splits the queue manager text and fills the queue name only
  // if the reply gave none.
  resolveNames();
}

// Turns a combined name into its parts. "A:QM1:Q1" with no queue name becomes queue manager "QM1"
// and queue "Q1"; the first part is dropped. A queue name that was given wins over the third part.
// A text without a colon stays as it is, and so does "QM1:", which has only one part.
void ZBN_Defined_BrokerConnection::resolveNames() {
  if (queueManagerName[0] != '\0' && std::strchr(queueManagerName, ':') != nullptr) {
    // Consecutive colons count as one separator; leading colons are skipped.
    std::string tokens[3];
    int count = 0;
    // Up to four parts are counted but only three are stored; the rest of a longer text is
    // ignored.
    for (const char* p = queueManagerName; *p != '\0' && count <= 3;) {
      while (*p == ':') ++p;
      // Only trailing colons were left, which do not make another part.
      if (*p == '\0') break;
      const char* end = std::strchr(p, ':');
      if (end == nullptr) end = p + std::strlen(p);
      // The parts are copies, because the queue manager array they were cut from is overwritten
      // before the queue name is taken from the third one.
      if (count < 3) tokens[count] = std::string(p, end);
      ++count;
      // Stops on the colon itself; the next round skips it together with any that follow.
      p = end;
    }
    if (count >= 2 && !tokens[0].empty() && !tokens[1].empty()) {
      ZBN_CopyField(queueManagerName, tokens[1].c_str(), 49);
      if (queueName[0] == '\0' && count >= 3 && !tokens[2].empty()) ZBN_CopyField(queueName, tokens[2].c_str(), 49);
    }
  }
  // Covers both ways to this point, so the queue name is set to the default whether or not the
  // text was split.
  if (queueName[0] == '\0') ZBN_CopyField(queueName, kDefaultQueue, 49);
}

void ZBN_Defined_BrokerConnection::printObject() {
  printBase("Defined BrokerConnection Object");
  printField("queueManagerName", queueManagerName);
  printField("queueName", queueName);
}

// ---- ZBN_Defined_Topic and its members ----

ZBN_Defined_Topic::~ZBN_Defined_Topic() {
  // The set in `children` belongs to the base class and is deleted there.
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
  // The UUID compared second holds the user. The client id in the label takes no part, so two
  // clients of one user at the same point compare as equal.
  int order = compareNullable(subscriptionPoint, that->subscriptionPoint);
  return order != 0 ? order : compareNullable(uuid, that->uuid);
}

void ZBN_Defined_Subscription::setXMLData(ZBN_XML_ReplyMessage* reply, CZBXNode* element) {
  SubscriptionRecord record;
  applyTable(reply, element, Subscription_XML_Table, record);
  copyFixed(persistent, record.persistent);
  copyFixed(localOnly, record.localOnly);
  copyFixed(pubOnReqOnly, record.pubOnReqOnly);
  copyFixed(informIfRet, record.informIfRet);
  copyFixed(expiryTimeStamp, record.expiryTimeStamp);
  copyFixed(createTimeStamp, record.createTimeStamp);
  takeOver(uuid, record.xmlUuid);
  takeOver(label, record.xmlLabel);
  takeOver(subscriptionPoint, record.xmlSubscriptionPoint);
  // The filter is the one string here with a length limit of its own; the others take takeOver's
  // default.
  takeOver(filter, record.xmlFilter, kFilterLength);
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
  ACLEntryRecord record;
  applyTable(reply, element, ACLEntry_XML_Table, record);
  copyFixed(publish, record.publish);
  copyFixed(subscribe, record.subscribe);
  copyFixed(persistent, record.persistent);
  takeOver(label, record.xmlLabel);
}

void ZBN_Defined_ACLEntry::printObject() {
  printBase("Defined ACL Entry Object");
  printField("publish", publish);
  printField("subscribe", subscribe);
  printField("persistent", persistent);
}

// ---- ZBN_Defined_Object_Set ----

ZBN_Defined_Object_Set::~ZBN_Defined_Object_Set() { clearAndDestroy(); }

// Each member leaves the set before it is deleted, so the set holds no pointer to a destroyed
// object while the destructors run. The set itself stays usable and empty.
void ZBN_Defined_Object_Set::clearAndDestroy() {
  while (entries() > 0) delete static_cast<ZBN_Defined_Object*>(removeLast());
}

// An exact match returns at once. Otherwise a label that is equal apart from surrounding blanks
// will do: "G1 " finds "G1" if no label reads exactly "G1 ". Null if neither exists.
ZBN_Defined_Object* ZBN_Defined_Object_Set::findLabel(const char* name) const {
  if (name == nullptr) return nullptr;
  // Gives a start inside the original string and a length, without copying. The part is not
  // terminated at that length, which is why the comparison below uses memcmp.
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
    // The search goes on after such a match, since an exact one may still follow. Among several
    // the last in set order is returned.
    if (length == nameLength && std::memcmp(start, nameStart, static_cast<size_t>(length)) == 0) candidate = object;
  }
  return candidate;
}

// Exact comparison only, without the tolerance for blanks that findLabel has. Objects without a
// UUID are passed over, and the first match wins.
ZBN_Defined_Object* ZBN_Defined_Object_Set::findUUID(const char* id) const {
  if (id == nullptr) return nullptr;
  for (size_t i = 0; i < entries(); ++i) {
    ZBN_Defined_Object* object = member(i);
    if (object->uuid != nullptr && std::strcmp(object->uuid, id) == 0) return object;
  }
  return nullptr;
}

// Clears the flag on the members of this set alone; sets further down the tree need a call of
// their own. A member whose flag is not set again before cleanNotDefined is deleted there.
void ZBN_Defined_Object_Set::markNotDefined() {
  for (size_t i = 0; i < entries(); ++i) member(i)->defined = 0;
}

// Deletes the members for which the test is true. After a removal the walk starts over, as the
// iterator's place in the set has changed. Members that were kept are tested again, so the test
// must have no side effects. It ends because each restart leaves one member fewer.
template <class Test>
void ZBN_Defined_Object_Set::removeWhile(Test test) {
  ZBN_Defined_Object_Set_Iterator walk(*this);
  while (ZBN_Defined_Object* object = walk.getNext()) {
    if (!test(object)) continue;
    removeAndDestroyMember(object);
    walk.reset();
  }
}

// Deletes a member together with its subtree, so pointers to it or to anything below it must not
// be kept across this call.
void ZBN_Defined_Object_Set::cleanNotDefined() {
  removeWhile([](ZBN_Defined_Object* object) { return object->defined == 0; });
}

void ZBN_Defined_Object_Set::dumpSet() {
  for (size_t i = 0; i < entries(); ++i) member(i)->dumpObject();
}

// Looks for the very object, not for an equal one, because compareTo can give 0 for two different
// members. The object leaves the set undeleted and the caller becomes its owner; null means it was
// not a member.
ZBN_Defined_Object* ZBN_Defined_Object_Set::removeMember(ZBN_Defined_Object* object) {
  for (size_t i = 0; i < entries(); ++i)
    if (member(i) == object) return static_cast<ZBN_Defined_Object*>(removeAt(i));
  return nullptr;
}

// An object that is not in the set is not deleted, since removeMember then returns null and
// deleting null does nothing.
void ZBN_Defined_Object_Set::removeAndDestroyMember(ZBN_Defined_Object* object) { delete removeMember(object); }

// Empties the topics but keeps them in the set. Setting the pointers to null prevents a second
// delete in the destructor and lets cleanUnusedTopics see that nothing was added again. Retained
// publications are left alone; they have their own function below.
void ZBN_Defined_Topic_Set::preCleanTopicData() {
  for (size_t i = 0; i < entries(); ++i) {
    auto* topic = static_cast<ZBN_Defined_Topic*>(member(i));
    delete topic->children;
    topic->children = nullptr;
    delete topic->aclEntries;
    topic->aclEntries = nullptr;
  }
}

// The counterpart for retained publications, so that either kind of data can be read anew without
// losing the other.
void ZBN_Defined_Topic_Set::preCleanRetainedPubData() {
  for (size_t i = 0; i < entries(); ++i) {
    auto* topic = static_cast<ZBN_Defined_Topic*>(member(i));
    delete topic->retainedPubs;
    topic->retainedPubs = nullptr;
  }
}

// Meant for after the emptied topics have been filled again: called right after both clean
// functions it would delete every topic. The test is for null pointers, so a topic with an
// allocated but empty set counts as used and stays.
void ZBN_Defined_Topic_Set::cleanUnusedTopics() {
  removeWhile([](ZBN_Defined_Object* object) {
    auto* topic = static_cast<ZBN_Defined_Topic*>(object);
    return topic->children == nullptr && topic->retainedPubs == nullptr && topic->aclEntries == nullptr;
  });
}

}  // namespace zbn
