// The records read from a statistics area indexed by their parent id: each
// level of a tree rebuild finds its children without walking the whole set.
// Children keep the order of the set's walk.
#pragma once

#include <cstring>
#include <unordered_map>
#include <vector>

#include "zbn/model/zbncrec.h"

namespace zbn {

class ZBN_Record_Index {
 public:
  explicit ZBN_Record_Index(ZBN_Record_Set& records);
  ZBN_Record_Index(const ZBN_Record_Index&) = delete;
  ZBN_Record_Index& operator=(const ZBN_Record_Index&) = delete;

  // The records whose parent id equals the given record id (none for null).
  const std::vector<ZBN_Record*>& childrenOf(const ZBN_Record_ID* id) const;

 private:
  struct IdHash {
    size_t operator()(const ZBN_Record_ID& id) const;
  };
  struct IdEqual {
    bool operator()(const ZBN_Record_ID& a, const ZBN_Record_ID& b) const {
      return std::memcmp(&a, &b, sizeof a) == 0;
    }
  };
  std::unordered_map<ZBN_Record_ID, std::vector<ZBN_Record*>, IdHash, IdEqual> children_;
  std::vector<ZBN_Record*> none_;
};

}  // namespace zbn
