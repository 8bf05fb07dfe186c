#include "zbn/model/zbncridx.h"

namespace zbn {

size_t ZBN_Record_Index::IdHash::operator()(const ZBN_Record_ID& id) const {
  uint64_t h = 1469598103934665603ULL;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&id);
  for (size_t i = 0; i < sizeof id; ++i) h = (h ^ bytes[i]) * 1099511628211ULL;
  return static_cast<size_t>(h);
}

ZBN_Record_Index::ZBN_Record_Index(ZBN_Record_Set& records) {
  ZBN_Record_Set_Iterator next(records);
  while (ZBN_Record* record = next.getNext()) children_[*record->getParentId()].push_back(record);
}

const std::vector<ZBN_Record*>& ZBN_Record_Index::childrenOf(const ZBN_Record_ID* id) const {
  if (id == nullptr) return none_;
  auto found = children_.find(*id);
  return found == children_.end() ? none_ : found->second;
}

}  // namespace zbn
