// The per-thread internal trace: a ring of the latest function entries and
// exits, and a stack of the functions currently entered. Recording copies
// fixed-size entries into arrays reserved once; nothing is allocated per entry.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <vector>

#include "rw/cstring.h"
#include "zgt/framework/environment.h"
#include "zgt/framework/memory_manager.h"

namespace zgt {

class CMInternalTraceEntry : public CMMemoryManager {
 public:
  CMInternalTraceEntry() = default;
  CMInternalTraceEntry(const char* file, const char* function, _ZDWInternalTraceType type, va_list arguments);
  CMInternalTraceEntry(const CMInternalTraceEntry&) = default;
  CMInternalTraceEntry& operator=(const CMInternalTraceEntry&) = default;
  ~CMInternalTraceEntry() override = default;

  // Copies at most 19 and 119 characters.
  void setName(const char* file, const char* function);
  const char* getFileName() const { return file_; }
  const char* getFunctionName() const { return function_; }
  _ZDWInternalTraceType getType() const { return type_; }
  int getParameter() const { return parameter_; }
  void print() const;

 private:
  char file_[20] = {};
  char function_[120] = {};
  _ZDWInternalTraceType type_ = ZDWTraceEntry;
  int parameter_ = 0;
};

class CMStackTraceEntry : public CMInternalTraceEntry {
 public:
  CMStackTraceEntry() = default;
  CMStackTraceEntry(const char* file, const char* function, int depth);
  CMStackTraceEntry(const CMInternalTraceEntry& entry, int depth) : CMInternalTraceEntry(entry), depth_(depth) {}
  CMStackTraceEntry(const CMStackTraceEntry&) = default;
  CMStackTraceEntry& operator=(const CMStackTraceEntry&) = default;
  ~CMStackTraceEntry() override = default;

  // Equal when both names are equal byte for byte.
  bool operator==(const CMStackTraceEntry& other) const;
  int getDepth() const { return depth_; }
  void print() const;

 private:
  int depth_ = 0;
};

class CMInternalTraceTable : public CMMemoryManager {
 public:
  // n entries in the ring and in the stack; below 1 gives 500. Their room is
  // reserved whole, but an entry is made only when it is first recorded: a
  // thread's table costs what the thread records, not its size.
  explicit CMInternalTraceTable(int n);
  ~CMInternalTraceTable() override = default;
  CMInternalTraceTable(const CMInternalTraceTable&) = delete;
  CMInternalTraceTable& operator=(const CMInternalTraceTable&) = delete;

  void newTraceEntry(const char* file, const char* function, _ZDWInternalTraceType type, va_list arguments);
  void print() const;
  void printStackDump() const;
  int getSourceFileAndFunctionName(RWCString& file, RWCString& function, int depth) const;

  int stackDepth() const { return static_cast<int>(stack_.size()); }

 private:
  size_t size_;
  // Filled up to size_ in order, then overwritten from next_ on.
  std::vector<CMInternalTraceEntry> ring_;
  size_t next_ = 0;  // slot the next entry is written to
  int wrapped_ = 0;  // 1 once writing went back to the start
  std::vector<CMStackTraceEntry> stack_;  // the innermost entry last; at most size_
};

}  // namespace zgt
