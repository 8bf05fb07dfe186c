// The samples of the flow-statistics tables: the user-statistics identifier
// of the request ("STAT_UID"), the history switch of historical collection,
// the row-filler loop per broker and the optional output in name order
// through row-holders sorted once the broker is read. Templates over the agent,
// broker and request types, run by the collectors with ZBNAgent and
// ZBN_Broker_Collector and by the tests with doubles.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "agf/egg1.h"
#include "agf/qnagf.h"
#include "agf/ras1.h"
#include "collector_frame.h"
#include "rw/colclass.h"
#include "rw/factory.h"
#include "zbn/broker/broker_data_handle.h"
#include "zbn/runtime/exceptions.h"
#include "zbn/runtime/exception_handler.h"
#include "zbn/runtime/column_utilities.h"

namespace zbn {

// The "STAT_UID" term of a request: any operator; the value as written (at
// most 20 bytes, over 20 blanks; echoed in every row) and, unscrambled with
// its blanks removed, the identifier of the user statistics to read.
class StatisticsUserId {
 public:
  static constexpr int kLength = 20;

  template <class Request>
  void read(Request* request, RAS1_EPB* trace) {
    std::memset(raw_, ' ', kLength);
    raw_[kLength] = '\0';
    std::memset(id_, 0, sizeof id_);
    length_ = 0;
    request->ResetFilterInfo();  // the request's other filters may have been read first
    FLT1_FILTERINFO* term = nullptr;
    while (request->GetFilterInfo(&term) == 0) {
      if (term == nullptr || term->column == nullptr || std::strcmp(term->column, "STAT_UID") != 0) continue;
      if (term->value == nullptr) continue;
      length_ = std::min<int>(term->valueLength, kLength);
      std::memcpy(raw_, term->value, static_cast<size_t>(length_));
    }
    request->ResetFilterInfo();
    if (length_ == 0) return;
    char work[kLength + 1] = {};
    std::memcpy(work, raw_, static_cast<size_t>(length_));
    EGG1_UnScramble(work, length_, 1);
    int used = 0;
    for (int i = 0; i < kLength && work[i] != '\0'; ++i)
      if (work[i] != ' ') id_[used++] = work[i];
    if (trace != nullptr && (RAS1_Sync(trace) & RAS1_DETAIL) != 0)
      RAS1_Printf(trace, __LINE__, "unscram_statUID: %s; length: %d; valuelen: %d\n", id_,
                  static_cast<int>(std::strlen(id_)), length_);
  }
  const char* raw() const { return raw_; }
  char* id() { return id_; }
  int length() const { return length_; }

 private:
  char raw_[kLength + 1] = {};
  char id_[kLength + 1] = {};
  int length_ = 0;
};

// What a statistics request reads once, at its creation.
struct StatisticsRequestKind {
  int history = 0;
  int interval = 0;
};

template <class Request>
StatisticsRequestKind readStatisticsRequestKind(Request* request) {
  StatisticsRequestKind kind;
  kind.history = isHistoricalCollection(request->SituationName());
  if (kind.history != 0) kind.interval = static_cast<int>(request->Interval());
  return kind;
}

// Historical collection switches statistics history on in every broker
// collector at the request's creation (.005 and .006 of the keys).
template <class Broker, class Agent>
void switchStatisticsHistoryOn(Agent* agent, const ProbeKeys& keys, const StatisticsRequestKind& kind) {
  if (kind.history == 0) return;
  forEveryBrokerCollector<Broker>(agent, keys.key(5), keys.key(6), [](Broker* broker) { broker->setStatsHistoryOn(); });
}

// A copy of one row, ordered by the row's UTF-8 name columns compared
// case-folded over their whole width.
template <class Row, RWClassID Id, char (Row::*... Keys)[256]>
class SortedStatisticsRow : public RWCollectable {
 public:
  static constexpr RWClassID myAtom = Id;
  static constexpr int kKeyWidth = 256;
  static RWClassID classIsA() { return myAtom; }
  SortedStatisticsRow() = default;
  explicit SortedStatisticsRow(const Row* row) { std::memcpy(&row_, row, sizeof row_); }
  RWClassID isA() const override { return myAtom; }
  RWCollectable* newSpecies() const override { return new SortedStatisticsRow; }
  RWCollectable* copy() const override { return new SortedStatisticsRow(&row_); }
  int compareTo(const RWCollectable* other) const override {
    const Row& theirs = static_cast<const SortedStatisticsRow*>(other)->row_;
    int result = 0;
    // The comparison also looks at the byte at index n: 255 covers the
    // column's 256 bytes and never the column after it.
    ((result = result != 0 ? result : ZBNUTF8strincmp(row_.*Keys, theirs.*Keys, kKeyWidth - 1)), ...);
    return result;
  }
  Row* getRowData() { return &row_; }
  static RWCollectable* create() { return new SortedStatisticsRow; }

