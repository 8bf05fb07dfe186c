/*
 * Implements the resources of a broker tree and the set that owns them. A constructor builds the
 * information record for its type, and the id, parent, label and type queries are passed on to
 * that record. If that allocation fails, status is set and the object emptied, so callers check
 * OK(). Statistics records come later, from initStatistics, and getStatistics adds them into the
 * caller's. The set keeps a hash table and an insertion-ordered list in step; lookups, walks and
 * destruction go by the list.
 */
#include "zbn/model/zbncres.h"

#include <algorithm>
#include <new>

#include "rw/factory.h"
#include "zbn/model/zbncrept.h"

namespace zbn {

RWClassID ZBN_VXSI_Resource::myAtom = 32758;

RWCollectable* rwCreateZBN_VXSI_Resource() { return new ZBN_VXSI_Resource(static_cast<const ZBN_REIR*>(nullptr)); }

namespace {

// The static object below registers the create function during static initialization, so the
// factory can make a resource from class id 32758 alone, and removes it at exit.
class RWInitCtorZBN_VXSI_Resource {
 public:
  RWInitCtorZBN_VXSI_Resource() {
    getRWFactory()->addFunction(rwCreateZBN_VXSI_Resource, ZBN_VXSI_Resource::myAtom, "ZBN_VXSI_Resource");
  }
  ~RWInitCtorZBN_VXSI_Resource() { getRWFactory()->removeFunction(ZBN_VXSI_Resource::myAtom); }
};
RWInitCtorZBN_VXSI_Resource rwDummyZBN_VXSI_Resource;

// An unlisted type gets a plain ZBN_REIR built with the number given. A failed allocation returns
// null, which setInformationRecord turns into status 301.
ZBN_REIR* newInformationRecord(int type, const ZBN_Resource_ID* id) {
  switch (type) {
    case ZBN_RT_BROKER:
      return new (std::nothrow) ZBN_BRIR(id);
    case ZBN_RT_EXECUTION_GROUP:
      return new (std::nothrow) ZBN_EGIR(id);
    case ZBN_RT_MESSAGE_FLOW:
      return new (std::nothrow) ZBN_MFIR(id);
    case ZBN_RT_NODE:
      return new (std::nothrow) ZBN_NOIR(id);
    default:
      return new (std::nothrow) ZBN_REIR(static_cast<ZBN_RecordType>(type), id);
  }
}

}  // namespace

RWCollectable* ZBN_VXSI_Resource::newSpecies() const { return rwCreateZBN_VXSI_Resource(); }

ZBN_VXSI_Resource::ZBN_VXSI_Resource(ZBN_RecordType type, const ZBN_Resource_ID* id) {
  setInformationRecord(type, id);
  if (status != 0) cleanup();
}

ZBN_VXSI_Resource::ZBN_VXSI_Resource(const ZBN_REIR* record) {
  if (record == nullptr) {
    setInformationRecord(ZBN_RT_RESOURCE, nullptr);
  } else {
    // An empty record of the kind, filled by the generic assignment: header,
    // ids, place, uuid and label. The kinds take their own fields (node type,
    // sub-flow name) over themselves.
    setInformationRecord(record->type(), nullptr);
    if (status == 0) *informationRecord = *record;
  }
  if (status != 0) cleanup();
}

ZBN_VXSI_Resource::~ZBN_VXSI_Resource() { cleanup(); }

// Does nothing once status is set, so a failed resource stays failed. The old record is deleted
// before the new one is built from id, so id must not point into the record being replaced.
void ZBN_VXSI_Resource::setInformationRecord(int type, const ZBN_Resource_ID* id) {
  ZBN_POINT("zbncres", "ZBN_VXSI_Resource::setInformationRecord");
  if (status != 0) return;
  delete informationRecord;
  informationRecord = newInformationRecord(type, id);
  if (informationRecord == nullptr) {
    status = 301;
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_VXSI_Resource::setInformationRecord");
  }
}

// After a failed construction this runs twice, from the constructor and from the destructor; the
// nulled pointers make the second round of deletes do nothing. status is left as it is.
void ZBN_VXSI_Resource::cleanup() {
  delete informationRecord;
  delete inputStatistics;
  delete outputStatistics;
  delete otherStatistics;
  informationRecord = nullptr;
  inputStatistics = outputStatistics = otherStatistics = nullptr;
}

const ZBN_Record_ID* ZBN_VXSI_Resource::getRecordId() const {
  return informationRecord != nullptr ? informationRecord->getRecordId() : nullptr;
}

const ZBN_Record_ID* ZBN_VXSI_Resource::getParentId() const {
  return informationRecord != nullptr ? informationRecord->getParentId() : nullptr;
}

void ZBN_VXSI_Resource::setParent(const ZBN_VXSI_Resource* parent) {
  if (parent == nullptr || informationRecord == nullptr) return;
  informationRecord->setParent(parent->getRecordId());
}

int ZBN_VXSI_Resource::isChildOf(const ZBN_VXSI_Resource* other) const {
  if (other == nullptr || informationRecord == nullptr || other->informationRecord == nullptr) return 0;
  return informationRecord->isChildOf(other->informationRecord);
}

int ZBN_VXSI_Resource::alike(const ZBN_Resource_ID* id) const {
  return informationRecord != nullptr && id != nullptr ? informationRecord->alike(id) : 0;
}

ZBN_Resource_ID ZBN_VXSI_Resource::getResourceId() const {
  return informationRecord != nullptr ? informationRecord->getResourceId() : ZBN_Resource_ID();
}

ZBN_String ZBN_VXSI_Resource::getLabel() const {
  return informationRecord != nullptr ? informationRecord->getLabel() : ZBN_String();
}

ZBN_String ZBN_VXSI_Resource::getUuid() const {
  return informationRecord != nullptr ? informationRecord->getUuid() : ZBN_String();
}

// 0 means there is no record; a resource built from a null record answers ZBN_RT_RESOURCE.
int ZBN_VXSI_Resource::getType() const { return informationRecord != nullptr ? informationRecord->type() : 0; }

// Existing records are reset in place, so pointers from the getters stay valid. A failed
// allocation leaves its pointer null without touching status; getStatistics then answers
// ZBN_RC_NO_RECORD.
void ZBN_VXSI_Resource::initStatistics() {
  ZBN_POINT("zbncres", "ZBN_VXSI_Resource::initStatistics");
  for (ZBN_STIR** record : {&inputStatistics, &outputStatistics, &otherStatistics}) {
    if (*record != nullptr) {
      (*record)->reset();
      continue;
    }
    *record = new (std::nothrow) ZBN_STIR(1);
    if (*record == nullptr) ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_VXSI_Resource::initStatistics");
  }
  statisticsCollected = 0;
}

// Adds to what the caller's records already hold. A record missing on either side sets the code
// but does not stop the loop: with output null, input and other are still added and
// ZBN_RC_NO_RECORD comes back.
ZBN_ReturnCode ZBN_VXSI_Resource::getStatistics(ZBN_STIR* input, ZBN_STIR* output, ZBN_STIR* other) {
  ZBN_ReturnCode code;
  const std::pair<ZBN_STIR*, ZBN_STIR*> pairs[] = {
      {input, inputStatistics}, {output, outputStatistics}, {other, otherStatistics}};
  for (const auto& [caller, own] : pairs) {
    if (caller == nullptr || own == nullptr) {
      code = ZBN_ReturnCode(ZBN_RC_NO_RECORD);
      continue;
    }
    *caller += *own;
  }
  return code;
}

void ZBN_VXSI_Resource::print() {
  ZBN_POINT("zbncres", "ZBN_VXSI_Resource::print");
  const char* kind;
  switch (getType()) {
    case ZBN_RT_BROKER:
      kind = "Broker";
      break;
    case ZBN_RT_EXECUTION_GROUP:
      kind = "Execution Group";
      break;
    case ZBN_RT_MESSAGE_FLOW:
      kind = "Message Flow";
      break;
    case ZBN_RT_NODE:
      kind = "ComPellamMonitorNode";
      break;
    default:
      kind = "n/a";
  }
  ZBN_String label = getLabel();
  ZBN_String uuid = getUuid();
  ZBN_String lines[] = {ZBN_Format_Message("Type                : %s", kind),
                        ZBN_Format_Message("Label               : %s", label.getcValue()),
                        ZBN_Format_Message("Uuid                : %s", uuid.getcValue())};
  for (ZBN_String& line : lines) ZBN_TraceLine(&RAS1__EPB_, __LINE__, line);
}

ZBN_ReturnCode ZBN_VXSI_Resource::getRecords(ZBN_Record_Set*) { return ZBN_ReturnCode(ZBN_RC_NOT_FOUND); }

ZBN_VXSI_Resource_Set::~ZBN_VXSI_Resource_Set() { cleanup(); }

// Walks the list because the table hashes by identity and cannot find a member by its id.
ZBN_VXSI_Resource* ZBN_VXSI_Resource_Set::findAlike(const ZBN_Resource_ID* id) {
  if (id == nullptr) return nullptr;
  ZBN_VXSI_Resource_Set_Iterator next(*this);
  while (ZBN_VXSI_Resource* member = next.getNext()) {
    if (member->alike(id)) return member;
  }
  return nullptr;
}

ZBN_VXSI_Resource* ZBN_VXSI_Resource_Set::findAlike(const ZBN_REIR* record) {
  if (record == nullptr) return nullptr;
  ZBN_VXSI_Resource_Set_Iterator next(*this);
  while (ZBN_VXSI_Resource* member = next.getNext()) {
    const ZBN_REIR* own = member->getInformationRecord();
    if (own != nullptr && own->alike(*record)) return member;
  }
  return nullptr;
}

// Insert each ZBN_VXSI_Resource once, made with new: getNext casts without a check and
// clearAndDestroy deletes each entry.
RWCollectable* ZBN_VXSI_Resource_Set::insert(RWCollectable* object) {
  RWCollectable* inserted = RWHashTable::insert(object);
  if (inserted != nullptr) order_.push_back(inserted);
  return inserted;
}

RWCollectable* ZBN_VXSI_Resource_Set::remove(const RWCollectable* probe) {
  RWCollectable* removed = RWHashTable::remove(probe);
  // The erase needs a valid position, so each member of the table must also be in the list. The
  // caller now owns the removed member.
  if (removed != nullptr) order_.erase(std::find(order_.begin(), order_.end(), removed));
  return removed;
}

void ZBN_VXSI_Resource_Set::clear() {
  RWHashTable::clear();
  order_.clear();
}

void ZBN_VXSI_Resource_Set::clearAndDestroy() {
  std::vector<RWCollectable*> members;
  // The list and the table both let go of the members before the first delete, so neither holds a
  // pointer to a deleted object.
  members.swap(order_);
  RWHashTable::clear();
  for (RWCollectable* member : members) delete member;
}

// fn must not insert or remove members, as that would invalidate the loop over order_.
void ZBN_VXSI_Resource_Set::apply(void (*fn)(RWCollectable*, void*), void* data) {
  for (RWCollectable* member : order_) fn(member, data);
}

void ZBN_VXSI_Resource_Set::print() {
  ZBN_VXSI_Resource_Set_Iterator next(*this);
  while (ZBN_VXSI_Resource* member = next.getNext()) member->print();
}

// The position is an index, so members inserted during a walk are still reached. Removing one
// already passed shifts the rest: after the first of three, next_ is 1, and removing that first
// makes the third come next.
ZBN_VXSI_Resource* ZBN_VXSI_Resource_Set_Iterator::getNext() {
  if (next_ >= set_->order_.size()) return nullptr;
  return static_cast<ZBN_VXSI_Resource*>(set_->order_[next_++]);
}

}  // namespace zbn
