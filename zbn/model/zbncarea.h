// ZBN_Shared_Area: one area of a broker's segment as one process uses it:
// records back to back behind the 32-byte header, appended under the area
// lock (re-entrant per thread), rewritten in place, read into record sets.
// ZBN_Stats_Area: the statistics area ("zbncstar").
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "rw/colclass.h"
#include "zbn/model/zbncmm.h"
#include "zbn/model/zbncmutx.h"
#include "zbn/model/zbncrec.h"

namespace zbn {

class ZBN_Shared_Memory;

class ZBN_Shared_Area : public ZBN_Memory_Manager {
 public:
  // The area named temporary directory + name, sized by ZBNMemorySize.
  explicit ZBN_Shared_Area(const ZBN_String& name);
  virtual ~ZBN_Shared_Area();
  ZBN_Shared_Area(const ZBN_Shared_Area&) = delete;
  ZBN_Shared_Area& operator=(const ZBN_Shared_Area&) = delete;

  // Finds or places the area in the segment and makes the area lock.
  virtual void init(ZBN_Shared_Memory* segment);
  virtual ZBN_ReturnCode put(ZBN_Record* record);
  virtual ZBN_ReturnCode get(ZBN_Record* record);
  virtual int getType() { return 0; }

  ZBN_ReturnCode writeRecord(void* position, ZBN_Record* record, void** end);
  ZBN_ReturnCode read(RWCollection* collection) { return read(collection, _TimeStamp{0, 0}); }
  // A new copy of every record created after the stamp, in area order.
  ZBN_ReturnCode read(RWCollection* collection, _TimeStamp stamp);
  void dump();
  // Copies the area (at most length bytes) under the area lock.
  void copyTo(void* buffer, unsigned int length);
  // The area lock, re-entrant per thread: 1 when held, 0 when it was not had
  // within the wait (clock seconds) of the named mutex (nothing held, no unlock).
  int lock(double waitSeconds = kLockWaitSeconds);
  void unlock();
  static pthread_t getThreadId() { return pthread_self(); }
  const char* getAreaName() const { return areaText.c_str(); }
  void cleanup();

  int getHoldCount() const { return count; }
  pthread_t getOwner() const { return owner.load(); }
  // The first byte behind the area, as checked when it was placed.
  const unsigned char* getAreaEnd() const { return areaEnd; }

 protected:
  void setAreaEyecatcher(const char* text) { setEyecatcher(text); }

 private:
  bool placed() const { return status == 0 && areaEnd != nullptr; }

  ZBN_String areaName;
  std::string areaText;  // its 8-bit form, made once (threads share the object)
  ZBN_Name_Mutex* areaMutex = nullptr;
  std::atomic<pthread_t> owner{0};
  int32_t count = 0;
  unsigned char* areaEnd = nullptr;
};

class ZBN_Stats_Area : public ZBN_Shared_Area {
 public:
  explicit ZBN_Stats_Area(const ZBN_String& uuid);
  int getType() override { return 1; }
};

}  // namespace zbn
