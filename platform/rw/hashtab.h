// RWHashTable: collectables spread over a fixed number of buckets by
// hash() modulo the bucket count (64 by default); a bucket keeps its elements
// in insertion order and equal elements may coexist. The table never resizes
// itself. Iteration goes bucket by bucket, so its order has nothing to do with
// the order of insertion.
#pragma once

#include <vector>

#include "rw/colclass.h"

class RWHashTable : public RWCollection {
 public:
  // A bucket count of 0 is taken as 1.
  explicit RWHashTable(size_t buckets = DEFAULT_CAPACITY);

  RWCollectable* insert(RWCollectable* object) override;
  RWCollectable* find(const RWCollectable* probe) const override;
  RWCollectable* remove(const RWCollectable* probe) override;
  size_t occurrencesOf(const RWCollectable* probe) const override;
  size_t entries() const override { return count_; }
  void clear() override;
  void apply(void (*fn)(RWCollectable*, void*), void* data) override;

  size_t buckets() const { return table_.size(); }
  // The bucket an object goes to.
  size_t bucketOf(const RWCollectable* object) const { return object->hash() % table_.size(); }

 private:
  friend class RWHashTableIterator;
  using Bucket = std::vector<RWCollectable*>;
  std::vector<Bucket> table_;
  size_t count_ = 0;
};

// Each call of operator() returns the next element in bucket order, null after
// the last. remove() takes the current element out; the walk goes on after it.
class RWHashTableIterator {
 public:
  explicit RWHashTableIterator(RWHashTable& table) : table_(&table) {}
  RWCollectable* operator()();
  RWCollectable* key() const;
  RWCollectable* remove();
  void reset();

 private:
  RWHashTable* table_;
  size_t bucket_ = 0;
  size_t slot_ = 0;       // position after the current element within the bucket
  bool onElement_ = false;
};
