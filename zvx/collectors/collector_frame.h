// What every collector shares: the first-n/last-n counts read from the
// request, the allocation default, and the sample that walks a list of the
// model under the resource lock into rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "agf/qnagf.h"
#include "zvx/collectors/circular_buffer.h"
#include "zvx/collectors/collector_trace.h"

namespace zvx {

// The sample type for which the framework's requests carry row limits.
inline constexpr int kSnapshotSampleType = 3;
// Rows the generated base allocates first, and the most a list asks for.
inline constexpr uint32_t kInitialAllocation = 6;
inline constexpr uint32_t kMaxAllocationDefault = 500;

// First-n and last-n counts of a request (0 = not requested) and its sample
// type; and whether its filter tests any column (without such a term every
// row satisfies it).
struct RowLimits {
  int32_t firstn = 0;
  int32_t lastn = 0;
  int32_t sampletype = 0;
  bool filterTestsColumns = true;

  bool any() const { return firstn != 0 || lastn != 0; }
  int32_t capacity() const { return firstn != 0 ? firstn : lastn; }
};

// Reads a "FIRST;ROWS;n" or "LAST;ROWS;n" value into the two counts.
using RowLimitParser = void (*)(const char* value, int* first, int* last);

// The value of a text filter term, without trailing blanks, terminated, cut
// to the destination's size - 1 characters.
void CopyFilterText(char* destination, int size, const FLT1_FILTERINFO& term);

// A term that selects what a table acts on (a queue, a message, a command)
// must be taken whole: cut, it would name something nobody named. Its text is
// the value without trailing blanks and NULs; it fits when the term is a plain
// equality (a "not equal" or a range names nothing to act on) and that text is
// at most width characters and holds no NUL. A term that does not fit is
// refused: the sample does nothing and returns one row with this status,
// inserted as it is (no row could satisfy the term), and message 60 names the
// term.
inline constexpr int32_t kRefusedTermStatus = 9100;
bool TermFits(const FLT1_FILTERINFO& term, int width);
// "COLUMN=value" (or the term's other comparison) for message 60: the value
// whole up to 64 characters, else its first 64 and its length; control
// characters shown as '?'.
std::string DescribeTerm(const FLT1_FILTERINFO& term);
// Message 60, "Component <component> invalid table index, value=<term>".
void LogRefusedTerm(const char* component, const std::string& term);

// One "PARMA" term's value, without trailing blanks and cut to 63
// characters, passed to parse with *first and *last.
void ReadRowLimitTerm(const FLT1_FILTERINFO& term, int* first, int* last, RowLimitParser parse);
// Takes the sample type from the request and, for sample type 3 only, every
// "PARMA" term in turn through ReadRowLimitTerm (a later term overrides an
// earlier one for the same count, and both counts can end up set), and notes
// whether any other term tests a column.
void ReadRowLimits(qnagf& request, RowLimits& limits, RowLimitParser parse);

// Sample type 3 without counts: when the source list holds more elements than
// the initial allocation, lets the framework allocate them at once (at most 500).
// countElements is only called when it matters; it takes the resource lock itself.
template <class CountElements>
void ApplyAllocationDefault(qnagf& request, const RowLimits& limits, CountElements countElements,
                            const CollectorTrace& trace) {
  if (limits.sampletype != kSnapshotSampleType || limits.any()) return;
  const uint32_t elements = countElements();
  if (elements <= kInitialAllocation) return;
  const uint32_t rows = std::min(elements, kMaxAllocationDefault);
  request.SetAllocationDefault(rows);
  if (trace.detail()) RAS1_Printf(&trace.point(), __LINE__, "Set allocation default: %d\n", static_cast<int>(rows));
}

// Logs message 3, "Error allocating new storage for <what>", when there is a log.
void LogNoStorage(const char* what);

// One sample over a list of the model. The source gives:
//   lock(), unlock()     the resource lock (LockResources): lock() false when
//                        the agent's stop refused it, and the sample gets no rows
//   first(), next()      open the walk (mode 1) and step it (mode 2): true while a record is current
//   end()                end the walk early (mode 3)
//   fill(row)            the current record's columns of the row
//   count() (optional)   how many records the walk returns at most, under the lock
//   skip(n) (optional)   pass the current record and the n - 1 after it without
//                        building them; true while a record is current. Only
//                        for a source whose walk returns exactly count() records
// The constant columns are the caller's, filled before. Without counts every
// row goes to AddData under the lock; with counts the satisfying rows go to a
// circular buffer (a first-n walk stops after the n-th) that is delivered
// after the lock is released. A last-n sample whose filter every row satisfies
// keeps the last n records whatever they hold: a source that can skip builds
// only those.
template <class Agent, class Row, class Source>
void SampleList(Agent& agent, Row& row, Source& source, const RowLimits& limits) {
  if (!source.lock()) return;
  bool current = source.first();
  CircularBuffer<Row>* buffer = nullptr;
  if (limits.any()) {
    buffer = new CircularBuffer<Row>(limits.capacity());
    if (buffer == nullptr || buffer->Valid() == 0) {
      LogNoStorage("Circular Buffer");
      source.end();
      delete buffer;
      source.unlock();
      return;
    }
  }
  // Every row of the list may go out: the framework makes room for them at once.
  if constexpr (requires { source.count(); }) {
    if (buffer == nullptr && current) agent.ExpectRows(source.count());
  }
  if constexpr (requires { source.count(); source.skip(size_t{1}); }) {
    if (buffer != nullptr && limits.firstn == 0 && !limits.filterTestsColumns && current) {
      const size_t elements = source.count();
      const size_t last = static_cast<size_t>(limits.lastn);
      if (elements > last) current = source.skip(elements - last);
    }
  }
  int32_t kept = 0;
  while (current) {
    if (limits.firstn != 0 && kept >= limits.firstn) break;
    source.fill(row);
    if (buffer == nullptr) {
      agent.AddData(&row, 1);
    } else if (agent.IsRowException(&row) != 0) {
      buffer->Put(row);
      ++kept;
    }
    current = source.next();
  }
  source.unlock();
  if (buffer != nullptr) {
    while (Row* held = buffer->Get()) {
      if (agent.InsertRow(reinterpret_cast<char*>(held)) != 0) break;
    }
    delete buffer;
  }
  if (current) source.end();
}

}  // namespace zvx
