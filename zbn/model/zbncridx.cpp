/*
 * Sorts the records by parent id into parallel arrays, so that childrenOf finds a parent's
 * children by binary search; the records stay the set's own and must outlive their use here.
 */
#include "zbn/model/zbncridx.h"

#include <algorithm>

namespace zbn {

namespace {
// Byte order, not numeric order: it only has to group equal ids, and the sort and the search must
// share it.
bool lessId(const ZBN_Record_ID& a, const ZBN_Record_ID& b) { return std::memcmp(&a, &b, sizeof a) < 0; }
}  // namespace

ZBN_Record_Index::ZBN_Record_Index(ZBN_Record_Set& records) { rebuild(records); }

void ZBN_Record_Index::rebuild(ZBN_Record_Set& records) {
  // Each record is touched once: the sort compares the ids copied out of them.
  std::vector<Entry>& entries = entries_;
  entries.clear();
  entries.reserve(records.entries());
  ZBN_Record_Set_Iterator next(records);
  while (ZBN_Record* record = next.getNext()) entries.push_back({*record->getParentId(), record});
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return lessId(a.parent, b.parent); });
  parents_.clear();
  records_.clear();
  parents_.reserve(entries.size());
  records_.reserve(entries.size());
  for (const Entry& entry : entries) {
    parents_.push_back(entry.parent);
    records_.push_back(entry.record);
  }
}

ZBN_Record_Index::Children ZBN_Record_Index::childrenOf(const ZBN_Record_ID* id) const {
  if (id == nullptr || records_.empty()) return {nullptr, nullptr};
  // With parents A, A, B, a search for A gives offsets 0 and 2, the first two records; an unknown
  // id gives an empty range.
  const auto range = std::equal_range(parents_.begin(), parents_.end(), *id, lessId);
  ZBN_Record* const* base = records_.data();
  return {base + (range.first - parents_.begin()), base + (range.second - parents_.begin())};
}

}  // namespace zbn
