/*
 * Manages a named area inside a shared memory segment, in which records lie one behind the other
 * after a header. init must succeed first: it gets the block, checks the stored size and makes the
 * named lock. Writers append at the next position under that lock, while read walks from the first
 * record up to the mark in the header and collects copies. The contents come from shared memory,
 * so sizes and offsets are checked against the area's end before they are used.
 */
#include "zbn/model/zbncarea.h"

#include <cstring>
#include <new>

#include "zbn/model/zbncevnt.h"
#include "zbn/model/zbncreg.h"
#include "zbn/model/zbncrept.h"
#include "zbn/model/zbncshm.h"
#include "zbn/model/zbncstir.h"
#include "zbn/model/zbncwait.h"

namespace zbn {

namespace {

// Addresses are compared and subtracted as integers, since pointers that do not belong to one
// array have no defined order.
inline uintptr_t at(const void* p) { return reinterpret_cast<uintptr_t>(p); }

ZBN_String statsAreaName(const ZBN_String& uuid) {
  ZBN_String name = uuid;
  name += ".zbncstar";
  return name;
}

// Reads one record of class Record at position into a new copy when it is
// newer than the stamp; the position behind it, or null when it does not fit.
template <class Record>
void* readRecord(void* position, const void* limit, _TimeStamp stamp, RWCollection* collection, ZBN_ReturnCode& code) {
  ZBN_POINT("zbncarea", "ZBN_Shared_Area::read");
  Record scratch;
  void* next = scratch.get(position, limit);
  // A record has to move the position forward; one that ends where it began would keep the loop in
  // read from ending.
  if (next == nullptr || at(next) <= at(position)) {
    code = ZBN_ReturnCode(ZBN_RC_NOT_FOUND);
    return nullptr;
  }
  // An older record is not copied, but its end is still returned, so the walk goes on behind it.
  if (scratch.isNewer(stamp)) {
    auto* copy = new (std::nothrow) Record;
    if (copy == nullptr) {
      ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Shared_Area::read");
      code = ZBN_ReturnCode(ZBN_RC_ALLOCATION);
      return nullptr;
    }
    *copy = scratch;
    // The collection gets the heap copy and nothing here deletes it; whoever empties the
    // collection has to destroy its records.
    collection->insert(copy);
  }
  return next;
}

}  // namespace

// The full name is the temporary directory followed by the area's name. areaText keeps it as a
// plain string, which serves the traces and names the mutex in init.
ZBN_Shared_Area::ZBN_Shared_Area(const ZBN_String& name) : areaName(ZBN_TempDirectory()) {
  areaName += name;
  if (const char* text = areaName.getcValue()) areaText = text;
  setSize(ZBN_AreaSize());
}

ZBN_Shared_Area::~ZBN_Shared_Area() { cleanup(); }

// Gives up the lock object and leaves the shared memory alone. The pointer is cleared, so a second
// call, such as the destructor's, does no harm.
void ZBN_Shared_Area::cleanup() {
  delete areaMutex;
  areaMutex = nullptr;
}

// On failure the status becomes 301 and areaEnd does not point into the segment. areaEnd is set
// after the size check because the other methods take it as their bound.
void ZBN_Shared_Area::init(ZBN_Shared_Memory* segment) {
  ZBN_POINT("zbncarea", "ZBN_Shared_Area::init");
  ZBN_ENTRY();
  ZBN_TRACE(ZBN_TRACE_FLOW, "Initializing shared area %s", areaText.c_str());
  void* block = segment != nullptr && segment->OK() ? segment->allocate(this) : nullptr;
  if (block == nullptr) {
    status = 301;
    return;
  }
  setAddress(block);
  getHeader();
  // The stored size decides the area's end; it must lie inside the segment.
  uint64_t available = at(segment->getSegmentEnd()) - at(block);
  if (header.size < kHeaderSize || header.size > available) {
    ZBN_TRACE(ZBN_TRACE_FLOW, "Area %s has the size %u in a segment of %llu bytes", areaText.c_str(), header.size,
              static_cast<unsigned long long>(available));
    status = 301;
    return;
  }
  areaEnd = address + header.size;
  areaMutex = new (std::nothrow) ZBN_Name_Mutex(areaText.c_str());
  if (areaMutex == nullptr) {
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Shared_Area::init");
  }
  if (areaMutex == nullptr || !areaMutex->OK()) {
    // Without its lock the area would have no exclusion at all: it is refused.
    status = 301;
    areaEnd = nullptr;
    return;
  }
  ZBN_TRACE(ZBN_TRACE_FLOW, "Shared area %s mapped. ADDRESS = 0x%llX", areaText.c_str(),
            static_cast<unsigned long long>(at(address)));
}

// Writes at the position if the whole record fits between the first position and the area's end.
// On a refusal *end is the position itself, so put can store it without moving the mark.
ZBN_ReturnCode ZBN_Shared_Area::writeRecord(void* position, ZBN_Record* record, void** end) {
  ZBN_POINT("zbncarea", "ZBN_Shared_Area::writeRecord");
  if (end != nullptr) *end = position;
  if (record == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  ZBN_TRACE(ZBN_TRACE_FLOW, "Writing a record in position 0x%llX of shared area %s",
            static_cast<unsigned long long>(at(position)), areaText.c_str());
  uint64_t bytes = static_cast<uint64_t>(record->size());
  // The size is compared with the room left rather than added to the position, which could
  // overflow. With 10 bytes left a record of 10 fits and one of 11 is refused.
  if (at(position) < at(getFirstPosition()) || at(position) > at(areaEnd) || bytes > at(areaEnd) - at(position)) {
    return ZBN_ReturnCode(ZBN_RC_NO_SPACE);
  }
  void* behind = record->put(position);
  if (end != nullptr) *end = behind;
  return ZBN_ReturnCode();
}

ZBN_ReturnCode ZBN_Shared_Area::put(ZBN_Record* record) {
  ZBN_POINT("zbncarea", "ZBN_Shared_Area::put");
  ZBN_ENTRY();
  if (record == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  if (!placed()) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  ZBN_TRACE(ZBN_TRACE_FLOW, "Inserting record in shared area %s", areaText.c_str());
  // A record that has its place is rewritten there: the next position does not move and no lock is
  // taken here.
  if (record->getAddress() != nullptr) return writeRecord(record->getAddress(), record, nullptr);
  if (!lock()) return ZBN_ReturnCode(ZBN_RC_MUTEX);
  // Read under the lock, or two writers could get the same position and overwrite each other's
  // record.
  void* next = getNextPosition();
  void* end = next;
  ZBN_ReturnCode code = writeRecord(next, record, &end);
  setNextPosition(end);
  unlock();
  return code;
}

// Refreshes a record from its own place in the area. A record without an address is left as it is
// and counts as success.
ZBN_ReturnCode ZBN_Shared_Area::get(ZBN_Record* record) {
  if (record == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  if (!placed()) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  void* place = record->getAddress();
  if (place == nullptr) return ZBN_ReturnCode();
  if (at(place) < at(getFirstPosition()) || record->get(place, areaEnd) == nullptr) {
    return ZBN_ReturnCode(ZBN_RC_NOT_FOUND);
  }
  return ZBN_ReturnCode();
}

// Collects copies of the records newer than the stamp. It does not take the area's lock. When it
// stops with an error, the copies collected so far stay in the collection.
ZBN_ReturnCode ZBN_Shared_Area::read(RWCollection* collection, _TimeStamp stamp) {
  ZBN_POINT("zbncarea", "ZBN_Shared_Area::read");
  ZBN_ENTRY();
  if (collection == nullptr) return ZBN_ReturnCode(ZBN_RC_NULL_ARGUMENT);
  if (!placed()) return ZBN_ReturnCode(ZBN_RC_UNUSABLE);
  ZBN_ReturnCode code;
  void* position = getFirstPosition();
  // readRecord returns null only together with an error code, so a null position ends the loop
  // before it is used.
  while (code.getCode() == 0) {
    // The high-water mark as written now, never beyond the area.
    getHeader();
    uintptr_t limit = at(address) + static_cast<uint32_t>(header.lastOffset < 0 ? 0 : header.lastOffset);
    // A negative mark, or one behind the area, is replaced by the area's end: in an area of 4096
    // bytes both -1 and 5000 give 4096.
    if (header.lastOffset < 0 || limit > at(areaEnd)) limit = at(areaEnd);
    if (at(position) >= limit) break;
    const void* end = reinterpret_cast<const void*>(limit);
    // Read as the base class just to learn the type; the matching case reads the same position
    // again as the full record.
    ZBN_Record scratch;
    if (scratch.get(position, end) == nullptr) {
      code = ZBN_ReturnCode(ZBN_RC_NOT_FOUND);
      break;
    }
    switch (scratch.type()) {
      case ZBN_RT_RESOURCE:
        position = readRecord<ZBN_REIR>(position, end, stamp, collection, code);
        break;
      case ZBN_RT_BROKER:
        position = readRecord<ZBN_BRIR>(position, end, stamp, collection, code);
        break;
      case ZBN_RT_EXECUTION_GROUP:
        position = readRecord<ZBN_EGIR>(position, end, stamp, collection, code);
        break;
      case ZBN_RT_MESSAGE_FLOW:
        position = readRecord<ZBN_MFIR>(position, end, stamp, collection, code);
        break;
      case ZBN_RT_NODE:
        position = readRecord<ZBN_NOIR>(position, end, stamp, collection, code);
        break;
      case ZBN_RT_STATISTICS:
        position = readRecord<ZBN_STIR>(position, end, stamp, collection, code);
        break;
      case ZBN_RT_EVENT_TEMPLATE:
        position = readRecord<ZBN_EVTR>(position, end, stamp, collection, code);
        break;
      case ZBN_RT_EVENT_DATA:
        position = readRecord<ZBN_EVDR>(position, end, stamp, collection, code);
        break;
      case ZBN_RT_EVENT:
        position = readRecord<ZBN_EVIR>(position, end, stamp, collection, code);
        break;
      default:
        // The walk cannot go on, because the length of a record of unknown type is not known.
        code = ZBN_ReturnCode(ZBN_RC_NOT_FOUND);
    }
  }
  return code;
}

void ZBN_Shared_Area::dump() {
  ZBN_POINT("zbncarea", "ZBN_Shared_Area::dump");
  ZBN_String title = ZBN_Format_Message("Area : %s", areaText.c_str());
  ZBN_TraceLine(&RAS1__EPB_, __LINE__, title);
  if (!placed()) return;
  int bytes = static_cast<int>(areaEnd - address);
  ZBN_TRACE(ZBN_TRACE_FLOW, "address = 0x%llX, size = %i", static_cast<unsigned long long>(at(address)), bytes);
  ZBN_DumpMemory(address, bytes, nullptr);
}

// Copies the smaller of the area and the buffer, from the header on; the rest of a larger buffer
// stays untouched. Nothing tells the caller when the lock was not had and nothing was copied.
void ZBN_Shared_Area::copyTo(void* buffer, unsigned int length) {
  ZBN_POINT("zbncarea", "ZBN_Shared_Area::copyTo");
  if (buffer == nullptr || !placed()) return;
  if (!lock()) return;
  size_t bytes = static_cast<size_t>(areaEnd - address);
  if (bytes > length) bytes = length;
  ZBN_TRACE(ZBN_TRACE_FLOW, "memcpy 0x%llX 0x%llX %d", static_cast<unsigned long long>(at(buffer)),
            static_cast<unsigned long long>(at(address)), static_cast<int>(bytes));
  std::memcpy(buffer, address, bytes);
  unlock();
}

// Can be nested: the owning thread just raises the count, so put works inside a caller's lock.
// Each success needs its own unlock; after two locks the first unlock leaves the count at 1 and
// the second releases the mutex. On a timeout owner and count stay unchanged.
int ZBN_Shared_Area::lock(double waitSeconds) {
  pthread_t self = getThreadId();
  // Only this thread ever stores its own id, so the test needs no lock.
  if (pthread_equal(owner.load(), self)) {
    ++count;
    return 1;
  }
  if (areaMutex != nullptr && !ZBN_GetLock(areaMutex, waitSeconds)) return 0;
  owner.store(self);
  count = 1;
  return 1;
}

void ZBN_Shared_Area::unlock() {
  if (--count > 0) return;
  // Cleared before the mutex is released. Afterwards another thread may already have stored its
  // id, and a late store would wipe it out.
  owner.store(0);
  count = 0;
  if (areaMutex != nullptr) areaMutex->release();
}

ZBN_Stats_Area::ZBN_Stats_Area(const ZBN_String& uuid) : ZBN_Shared_Area(statsAreaName(uuid)) {
  setAreaEyecatcher("zbncstar");
}

}  // namespace zbn
