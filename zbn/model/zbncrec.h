// ZBN_Record: the base of every record of a broker's segment. In shared
// memory each record begins with the 40-byte header ("RCRD", deleted flag,
// record id, parent id); in process memory it also remembers its place in
// this process's mapping and owns a named lock keyed by its record id.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "rw/collect.h"
#include "rw/hashtab.h"
#include "rw/ordcltn.h"
#include "zbn/model/zbncglbl.h"
#include "zbn/model/zbncmutx.h"
#include "zbn/model/zbncpool.h"
#include "zbn/model/zbncstr.h"

namespace zbn {

enum ZBN_RecordType {
  ZBN_RT_UNTYPED = 0,
  ZBN_RT_RESOURCE = 1,
  ZBN_RT_BROKER = 2,
  ZBN_RT_EXECUTION_GROUP = 3,
  ZBN_RT_MESSAGE_FLOW = 4,
  ZBN_RT_NODE = 5,
  ZBN_RT_STATISTICS = 6,
  ZBN_RT_EVENT_TEMPLATE = 7,
  ZBN_RT_EVENT_DATA = 8,
  ZBN_RT_EVENT = 9,
};

struct ZBN_Record_ID {
  int32_t type;
  uint32_t seconds;
  uint32_t milliseconds;
  uint32_t discriminator;
};
static_assert(sizeof(ZBN_Record_ID) == 16);

struct ZBN_RecordHeader {
  char eyecatcher[4];
  int32_t deleted;
  ZBN_Record_ID recordId;
  ZBN_Record_ID parentId;
};
static_assert(sizeof(ZBN_RecordHeader) == 40);
inline constexpr int kRecordHeaderSize = 40;

class ZBN_Record : public RWCollectable {
  RWDECLARE_COLLECTABLE(ZBN_Record)

 public:
  // Records are made and dropped by the thousand every cycle: from the pool.
  ZBN_POOLED_ALLOCATION
  ZBN_Record(ZBN_RecordType type = ZBN_RT_UNTYPED, int stamp = 0);
  ZBN_Record(const ZBN_Record& other);
  ~ZBN_Record() override;
  ZBN_Record& operator=(const ZBN_Record& other);

  int type() const { return header.recordId.type; }
  const ZBN_Record_ID* getRecordId() const { return &header.recordId; }
  const ZBN_Record_ID* getParentId() const { return &header.parentId; }
  _TimeStamp timeStamp() const { return {header.recordId.seconds, header.recordId.milliseconds}; }
  int getStatus() const { return status; }
  int OK() const { return status == 0; }
  void* getAddress() const { return address; }
  ZBN_Record* setAddress(void* place) {
    address = place;
    return this;
  }
  int isDeleted() const { return header.deleted != 0; }
  int notDeleted() const { return header.deleted == 0; }
  void markDeleted() { header.deleted = 1; }
  void undelete() { header.deleted = 0; }
  void setParent(const ZBN_Record_ID* id);
  int isChildOf(const ZBN_Record* other) const;
  int isNewer(_TimeStamp stamp) const;
  // Gives the record id the current time (the discriminator stays): a ring
  // area stamps a new record under its lock, so that a reader can tell from
  // the area's header stamp which records it has seen.
  void stampNow();
  ZBN_String getStringRecordId() const;
  int isMutexStale() const { return mutexStale.load(); }

  virtual int size() const;
  // Writes the record at p and returns the position behind it.
  virtual void* put(void* p);
  // Reads the record at p and returns the position behind it. With an end,
  // a record that would pass it stops the read: the result is null.
  virtual void* get(void* p, const void* end);
  void* get(void* p) { return get(p, nullptr); }
  virtual void print();

  // Builds the lock named by the record id. Several threads may share one
  // record object (a node with additional instances): the lock is built by
  // one of them and never rebuilt or freed while a thread holds or waits for
  // it; a rebuild that finds it in use waits for the next lock().
  ZBN_ReturnCode initializeMutex();
  // 1 when the caller may go on: the lock is held, or none could be built
  // (the record is used without one). 0 when the lock was not had within
  // the wait (clock seconds): nothing is held and unlock() must not follow.
  int lock(double waitSeconds = kLockWaitSeconds);
  void unlock();
  void cleanup();

 protected:
  int32_t status = 0;
  ZBN_RecordHeader header{};
  ZBN_Name_Mutex* mutex = nullptr;
  void* address = nullptr;
  std::atomic<int32_t> mutexStale{1};

 private:
  ZBN_ReturnCode buildMutex();
  // Guards mutex and mutexUsers: the threads between their lock() and their
  // unlock(), waiting ones included.
  std::mutex mutexGuard;
  int32_t mutexUsers = 0;
};

// A record set: the class library's hash table of records (64 buckets,
// identity hashing); it does not own its records.
class ZBN_Record_Set : public RWHashTable {
 public:
  ZBN_Record_Set() = default;
  void print();
};

class ZBN_Record_Set_Iterator : public RWHashTableIterator {
 public:
  explicit ZBN_Record_Set_Iterator(ZBN_Record_Set& set) : RWHashTableIterator(set) {}
  ZBN_Record* getNext() { return static_cast<ZBN_Record*>((*this)()); }
};

// Records in insertion order (initial capacity 64); it does not own them.
class ZBN_Ordered_Record_Set : public RWOrdered {
 public:
  ZBN_Ordered_Record_Set() : RWOrdered(64) {}
  // The i-th record (checked).
  ZBN_Record* at(size_t i) const { return static_cast<ZBN_Record*>((*this)[i]); }
  void print();
};

class ZBN_Ordered_Record_Set_Iterator : public RWOrderedIterator {
 public:
  explicit ZBN_Ordered_Record_Set_Iterator(ZBN_Ordered_Record_Set& set) : RWOrderedIterator(set) {}
  ZBN_Record* getNext() { return static_cast<ZBN_Record*>((*this)()); }
};

// The date and time text of a time in seconds since 1901 (0 gives "n/a").
ZBN_String ZBN_TimeText1901(uint32_t seconds);

}  // namespace zbn
