/*
 * Copies, compares, prints and serializes the identity records. Each level calls its base and then
 * handles its own fields, so the binary form is the base record, uuid, label and last the derived
 * fields. size(), put() and get() of a class must name the same fields, the latter two in the same
 * order, or a written record cannot be read back. A record that is not OK() has size 0, ignores
 * assignment and returns the buffer pointer unmoved.
 */
#include "zbn/model/zbncreir.h"

#include "zbn/model/zbncbyte.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

namespace {

// The format must hold exactly one %s, and a null text prints as empty. The formatted line needs a
// name because this ZBN_TraceLine overload takes a non-const reference, which a temporary cannot
// bind to.
void printLine(const char* format, const char* text) {
  ZBN_POINT("zbncreir", "ZBN_REIR::print");
  ZBN_String line = ZBN_Format_Message(format, text != nullptr ? text : "");
  ZBN_TraceLine(&RAS1__EPB_, __LINE__, line);
}

}  // namespace

ZBN_Resource_ID::ZBN_Resource_ID(const ZBN_String* uuidText, const ZBN_String* labelText) {
  setUuid(uuidText);
  setLabel(labelText);
}

// Null means "leave as it is", not "clear"; to clear the uuid, pass an empty string.
void ZBN_Resource_ID::setUuid(const ZBN_String* text) {
  if (text != nullptr) uuid = *text;
}

void ZBN_Resource_ID::setLabel(const ZBN_String* text) {
  if (text != nullptr) label = *text;
}

// Both parts must agree: the same label with another uuid gives 0, as does a null argument.
int ZBN_Resource_ID::alike(const ZBN_Resource_ID* other) const {
  if (other == nullptr) return 0;
  return (label == other->label && uuid == other->uuid) ? 1 : 0;
}

ZBN_REIR::ZBN_REIR(ZBN_RecordType type, const ZBN_Resource_ID* id) : ZBN_Record(type, id != nullptr ? 1 : 0) {
  if (OK() && id != nullptr) {
    uuid = *id->getUuid();
    label = *id->getLabel();
  }
}

// The check is on the target, not on the source. Derived classes repeat it, because an early
// return here does not stop them from copying their own fields.
ZBN_REIR& ZBN_REIR::operator=(const ZBN_REIR& other) {
  if (!OK() || &other == this) return *this;
  ZBN_Record::operator=(other);
  uuid = other.uuid;
  label = other.label;
  return *this;
}

void ZBN_REIR::setUuid(const ZBN_String* text) {
  if (text != nullptr) uuid = *text;
}

void ZBN_REIR::setLabel(const ZBN_String* text) {
  if (text != nullptr) label = *text;
}

int ZBN_REIR::alike(const ZBN_Resource_ID* id) const {
  if (id == nullptr) return 0;
  return (uuid == *id->getUuid() && label == *id->getLabel()) ? 1 : 0;
}

// Must equal the number of bytes put() writes, since put() is given no end of the buffer to check
// against.
int ZBN_REIR::size() const {
  if (!OK()) return 0;
  return ZBN_Record::size() + uuid.binarySize() + label.binarySize();
}

void* ZBN_REIR::put(void* p) {
  if (!OK() || p == nullptr) return p;
  void* q = ZBN_Record::put(p);
  q = uuid.put(q);
  return label.put(q);
}

// A null from one step skips the remaining ones and is passed on to the caller. Fields read before
// that step keep their new values.
void* ZBN_REIR::get(void* p, const void* end) {
  if (!OK() || p == nullptr) return p;
  void* q = ZBN_Record::get(p, end);
  if (q != nullptr) q = uuid.get(q, end);
  if (q != nullptr) q = label.get(q, end);
  return q;
}

void ZBN_REIR::print() {
  ZBN_Record::print();
  printLine("UUID                : %s", uuid.getcValue());
  printLine("Label               : %s", label.getcValue());
}

ZBN_BRIR& ZBN_BRIR::operator=(const ZBN_BRIR& other) {
  if (!OK() || &other == this) return *this;
  ZBN_REIR::operator=(other);
  resetTime = other.resetTime;
  return *this;
}

// The 4 is the width of resetTime, a uint32_t.
int ZBN_BRIR::size() const { return OK() ? ZBN_REIR::size() + 4 : 0; }

void* ZBN_BRIR::put(void* p) {
  if (!OK() || p == nullptr) return p;
  return writeField(ZBN_REIR::put(p), resetTime);
}

void* ZBN_BRIR::get(void* p, const void* end) {
  if (!OK() || p == nullptr) return p;
  return readField(ZBN_REIR::get(p, end), end, resetTime);
}

void ZBN_BRIR::print() {
  ZBN_String time = ZBN_TimeText1901(resetTime);
  printLine("Reset Time          : %s", time.getcValue());
  ZBN_REIR::print();
}

ZBN_EGIR& ZBN_EGIR::operator=(const ZBN_EGIR& other) {
  if (!OK() || &other == this) return *this;
  ZBN_REIR::operator=(other);
  processId = other.processId;
  return *this;
}

int ZBN_EGIR::size() const { return OK() ? ZBN_REIR::size() + 4 : 0; }

void* ZBN_EGIR::put(void* p) {
  if (!OK() || p == nullptr) return p;
  return writeField(ZBN_REIR::put(p), processId);
}

void* ZBN_EGIR::get(void* p, const void* end) {
  if (!OK() || p == nullptr) return p;
  return readField(ZBN_REIR::get(p, end), end, processId);
}

void ZBN_EGIR::print() {
  // Process id 0 prints as "n/a"; another value such as 1234 prints as the number.
  ZBN_String id = processId == 0 ? ZBN_String("n/a") : ZBN_Format_Message("%d", processId);
  printLine("Process ID          : %s", id.getcValue());
  ZBN_REIR::print();
}

ZBN_NOIR& ZBN_NOIR::operator=(const ZBN_NOIR& other) {
  if (!OK() || &other == this) return *this;
  ZBN_REIR::operator=(other);
  nodeType = other.nodeType;
  subFlowName = other.subFlowName;
  return *this;
}

void ZBN_NOIR::setSubFlowName(const ZBN_String* name) {
  if (name != nullptr) subFlowName = *name;
}

int ZBN_NOIR::size() const { return OK() ? ZBN_REIR::size() + 4 + subFlowName.binarySize() : 0; }

void* ZBN_NOIR::put(void* p) {
  if (!OK() || p == nullptr) return p;
  // Evaluated from the inside out: base record, node type, then the sub-flow name at the position
  // writeField returns.
  return subFlowName.put(writeField(ZBN_REIR::put(p), nodeType));
}

void* ZBN_NOIR::get(void* p, const void* end) {
  if (!OK() || p == nullptr) return p;
  void* q = readField(ZBN_REIR::get(p, end), end, nodeType);
  return q != nullptr ? subFlowName.get(q, end) : nullptr;
}

void ZBN_NOIR::print() {
  ZBN_REIR::print();
  // printLine inserts text, not numbers, so the number is formatted first and the finished line
  // goes through "%s".
  ZBN_String type = ZBN_Format_Message("Node type           : %i", nodeType);
  printLine("%s", type.getcValue());
  printLine("Sub-flow name       : %s", subFlowName.getcValue());
}

}  // namespace zbn
