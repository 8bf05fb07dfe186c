#include "rw/colclass.h"

#include <algorithm>
#include <functional>
#include <vector>

void RWCollection::clearAndDestroy() {
  // The work space is the call's own: a thread's objects are destroyed at exit
  // before static ones, and a static object's destructor may empty a collection.
  // Its two allocations are small beside the deletes.
  // An object held twice is deleted once, at its first place in the walk.
  std::vector<RWCollectable*> doomed;
  doomed.reserve(entries());
  apply(
      [](RWCollectable* object, void* data) { static_cast<std::vector<RWCollectable*>*>(data)->push_back(object); },
      &doomed);
  clear();
  // The objects by address, each with a mark once deleted: no allocation per object.
  std::vector<std::pair<RWCollectable*, bool>> byAddress;
  byAddress.reserve(doomed.size());
  for (RWCollectable* object : doomed) byAddress.emplace_back(object, false);
  auto before = [](const std::pair<RWCollectable*, bool>& entry, const RWCollectable* key) {
    return std::less<const RWCollectable*>()(entry.first, key);
  };
  std::sort(byAddress.begin(), byAddress.end(),
            [&](const auto& a, const auto& b) { return before(a, b.first); });
  // Without an object held twice (as nearly always) none needs looking up.
  const bool twice = std::adjacent_find(byAddress.begin(), byAddress.end(), [](const auto& a, const auto& b) {
                       return a.first == b.first;
                     }) != byAddress.end();
  if (!twice) {
    for (RWCollectable* object : doomed) delete object;
    return;
  }
  for (RWCollectable* object : doomed) {
    if (object == nullptr) continue;
    // The first entry of the object's address carries its mark.
    auto entry = std::lower_bound(byAddress.begin(), byAddress.end(), object, before);
    if (entry->second) continue;
    entry->second = true;
    delete object;
  }
}

void RWCollection::removeAndDestroy(const RWCollectable* probe) { delete remove(probe); }
