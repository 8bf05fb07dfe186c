#include "rw/colclass.h"

#include <unordered_set>
#include <vector>

void RWCollection::clearAndDestroy() {
  // An object held twice is deleted once.
  std::vector<RWCollectable*> doomed;
  std::unordered_set<RWCollectable*> seen;
  apply(
      [](RWCollectable* object, void* data) { static_cast<std::vector<RWCollectable*>*>(data)->push_back(object); },
      &doomed);
  clear();
  for (RWCollectable* object : doomed)
    if (object && seen.insert(object).second) delete object;
}

void RWCollection::removeAndDestroy(const RWCollectable* probe) { delete remove(probe); }
