// The records read from a statistics area indexed by their parent id: each
// level of a tree rebuild finds its children without walking the whole set.
// Children keep the order of the set's walk.
#pragma once

#include <cstring>
#include <vector>

#include "zbn/model/zbncrec.h"

namespace zbn {

class ZBN_Record_Index {
 public:
  ZBN_Record_Index() = default;
  explicit ZBN_Record_Index(ZBN_Record_Set& records);
  ZBN_Record_Index(const ZBN_Record_Index&) = delete;
  ZBN_Record_Index& operator=(const ZBN_Record_Index&) = delete;

  // Some of the records, one after the other.
  struct Children {
    ZBN_Record* const* first;
    ZBN_Record* const* last;
    ZBN_Record* const* begin() const { return first; }
    ZBN_Record* const* end() const { return last; }
    size_t size() const { return static_cast<size_t>(last - first); }
  };
  // The records whose parent id equals the given record id (none for null).
  Children childrenOf(const ZBN_Record_ID* id) const;
  // Indexes these records instead, in the memory of the last index.
  void rebuild(ZBN_Record_Set& records);

 private:
  // The records ordered by parent id (stably: a parent's children in the
  // order of the set's walk), and their parent ids in the same order. Two
  // arrays made once per read: a tree of many nodes costs no allocation per
  // record and no scattered look-ups.
  std::vector<ZBN_Record_ID> parents_;
  std::vector<ZBN_Record*> records_;
  struct Entry {
    ZBN_Record_ID parent;
    ZBN_Record* record;
  };
  std::vector<Entry> entries_;  // the sort's work space
};

}  // namespace zbn
