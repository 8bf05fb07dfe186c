// The component trace: the most recent events of one component in memory, each
// with its time, its thread and titled raw byte values, printed to the trace
// log on demand. Owners derive their trace (title) and entry (type text).
#pragma once

#include <cstdint>

#include "rw/cstring.h"
#include "rw/slistcol.h"
#include "zgt/framework/collectable.h"
#include "zgt/framework/memory_manager.h"
#include "zgt/framework/mutex.h"
#include "zgt/framework/time.h"

namespace zgt {

class CMComponentTraceEntryArgument : public CMCollectable {
  RWDECLARE_COLLECTABLE(CMComponentTraceEntryArgument)

 public:
  CMComponentTraceEntryArgument() = default;
  CMComponentTraceEntryArgument(const char* title, const void* value, int32_t length);
  CMComponentTraceEntryArgument(const CMComponentTraceEntryArgument& other) = default;
  CMComponentTraceEntryArgument& operator=(const CMComponentTraceEntryArgument& other) = default;
  ~CMComponentTraceEntryArgument() override = default;

  // The value's hexadecimal dump under the title.
  virtual void print() const;
  virtual const RWCString& getTitle() const { return title_; }
  virtual const RWCString& getValue() const { return value_; }

 private:
  RWCString title_;
  RWCString value_;
};

class CMComponentTraceEntry : public CMCollectable {
  RWDECLARE_COLLECTABLE(CMComponentTraceEntry)

 public:
  CMComponentTraceEntry();
  CMComponentTraceEntry(const CMComponentTraceEntry& other);
  CMComponentTraceEntry& operator=(const CMComponentTraceEntry& other);
  ~CMComponentTraceEntry() override;

  virtual RWCString getTimeString() const;
  virtual RWCString getThreadIdString() const;
  virtual RWCString getTraceEntryType() const { return RWCString(); }
  // The line "time type Thread id", then every argument's dump.
  virtual void print() const;
  virtual void newArgument(const char* title, const void* value, int32_t length);
  // The entry takes the argument over.
  virtual void newArgument(CMComponentTraceEntryArgument* argument);
  virtual const unsigned long* getThreadId() const { return &threadId_; }

 private:
  CMTime creationTime_;
  RWSlistCollectables arguments_;
  unsigned long threadId_;
};

class CMComponentTrace : public RWSlistCollectablesQueue, public CMMemoryManager {
 public:
  explicit CMComponentTrace(int32_t maxEntries) : maxEntries_(maxEntries) {}
  CMComponentTrace(const CMComponentTrace&) = delete;
  CMComponentTrace& operator=(const CMComponentTrace&) = delete;
  ~CMComponentTrace() override;

  using CMMemoryManager::operator new;
  using CMMemoryManager::operator delete;

  // Takes the entry over and drops the oldest ones beyond the maximum.
  RWCollectable* insert(RWCollectable* entry) override;
  virtual RWCString getTraceTitle() const { return RWCString(); }
  virtual void print() const;
  virtual void printForThread(const unsigned long* threadId) const;

 private:
  mutable CMMutex mutex_;
  int32_t maxEntries_;
};

}  // namespace zgt