 private:
  Row row_{};
};

// Registers a row-holder class with the class library's factory by id and
// name for the life of the program.
template <class Holder>
class SortedRowRegistration {
 public:
  explicit SortedRowRegistration(const char* name) {
    getRWFactory()->addFunction(&Holder::create, Holder::myAtom, name);
  }
  ~SortedRowRegistration() { getRWFactory()->removeFunction(Holder::myAtom); }
  SortedRowRegistration(const SortedRowRegistration&) = delete;
  SortedRowRegistration& operator=(const SortedRowRegistration&) = delete;
};

// The location tags of one collector's allocation failures.
struct SortTags {
  const char* vector;
  const char* holder;
};

inline void dropSortAllocationFailure(const char* tag) {
  if (pExcHndlr != nullptr && pExcHndlr->getExcType() == kNewExceptionType) pExcHndlr->handleAndRemove(tag);
}

// Storage taken with the nothrow allocation, as the agent's allocations are;
// a refusal reaches the container as std::bad_alloc.
template <class T>
struct NothrowAllocator {
  using value_type = T;
  NothrowAllocator() = default;
  template <class U>
  NothrowAllocator(const NothrowAllocator<U>&) {}
  T* allocate(size_t n) {
    void* storage = ::operator new(n * sizeof(T), std::nothrow);
    if (storage == nullptr) throw std::bad_alloc();
    return static_cast<T*>(storage);
  }
  void deallocate(T* storage, size_t) { ::operator delete(storage); }
  friend bool operator==(const NothrowAllocator&, const NothrowAllocator&) { return true; }
};

// The rows of one broker in name order: each row is held as a copy while the
// broker is read, and once its data lock is released the copies are sorted
// (stable: equal keys keep their arrival order) and handed on. Without room
// for the holders the rows go on at once in the filler's order; a row whose
// holder cannot be made or kept goes on at once, ahead of the sorted ones.
template <class Holder, class Request, class Row>
class SortedRows {
 public:
  SortedRows(Request* request, bool sorted, const SortTags& tags) : request_(request), tags_(tags) {
    if (!sorted) return;
    try {
      holders_.reserve(RWCollection::DEFAULT_CAPACITY);
      sorting_ = true;
    } catch (const std::bad_alloc&) {
      dropSortAllocationFailure(tags_.vector);
    }
  }
  SortedRows(const SortedRows&) = delete;
  SortedRows& operator=(const SortedRows&) = delete;

  void add(Row* row) {
    if (!sorting_) {
      request_->AddData(row, 1);
      return;
    }
    std::unique_ptr<Holder> holder(new (std::nothrow) Holder(row));
    if (holder == nullptr) {
      dropSortAllocationFailure(tags_.holder);
      request_->AddData(row, 1);
      return;
    }
    try {
      holders_.push_back(std::move(holder));
    } catch (const std::bad_alloc&) {
      dropSortAllocationFailure(tags_.vector);
      request_->AddData(row, 1);
    }
  }
  // Hands the held rows on in key order and lets them go.
  void flush() {
    std::stable_sort(holders_.begin(), holders_.end(),
                     [](const std::unique_ptr<Holder>& a, const std::unique_ptr<Holder>& b) {
                       return a->Holder::compareTo(b.get()) < 0;
                     });
    for (const std::unique_ptr<Holder>& holder : holders_) request_->AddData(holder->getRowData(), 1);
    holders_.clear();
  }

 private:
  Request* request_;
  SortTags tags_;
  bool sorting_ = false;
  std::vector<std::unique_ptr<Holder>, NothrowAllocator<std::unique_ptr<Holder>>> holders_;
};

// Rows go in name order for a historical collection and for requests of sample type 3.
template <class Request>
bool sortsStatisticsRows(Request* request, const StatisticsRequestKind& kind) {
  return kind.history != 0 || request->_get_sampletype() == 3;
}

// Every selected broker of one statistics sample, with ORIGINNODE and
// STAT_UID written into the row and, for a historical collection, the history
// cycle handed on before the broker's data lock is taken.
template <class Agent, class Broker, class Request, class Row, class Visit>
void forEachStatisticsBroker(Agent* agent, Request* request, const ProbeKeys& keys, const StatisticsRequestKind& kind,
                             const StatisticsUserId& userId, Row& row, Visit visit) {
  SubnodeLockHold<Agent> subnodes(agent, keys.key(4));
  if (!subnodes.held()) return;
  forEachBroker<Broker>(subnodes.subnodes(), request, sampleRules(kind.history), sampleKeys(keys), row.originnode,
                        [&](Broker* broker) {
                          std::memcpy(row.stat_uid, userId.raw(), sizeof row.stat_uid);
                          if (kind.history != 0) broker->setStatsHistoryCycle(kind.interval);
                          visit(broker);
                        });
}

// One sample of the broker statistics table: one row per broker.
template <class Agent, class Broker, class Request, class Row>
void sampleBrokerStatisticsRow(Agent* agent, Request* request, const ProbeKeys& keys,
                               const StatisticsRequestKind& kind, StatisticsUserId& userId) {
  Row row{};
  forEachStatisticsBroker<Agent, Broker>(agent, request, keys, kind, userId, row, [&](Broker* broker) {
    withDataAccessLock(broker, keys.key(1), [&] {
      if (broker->getBrokerStats(&row, kind.history, userId.id()) != 0) request->AddData(&row, 1);
    });
  });
}

// One sample of a walking statistics table: per broker the filler called
// until it reports the end, each row handed on at once or, when sorting, in
// name order after the data lock is released.
// fill(broker, row, iterators, position) gives 1 per row.
template <class Agent, class Broker, class Holder, class Request, class Row, class Fill>
void sampleStatisticsRows(Agent* agent, Request* request, const ProbeKeys& keys, const StatisticsRequestKind& kind,
                          const StatisticsUserId& userId, bool sorting, const SortTags& tags, Fill fill) {
  Row row{};
  forEachStatisticsBroker<Agent, Broker>(agent, request, keys, kind, userId, row, [&](Broker* broker) {
    SortedRows<Holder, Request, Row> rows(request, sorting, tags);
    withDataAccessLock(broker, keys.key(1), [&] {
      brokerDataHandle iterators;
      brokerDataHandle position;
      while (fill(broker, &row, &iterators, &position) != 0) rows.add(&row);
    });
    rows.flush();
  });
}

}  // namespace zbn
