/*
 * Fills, copies, compares and prints the event records and turns them into area bytes and back.
 * Each put returns the position behind what it wrote, so the calls chain from the base part
 * through the fields; each get walks the same order and returns null once the bytes before end do
 * not suffice. size, put and get of a class therefore have to change together. A joined event
 * holds its own template and data parts and delegates to them in that order.
 */
#include "zbn/model/zbncevnt.h"

#include <cstddef>
#include <cstring>

#include "vx/vxc.h"
#include "zbn/model/zbncbyte.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

// The constructor of ZBN_EVDR copies as many bytes as its own arrays hold. These offsets show that
// the source fields are as wide: 72 - 48 = 24 for the message id, 304 - 276 = 28 for the name, 312
// - 304 = 8 for the date.
static_assert(sizeof(tagVXMD) == 364);
static_assert(offsetof(tagVXMD, MsgId) == 48 && offsetof(tagVXMD, CorrelId) == 72);
static_assert(offsetof(tagVXMD, PutApplType) == 272 && offsetof(tagVXMD, PutApplName) == 276);
static_assert(offsetof(tagVXMD, PutDate) == 304 && offsetof(tagVXMD, PutTime) == 312);

namespace {

// Template and data records both print through here, so their lines share one trace point and one
// line number.
void printLine(ZBN_String text) {
  ZBN_POINT("zbncevnt", "ZBN_EVTR::print");
  ZBN_TraceLine(&RAS1__EPB_, __LINE__, text);
}

}  // namespace

// A null text leaves its field empty, so a record made without arguments can serve as the target
// of get or of an assignment.
ZBN_EVTR::ZBN_EVTR(const ZBN_String* execGroupText, const ZBN_String* msgFlowText, const ZBN_String* nodeText,
                   ZBN_NodeType type, const ZBN_String* eventMsgText)
    : ZBN_Record(ZBN_RT_EVENT_TEMPLATE, execGroupText != nullptr ? 1 : 0) {
  if (!OK()) return;
  if (execGroupText != nullptr) execGroup = *execGroupText;
  if (msgFlowText != nullptr) msgFlow = *msgFlowText;
  if (nodeText != nullptr) node = *nodeText;
  if (eventMsgText != nullptr) eventMsg = *eventMsgText;
  nodeType = type;
}

// Does nothing when this record is not OK, so a caller that needs the copy has to check OK()
// afterwards.
ZBN_EVTR& ZBN_EVTR::operator=(const ZBN_EVTR& other) {
  if (!OK() || &other == this) return *this;
  ZBN_Record::operator=(other);
  execGroup = other.execGroup;
  msgFlow = other.msgFlow;
  node = other.node;
  nodeType = other.nodeType;
  eventMsg = other.eventMsg;
  return *this;
}

// Compares content and leaves out the base part with the record id. That lets a template built
// afresh match one already stored by another process. A record that is not OK equals nothing, not
// even itself.
int ZBN_EVTR::operator==(const ZBN_EVTR& other) const {
  return (OK() && execGroup == other.execGroup && msgFlow == other.msgFlow && node == other.node &&
          eventMsg == other.eventMsg && nodeType == other.nodeType)
             ? 1
             : 0;
}

// Has to match what put writes byte for byte; the 4 is nodeType, an int32_t.
int ZBN_EVTR::size() const {
  if (!OK()) return 0;
  return ZBN_Record::size() + execGroup.binarySize() + msgFlow.binarySize() + node.binarySize() + 4 +
         eventMsg.binarySize();
}

// Gets no end pointer, so the caller must provide size() bytes. A record that is not OK writes
// nothing and returns p, in step with its size of 0.
void* ZBN_EVTR::put(void* p) {
  if (!OK() || p == nullptr) return p;
  void* q = ZBN_Record::put(p);
  q = execGroup.put(q);
  q = msgFlow.put(q);
  q = node.put(q);
  q = writeField(q, nodeType);
  return eventMsg.put(q);
}

// The strings vary in length, so the check is made field by field, and a cut-off record returns
// null with the earlier fields already overwritten. A record that is not OK returns p unchanged,
// which is not the null of a failed read.
void* ZBN_EVTR::get(void* p, const void* end) {
  if (!OK() || p == nullptr) return p;
  void* q = ZBN_Record::get(p, end);
  if (q != nullptr) q = execGroup.get(q, end);
  if (q != nullptr) q = msgFlow.get(q, end);
  if (q != nullptr) q = node.get(q, end);
  q = readField(q, end, nodeType);
  return q != nullptr ? eventMsg.get(q, end) : nullptr;
}

void ZBN_EVTR::print() {
  ZBN_Record::print();
  printLine(ZBN_Format_Message("Execution Group     : %s", execGroup.getcValue()));
  printLine(ZBN_Format_Message("Message Flow        : %s", msgFlow.getcValue()));
  printLine(ZBN_Format_Message("Node                : %s", node.getcValue()));
  printLine(ZBN_Format_Message("Node Type           : %i", nodeType));
  printLine(ZBN_Format_Message("Message text        : %s", eventMsg.getcValue()));
}

