#include "rw/colclass.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {
// The work space of a thread's outermost clearAndDestroy, kept from call to
// call: emptying a large collection every cycle needs no fresh memory. A
// clearAndDestroy that a deleted object's destructor runs has its own.
struct DestroySpace {
  std::vector<RWCollectable*> doomed;
  std::vector<std::pair<RWCollectable*, bool>> byAddress;
  bool inUse = false;
};
thread_local DestroySpace threadSpace;
}  // namespace

void RWCollection::clearAndDestroy() {
  DestroySpace own;
  DestroySpace& space = threadSpace.inUse ? own : threadSpace;
  space.inUse = true;
  struct Release {
    DestroySpace& space;
    ~Release() {
      space.doomed.clear();
      space.byAddress.clear();
      space.inUse = false;
    }
  } release{space};
  // An object held twice is deleted once, at its first place in the walk.
  std::vector<RWCollectable*>& doomed = space.doomed;
  doomed.clear();
  apply(
      [](RWCollectable* object, void* data) { static_cast<std::vector<RWCollectable*>*>(data)->push_back(object); },
      &doomed);
  clear();
  // The objects by address, each with a mark once deleted: no allocation per object.
  std::vector<std::pair<RWCollectable*, bool>>& byAddress = space.byAddress;
  byAddress.clear();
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
