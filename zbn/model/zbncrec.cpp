/*
 * Copies record headers to and from a mapped area and guards each record object with a named lock
 * whose name is the hex text of its id. An operation that may change the id only sets mutexStale;
 * the lock itself is replaced in the next lock() that finds no other user. mutexGuard protects the
 * lock pointer and the user count for short moments, while the wait for the named lock happens
 * outside it. Each lock() that returns 1 must be paired with one unlock(), or the count never
 * returns to zero and the lock is never rebuilt.
 */
#include "zbn/model/zbncrec.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <random>

#include "rw/factory.h"
#include "rw/rwtime.h"
#include "zbn/model/zbncbyte.h"
#include "zbn/model/zbncrept.h"
#include "zbn/model/zbncwait.h"

namespace zbn {

RWDEFINE_COLLECTABLE(ZBN_Record, 32753)

namespace {

// The last word of a new record id. The plug-in builds draw it from a
// generator seeded once per process (again in a forked child), so that two
// execution groups creating a record in one millisecond still differ; the
// other builds write 0.
uint32_t newDiscriminator() {
#ifdef ZBN_PROFILE_PLUGIN
  static std::mutex lock;
  static std::mt19937 generator;
  static pid_t seededFor = 0;
  std::lock_guard<std::mutex> guard(lock);
  // A forked child inherits the generator's state and would repeat the parent's numbers; the
  // changed process id is what forces the new seed.
  if (seededFor != getpid()) {
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(getpid()),
                       static_cast<unsigned>(ZBN_Timer::nowTime().milliseconds)};
    generator.seed(seed);
    seededFor = getpid();
  }
  return static_cast<uint32_t>(generator());
#else
  return 0;
#endif
}

}  // namespace

ZBN_String ZBN_TimeText1901(uint32_t seconds) {
  if (seconds == 0) return ZBN_String("n/a");
  RWCString text = RWTime(static_cast<unsigned long>(seconds)).asString();
  return ZBN_String(text.data());
}

// With stamp 0 the times and the discriminator keep the zeros of the member initializer.
ZBN_Record::ZBN_Record(ZBN_RecordType type, int stamp) {
  std::memcpy(header.eyecatcher, "RCRD", 4);
  header.recordId.type = type;
  if (stamp != 0) {
    _TimeStamp now = ZBN_Timer::nowTime();
    header.recordId.seconds = now.seconds;
    header.recordId.milliseconds = now.milliseconds;
    header.recordId.discriminator = newDiscriminator();
  }
}

// The lock, its user count and the stale flag are not taken over: the copy starts without a lock
// and stale, so two objects never delete the same ZBN_Name_Mutex.
ZBN_Record::ZBN_Record(const ZBN_Record& other)
    : RWCollectable(other), status(other.status), header(other.header), address(other.address) {}

ZBN_Record::~ZBN_Record() { cleanup(); }

ZBN_Record& ZBN_Record::operator=(const ZBN_Record& other) {
  if (&other == this) return *this;
  header = other.header;
  address = other.address;
  // The id may now differ from the one the present lock is named after.
  mutexStale = 1;
  return *this;
}

void ZBN_Record::setParent(const ZBN_Record_ID* id) {
  if (id != nullptr) std::memcpy(&header.parentId, id, sizeof header.parentId);
}

// Compares all 16 bytes, discriminator included. A parent id that was never set is all zero and
// matches only an id that is all zero.
int ZBN_Record::isChildOf(const ZBN_Record* other) const {
  if (other == nullptr) return 0;
  return std::memcmp(&header.parentId, &other->header.recordId, sizeof(ZBN_Record_ID)) == 0 ? 1 : 0;
}

int ZBN_Record::isNewer(_TimeStamp stamp) const {
  const ZBN_Record_ID& id = header.recordId;
  if (id.seconds > stamp.seconds) return 1;
  return id.seconds == stamp.seconds && id.milliseconds > stamp.milliseconds ? 1 : 0;
}

void ZBN_Record::stampNow() {
  _TimeStamp now = ZBN_Timer::nowTime();
  header.recordId.seconds = now.seconds;
  header.recordId.milliseconds = now.milliseconds;
  mutexStale = 1;
}

ZBN_String ZBN_Record::getStringRecordId() const {
  ZBN_POINT("zbncrec", "ZBN_Record::getStringRecordId");
  char text[33] = {};
  const auto* bytes = reinterpret_cast<const unsigned char*>(&header.recordId);
  // Each call writes two digits and a terminator, which the next call overwrites. The bytes go out
  // in memory order, so on a little-endian machine type 5 begins the text as 05000000.
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
  ZBN_TRACE(ZBN_TRACE_DETAIL, "Record ID %s", text);
  return ZBN_String(text);
}

int ZBN_Record::size() const { return kRecordHeaderSize; }

void* ZBN_Record::put(void* p) {
  // A record with a non-zero status is not written, and p comes back without being advanced.
  if (status != 0 || p == nullptr) return p;
  address = p;
  std::memcpy(p, &header, sizeof header);
  return static_cast<unsigned char*>(p) + kRecordHeaderSize;
}