ZBN_EVDR::ZBN_EVDR(const tagVXMD* descriptor, int thread)
    : ZBN_Record(ZBN_RT_EVENT_DATA, descriptor != nullptr ? 1 : 0) {
  if (!OK()) return;
  // The event time is the moment of construction, not of posting, and is set with or without a
  // descriptor.
  eventTime = ZBN_Now1901();
  threadID = thread;
  if (descriptor == nullptr) return;
  std::memcpy(msgID, descriptor->MsgId, sizeof msgID);
  std::memcpy(corelID, descriptor->CorrelId, sizeof corelID);
  putApplType = descriptor->PutApplType;
  std::memcpy(putApplName, descriptor->PutApplName, sizeof putApplName);
  std::memcpy(putDate, descriptor->PutDate, sizeof putDate);
  std::memcpy(putTime, descriptor->PutTime, sizeof putTime);
}

ZBN_EVDR& ZBN_EVDR::operator=(const ZBN_EVDR& other) {
  if (!OK() || &other == this) return *this;
  ZBN_Record::operator=(other);
  eventTime = other.eventTime;
  threadID = other.threadID;
  std::memcpy(msgID, other.msgID, sizeof msgID);
  std::memcpy(corelID, other.corelID, sizeof corelID);
  putApplType = other.putApplType;
  std::memcpy(putApplName, other.putApplName, sizeof putApplName);
  std::memcpy(putDate, other.putDate, sizeof putDate);
  std::memcpy(putTime, other.putTime, sizeof putTime);
  return *this;
}

// The fields take 4 + 4 + 24 + 24 + 4 + 28 + 8 + 8 = 104 bytes, so the base part has to take 40 to
// make up kEventDataSize. A new field changes that constant too.
void* ZBN_EVDR::put(void* p) {
  if (!OK() || p == nullptr) return p;
  void* q = ZBN_Record::put(p);
  q = writeField(q, eventTime);
  q = writeField(q, threadID);
  q = writeBytes(q, msgID, sizeof msgID);
  q = writeBytes(q, corelID, sizeof corelID);
  q = writeField(q, putApplType);
  q = writeBytes(q, putApplName, sizeof putApplName);
  q = writeBytes(q, putDate, sizeof putDate);
  return writeBytes(q, putTime, sizeof putTime);
}

void* ZBN_EVDR::get(void* p, const void* end) {
  if (!OK() || p == nullptr) return p;
  // The size is fixed, so one check covers the whole record, and one that is too short leaves this
  // object untouched.
  if (!fits(p, end, kEventDataSize)) return nullptr;
  void* q = ZBN_Record::get(p, end);
  q = readField(q, end, eventTime);
  q = readField(q, end, threadID);
  q = readBytes(q, end, msgID, sizeof msgID);
  q = readBytes(q, end, corelID, sizeof corelID);
  q = readField(q, end, putApplType);
  q = readBytes(q, end, putApplName, sizeof putApplName);
  q = readBytes(q, end, putDate, sizeof putDate);
  return readBytes(q, end, putTime, sizeof putTime);
}

void ZBN_EVDR::print() {
  ZBN_String time = ZBN_TimeText1901(eventTime);
  printLine(ZBN_Format_Message("Event Time          : %s", time.getcValue()));
  // The precision stops the output at the field's width, since these arrays need not end in a
  // null.
  printLine(ZBN_Format_Message("Appl Name           : %.28s", putApplName));
  printLine(ZBN_Format_Message("Appl Type           : %i", putApplType));
  printLine(ZBN_Format_Message("Message ID          : %.24s", reinterpret_cast<const char*>(msgID)));
  printLine(ZBN_Format_Message("Correl ID           : %.24s", reinterpret_cast<const char*>(corelID)));
  printLine(ZBN_Format_Message("Put date            : %.8s", putDate));
  printLine(ZBN_Format_Message("Put time            : %.8s", putTime));
  printLine(ZBN_Format_Message("Thread ID           : %i", threadID));
}

ZBN_EVIR::ZBN_EVIR(ZBN_EVTR* templateRecord, ZBN_EVDR* dataRecord)
    : ZBN_Record(ZBN_RT_EVENT, templateRecord != nullptr ? 1 : 0) {
  if (OK()) init(templateRecord, dataRecord);
}

// A null argument leaves that part as it was. The parts are assigned, so the event keeps no
// pointer to either argument.
void ZBN_EVIR::init(ZBN_EVTR* templateRecord, ZBN_EVDR* dataRecord) {
  if (templateRecord != nullptr) eventTemplate = *templateRecord;
  if (dataRecord != nullptr) eventData = *dataRecord;
}

ZBN_EVIR& ZBN_EVIR::operator=(const ZBN_EVIR& other) {
  if (!OK() || &other == this) return *this;
  ZBN_Record::operator=(other);
  eventTemplate = other.eventTemplate;
  eventData = other.eventData;
  return *this;
}

// The base part counts three times, once for the event and once within each of its two parts.
int ZBN_EVIR::size() const { return OK() ? ZBN_Record::size() + eventTemplate.size() + eventData.size() : 0; }

void* ZBN_EVIR::put(void* p) {
  if (!OK() || p == nullptr) return p;
  // The innermost call runs first, so the bytes are base, template, data, the order in which get
  // reads them.
  return eventData.put(eventTemplate.put(ZBN_Record::put(p)));
}

void* ZBN_EVIR::get(void* p, const void* end) {
  if (!OK() || p == nullptr) return p;
  void* q = ZBN_Record::get(p, end);
  if (q != nullptr) q = eventTemplate.get(q, end);
  return q != nullptr ? eventData.get(q, end) : nullptr;
}

void ZBN_EVIR::print() {
  ZBN_Record::print();
  eventTemplate.print();
  eventData.print();
}

}  // namespace zbn
