/*
 * Spreads pointers over buckets and searches only the bucket that the probe hashes to. Objects
 * that are equal must therefore hash alike, and an element's hash must not change while it is in
 * the table. The iterator shares the buckets and count_ with the table.
 */
#include "rw/hashtab.h"

// At least one bucket is needed because bucketOf() takes the hash modulo the bucket count.
RWHashTable::RWHashTable(size_t buckets) : table_(buckets ? buckets : 1) {}

RWCollectable* RWHashTable::insert(RWCollectable* object) {
  if (object == nullptr) return nullptr;
  table_[bucketOf(object)].push_back(object);
  ++count_;
  return object;
}

RWCollectable* RWHashTable::find(const RWCollectable* probe) const {
  for (RWCollectable* item : table_[bucketOf(probe)])
    if (item->isEqual(probe)) return item;
  return nullptr;
}

RWCollectable* RWHashTable::remove(const RWCollectable* probe) {
  Bucket& bucket = table_[bucketOf(probe)];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if ((*it)->isEqual(probe)) {
      RWCollectable* item = *it;
      bucket.erase(it);
      --count_;
      return item;
    }
  }
  return nullptr;
}

size_t RWHashTable::occurrencesOf(const RWCollectable* probe) const {
  size_t n = 0;
  for (RWCollectable* item : table_[bucketOf(probe)])
    if (item->isEqual(probe)) ++n;
  return n;
}

void RWHashTable::clear() {
  for (Bucket& bucket : table_) bucket.clear();
  count_ = 0;
}

void RWHashTable::apply(void (*fn)(RWCollectable*, void*), void* data) {
  for (Bucket& bucket : table_)
    for (RWCollectable* item : bucket) fn(item, data);
}

// With bucket sizes 0 and 2, the first call skips bucket 0 and returns slot 0 of bucket 1, leaving
// slot_ at 1.
RWCollectable* RWHashTableIterator::operator()() {
  auto& table = table_->table_;
  while (bucket_ < table.size()) {
    if (slot_ < table[bucket_].size()) {
      onElement_ = true;
      return table[bucket_][slot_++];
    }
    ++bucket_;
    slot_ = 0;
  }
  onElement_ = false;
  return nullptr;
}

RWCollectable* RWHashTableIterator::key() const {
  return onElement_ ? table_->table_[bucket_][slot_ - 1] : nullptr;
}

RWCollectable* RWHashTableIterator::remove() {
  if (!onElement_) return nullptr;
  auto& bucket = table_->table_[bucket_];
  RWCollectable* item = bucket[slot_ - 1];
  bucket.erase(bucket.begin() + static_cast<std::ptrdiff_t>(slot_ - 1));
  // The following elements have moved down by one, so stepping back keeps the next call from
  // skipping one.
  --slot_;
  --table_->count_;
  // Until the walk advances, key() and a second remove() give null.
  onElement_ = false;
  return item;
}

void RWHashTableIterator::reset() {
  bucket_ = 0;
  slot_ = 0;
  onElement_ = false;
}