void* ZBN_Record::get(void* p, const void* end) {
  ZBN_POINT("zbncrec", "ZBN_Record::get");
  if (status != 0 || p == nullptr) return p;
  // Tested before anything is changed, so a refused read leaves the header and the address as they
  // were.
  if (!fits(p, end, kRecordHeaderSize)) return nullptr;
  ZBN_TRACE(ZBN_TRACE_DETAIL, "GET %d bytes from 0x%llX", kRecordHeaderSize,
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  ZBN_Record_ID previous = header.recordId;
  address = p;
  std::memcpy(&header, p, sizeof header);
  // Only a new id makes the lock stale; a changed deleted flag or parent id leaves its name valid.
  if (std::memcmp(&previous, &header.recordId, sizeof previous) != 0) mutexStale = 1;
  return static_cast<unsigned char*>(p) + kRecordHeaderSize;
}

void ZBN_Record::print() {
  ZBN_POINT("zbncrec", "ZBN_Record::print");
  ZBN_TraceLine(&RAS1__EPB_, __LINE__, "   R E C O R D   I D");
  ZBN_DumpMemory(&header, sizeof header, nullptr);
}

ZBN_ReturnCode ZBN_Record::initializeMutex() {
  std::lock_guard<std::mutex> guard(mutexGuard);
  // With users present nothing is built and success is returned; mutexStale keeps its value, so a
  // later lock() can still do the rebuild.
  if (mutexUsers != 0) return ZBN_ReturnCode();
  return buildMutex();
}

// Runs under mutexGuard with no user of the current lock.
ZBN_ReturnCode ZBN_Record::buildMutex() {
  ZBN_POINT("zbncrec", "ZBN_Record::initializeMutex");
  ZBN_String text = getStringRecordId();
  // Cleared first; both failure paths below set it again, so that a later lock() tries once more.
  mutexStale = 0;
  if (mutex != nullptr && mutex->OK() && mutex->getName() == text) return ZBN_ReturnCode();
  delete mutex;
  mutex = new (std::nothrow) ZBN_Name_Mutex(text.getcValue());
  if (mutex == nullptr) {
    mutexStale = 1;
    ZBN_ReportAllocationFailure(&RAS1__EPB_, __LINE__, "ZBN_Record::initializeMutex");
    return ZBN_ReturnCode(ZBN_RC_ALLOCATION);
  }
  if (!mutex->OK()) {
    delete mutex;
    mutex = nullptr;
    mutexStale = 1;
    return ZBN_ReturnCode(ZBN_RC_MUTEX);
  }
  return ZBN_ReturnCode();
}

int ZBN_Record::lock(double waitSeconds) {
  ZBN_POINT("zbncrec", "ZBN_Record::lock");
  ZBN_Name_Mutex* current;
  {
    std::lock_guard<std::mutex> guard(mutexGuard);
    if (mutexStale != 0 && mutexUsers == 0) {
      ZBN_ReturnCode code = buildMutex();
      // A failed build leaves mutex null and is only reported; the caller goes on without a lock.
      if (code) {
        ZBN_String text = ZBN_Format_Message("Error %i building Mutex", code.getCode());
        ZBN_ReportNotice(&RAS1__EPB_, __LINE__, 3, text.getcValue());
      }
    }
    current = mutex;
    // Counted under the guard and before the wait, so that no other lock() replaces the lock that
    // current points to.
    ++mutexUsers;
  }
  // The wait must not run under mutexGuard: the holder needs that guard in unlock() to release the
  // lock. When current is null the count stays raised until unlock() lowers it.
  if (current == nullptr || ZBN_GetLock(current, waitSeconds)) return 1;
  std::lock_guard<std::mutex> guard(mutexGuard);
  // Takes back the count made before the wait, since no unlock() follows a lock() that returns 0.
  --mutexUsers;
  return 0;
}

void ZBN_Record::unlock() {
  std::lock_guard<std::mutex> guard(mutexGuard);
  // The lock cannot have changed since this thread's lock(): it is rebuilt only without users.
  if (mutex != nullptr) mutex->release();
  if (mutexUsers > 0) --mutexUsers;
}

void ZBN_Record::cleanup() {
  std::lock_guard<std::mutex> guard(mutexGuard);
  delete mutex;
  mutex = nullptr;
}

namespace {

template <class Set, class Iterator>
void printSet(Set& set) {
  ZBN_POINT("zbncrec", "ZBN_Record_Set::print");
  Iterator next(set);
  int position = 0;
  int count = static_cast<int>(set.entries());
  // Lines are written per record, so an empty set prints nothing at all.
  while (ZBN_Record* record = next.getNext()) {
    ZBN_String line = ZBN_Format_Message("Record %d of %d", ++position, count);
    ZBN_TraceLine(&RAS1__EPB_, __LINE__, line);
    record->print();
  }
}

}  // namespace

void ZBN_Record_Set::print() { printSet<ZBN_Record_Set, ZBN_Record_Set_Iterator>(*this); }

void ZBN_Ordered_Record_Set::print() {
  printSet<ZBN_Ordered_Record_Set, ZBN_Ordered_Record_Set_Iterator>(*this);
}

}  // namespace zbn
