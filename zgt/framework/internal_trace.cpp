#include "zgt/framework/internal_trace.h"

#include <cstdio>
#include <cstring>

#include "agf/ras1.h"

namespace zgt {

namespace {
RAS1_EPB tracePoint = RAS1_POINT("ZDWCCMRT", "CMInternalTraceTable");

void copyName(char* target, size_t size, const char* source) {
  std::snprintf(target, size, "%s", source ? source : "");
}
}  // namespace

CMInternalTraceEntry::CMInternalTraceEntry(const char* file, const char* function, _ZDWInternalTraceType type,
                                           va_list arguments)
    : type_(type) {
  setName(file, function);
  parameter_ = va_arg(arguments, int);
}

void CMInternalTraceEntry::setName(const char* file, const char* function) {
  copyName(file_, sizeof file_, file);
  copyName(function_, sizeof function_, function);
}

void CMInternalTraceEntry::print() const {
  RAS1_Printf(&tracePoint, __LINE__, "Trace Entry: File: %s  Function: %s   Type: %s  Parm: 0X%8X ", file_,
              function_, type_ == ZDWTraceExit ? "Exit" : "Entry", static_cast<unsigned>(parameter_));
}

CMStackTraceEntry::CMStackTraceEntry(const char* file, const char* function, int depth) : depth_(depth) {
  setName(file, function);
}

bool CMStackTraceEntry::operator==(const CMStackTraceEntry& other) const {
  return std::strcmp(getFileName(), other.getFileName()) == 0 &&
         std::strcmp(getFunctionName(), other.getFunctionName()) == 0;
}

void CMStackTraceEntry::print() const {
  RAS1_Printf(&tracePoint, __LINE__, "%3i %s %s", depth_, getFileName(), getFunctionName());
}

CMInternalTraceTable::CMInternalTraceTable(int n) {
  if (n < 1) n = 500;
  ringStart_ = new CMInternalTraceEntry[n];
  ringEnd_ = ringStart_ + n;
  next_ = ringStart_;
  stackStart_ = new CMStackTraceEntry[n];
  stackEnd_ = stackStart_ + n;
  stackTop_ = stackStart_;
}

CMInternalTraceTable::~CMInternalTraceTable() {
  delete[] ringStart_;
  delete[] stackStart_;
}

void CMInternalTraceTable::newTraceEntry(const char* file, const char* function, _ZDWInternalTraceType type,
                                         va_list arguments) {
  CMInternalTraceEntry entry(file, function, type, arguments);
  *next_ = entry;
  if (++next_ == ringEnd_) {
    wrapped_ = 1;
    next_ = ringStart_;
  }
  if (type == ZDWTraceEntry) {
    if (stackTop_ < stackEnd_) {
      *stackTop_ = CMStackTraceEntry(entry, stackDepth());
      ++stackTop_;
    }
  } else if (type == ZDWTraceExit) {
    CMStackTraceEntry key(entry, 0);
    while (stackTop_ > stackStart_) {
      --stackTop_;
      if (*stackTop_ == key) break;
    }
  }
}

void CMInternalTraceTable::print() const {
  if (!wrapped_ && next_ == ringStart_) return;
  const CMInternalTraceEntry* entry = wrapped_ ? next_ : ringStart_;
  do {
    entry->print();
    if (++entry == ringEnd_) entry = ringStart_;
  } while (entry != next_);
}

void CMInternalTraceTable::printStackDump() const {
  for (const CMStackTraceEntry* entry = stackTop_; entry > stackStart_;) (--entry)->print();
}

int CMInternalTraceTable::getSourceFileAndFunctionName(RWCString& file, RWCString& function, int depth) const {
  if (depth < 0 || stackDepth() <= depth) return 0;
  const CMStackTraceEntry& entry = stackTop_[-1 - depth];
  file = entry.getFileName();
  function = entry.getFunctionName();
  return 1;
}

}  // namespace zgt
