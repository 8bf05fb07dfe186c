/*
 * Records function entries and exits in two structures at once. The ring takes both kinds and
 * gives them back oldest first; the stack grows on an entry and shrinks on an exit, so it answers
 * which functions are still open. Nothing here locks, so a table must not be used by two threads
 * at the same time.
 */
#include "zgt/framework/internal_trace.h"

#include <cstdio>
#include <cstring>

#include "agf/ras1.h"

namespace zgt {

namespace {
RAS1_EPB tracePoint = RAS1_POINT("ZDWCCMRT", "CMInternalTraceTable");

// snprintf cuts to size and still ends the text with a null; a null source gives an empty name.
void copyName(char* target, size_t size, const char* source) {
  std::snprintf(target, size, "%s", source ? source : "");
}
}  // namespace

CMInternalTraceEntry::CMInternalTraceEntry(const char* file, const char* function, _ZDWInternalTraceType type,
                                           va_list arguments)
    : type_(type) {
  setName(file, function);
  // Takes exactly one int, so a caller must pass one after the type even when there is no value to
  // report.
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

CMInternalTraceTable::CMInternalTraceTable(int n) : size_(n < 1 ? 500 : static_cast<size_t>(n)) {
  ring_.reserve(size_);
  stack_.reserve(size_);
}

void CMInternalTraceTable::newTraceEntry(const char* file, const char* function, _ZDWInternalTraceType type,
                                         va_list arguments) {
  CMInternalTraceEntry entry(file, function, type, arguments);
  if (ring_.size() < size_) {
    ring_.push_back(entry);
  } else {
    ring_[next_] = entry;
  }
  // With size 3, the third entry sets next_ to 0 and wrapped_ to 1; the fourth then replaces slot
  // 0, and print() starts at slot 1, the oldest.
  if (++next_ == size_) {
    wrapped_ = 1;
    next_ = 0;
  }
  if (type == ZDWTraceEntry) {
    if (stack_.size() < size_) stack_.emplace_back(entry, stackDepth());
  } else if (type == ZDWTraceExit) {
    // Built from the stored entry, so its names are cut just like those on the stack. The loop
    // drops the nearest equal entry and those above it, or the whole stack when none is equal.
    const CMStackTraceEntry key(entry, 0);
    while (!stack_.empty()) {
      const bool equal = stack_.back() == key;
      stack_.pop_back();
      if (equal) break;
    }
  }
}

void CMInternalTraceTable::print() const {
  // Oldest first: from next on once the ring has wrapped, else from the start.
  const size_t first = wrapped_ ? next_ : 0;
  for (size_t i = 0; i < ring_.size(); ++i) ring_[(first + i) % ring_.size()].print();
}

void CMInternalTraceTable::printStackDump() const {
  for (auto entry = stack_.rbegin(); entry != stack_.rend(); ++entry) entry->print();
}

int CMInternalTraceTable::getSourceFileAndFunctionName(RWCString& file, RWCString& function, int depth) const {
  if (depth < 0 || stackDepth() <= depth) return 0;
  // Depth 0 is the innermost function: with two on the stack, depth 1 gives index 0.
  const CMStackTraceEntry& entry = stack_[stack_.size() - 1 - static_cast<size_t>(depth)];
  file = entry.getFileName();
  function = entry.getFunctionName();
  return 1;
}

}  // namespace zgt
