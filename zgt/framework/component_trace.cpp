/*
 * Keeps a bounded in-memory trace and prints it on demand. Each entry records a creation time, a
 * thread id and a list of titled byte values that it owns; the trace in turn owns its entries and
 * drops the oldest when an insert passes the limit. Printing goes down the same levels: the trace
 * walks its entries, an entry writes its heading line, and each argument is dumped in hexadecimal.
 * Inserting and printing share one mutex, so an entry is not deleted while it is being printed.
 */
#include "zgt/framework/component_trace.h"

#include <pthread.h>

#include <cstdio>

#include "rw/factory.h"
#include "zgt/framework/function_trace.h"
#include "zgt/framework/protected_region.h"
#include "zgt/framework/snap_hex.h"

namespace zgt {

RWDEFINE_COLLECTABLE(CMComponentTraceEntry, CMComponentTraceEntryID)
RWDEFINE_COLLECTABLE(CMComponentTraceEntryArgument, CMComponentTraceEntryArgumentID)

namespace {

constexpr const char* kUnit = "ZDWCCMCT";

// Runs body under the trace's mutex in a region that releases it once on
// every path.
template <typename Body>
void underMutex(CMMutex& mutex, const char* function, Body body) {
  // Taken outside the region, so a failure to get the mutex does not reach the handler that
  // releases it.
  mutex.get();
  bool held = true;
  CMProtectedRegion(
      kUnit, function, CMRegionPropagating,
      [&] {
        body();
        // Cleared before the release, so a release that raises is not repeated by the handler. If
        // body raises, held is still true and the handler releases.
        held = false;
        mutex.release();
      },
      [&](const CMException&) {
        if (held) mutex.release();
      });
}

}  // namespace

// Arguments.

CMComponentTraceEntryArgument::CMComponentTraceEntryArgument(const char* title, const void* value, int32_t length)
    : title_(title != nullptr ? title : ""),
      value_(value != nullptr && length > 0 ? RWCString(static_cast<const char*>(value), static_cast<size_t>(length))
                                            : RWCString()) {}

void CMComponentTraceEntryArgument::print() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMComponentTraceEntryArgument::print", ZDW_TRACE_MINOR);
  // The stored length is passed along, so a value with zero bytes inside is not cut at the first
  // one.
  SnapHex(value_.data(), static_cast<int>(value_.length()), title_.data(), nullptr, nullptr, 0);
}

// Entries.

CMComponentTraceEntry::CMComponentTraceEntry() : threadId_(pthread_self()) {}

// The assignment replaces the calling thread's id, so a copy names the thread of the original
// entry.
CMComponentTraceEntry::CMComponentTraceEntry(const CMComponentTraceEntry& other)
    : CMCollectable(other), threadId_(pthread_self()) {
  *this = other;
}

CMComponentTraceEntry& CMComponentTraceEntry::operator=(const CMComponentTraceEntry& other) {
  // Without this test, self-assignment would destroy the arguments it is about to copy.
  if (this == &other) return *this;
  creationTime_ = other.creationTime_;
  threadId_ = other.threadId_;
  arguments_.clearAndDestroy();
  RWSlistCollectablesIterator next(const_cast<RWSlistCollectables&>(other.arguments_));
  while (RWCollectable* argument = next()) {
    // Each entry destroys its own arguments, so they are cloned; shared pointers would be deleted
    // twice.
    arguments_.append(new CMComponentTraceEntryArgument(*static_cast<CMComponentTraceEntryArgument*>(argument)));
  }
  return *this;
}

CMComponentTraceEntry::~CMComponentTraceEntry() { arguments_.clearAndDestroy(); }

RWCString CMComponentTraceEntry::getTimeString() const { return creationTime_.getTime().asString(); }

RWCString CMComponentTraceEntry::getThreadIdString() const {
  char text[32];
  std::snprintf(text, sizeof text, "%lx", threadId_);
  return RWCString(text);
}

void CMComponentTraceEntry::print() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMComponentTraceEntry::print", ZDW_TRACE_MINOR);
  RWCString line = getTimeString();
  line += " ";
  line += getTraceEntryType();
  line += " Thread ";
  line += getThreadIdString();
  ZGT_TRACE_LINE("%s", line.data());
  RWSlistCollectablesIterator next(const_cast<RWSlistCollectables&>(arguments_));
  while (RWCollectable* argument = next()) static_cast<CMComponentTraceEntryArgument*>(argument)->print();
}

void CMComponentTraceEntry::newArgument(const char* title, const void* value, int32_t length) {
  newArgument(new CMComponentTraceEntryArgument(title, value, length));
}

// Takes ownership: the argument must come from new and belong to no other entry. No mutex is held
// here, so arguments are to be added before the entry is inserted in a trace that other threads
// may print.
void CMComponentTraceEntry::newArgument(CMComponentTraceEntryArgument* argument) {
  ZGT_TRACE_FUNCTION(kUnit, "CMComponentTraceEntry::newArgument", ZDW_TRACE_MINOR);
  arguments_.append(argument);
}

// The trace.

CMComponentTrace::~CMComponentTrace() { clearAndDestroy(); }

RWCollectable* CMComponentTrace::insert(RWCollectable* entry) {
  ZGT_TRACE_FUNCTION(kUnit, "CMComponentTrace::insert", ZDW_TRACE_MINOR);
  RWCollectable* result = nullptr;
  underMutex(mutex_, "CMComponentTrace::insert", [&] {
    // The qualified call reaches the base queue instead of this method again. The loop then
    // deletes from the front: with a limit of 3 and 3 entries held, the insert makes 4 and the
    // oldest goes. A limit of 0 or below keeps nothing, not even the new entry.
    result = RWSlistCollectablesQueue::insert(entry);
    while (entries() > static_cast<size_t>(maxEntries_ < 0 ? 0 : maxEntries_)) delete get();
  });
  return result;
}

void CMComponentTrace::print() const {
  ZGT_TRACE_FUNCTION(kUnit, "CMComponentTrace::print", ZDW_TRACE_PUBLIC);
  underMutex(mutex_, "CMComponentTrace::print", [&] {
    ZGT_TRACE_LINE("%s", getTraceTitle().data());
    RWSlistCollectablesIterator next(const_cast<CMComponentTrace&>(*this));
    while (RWCollectable* entry = next()) static_cast<CMComponentTraceEntry*>(entry)->print();
  });
}

void CMComponentTrace::printForThread(const unsigned long* threadId) const {
  ZGT_TRACE_FUNCTION(kUnit, "CMComponentTrace::printForThread", ZDW_TRACE_PUBLIC);
  underMutex(mutex_, "CMComponentTrace::printForThread", [&] {
    RWCString header = getTraceTitle();
    char text[48];
    // A 64-bit id needs at most 16 hex digits, so the text takes up to 33 bytes with its
    // terminator and fits in 48.
    std::snprintf(text, sizeof text, " for thread id %lx ", *threadId);
    header += text;
    ZGT_TRACE_LINE("%s", header.data());
    RWSlistCollectablesIterator next(const_cast<CMComponentTrace&>(*this));
    while (RWCollectable* entry = next()) {
      auto* traceEntry = static_cast<CMComponentTraceEntry*>(entry);
      // Ids are compared by value. The system may reuse the id of a finished thread, so entries of
      // an earlier thread can match too.
      if (*traceEntry->getThreadId() == *threadId) traceEntry->print();
    }
  });
}

}  // namespace zgt
