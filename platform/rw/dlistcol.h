// RWDlistCollectables: the doubly linked list of collectables. It behaves as
// RWSlistCollectables (insertion order, the element's isEqual in searches and
// removals, no ownership except clearAndDestroy()), which is all its users
// rely on; RWDlistCollectablesIterator walks it.
#pragma once

#include "rw/slistcol.h"

class RWDlistCollectables : public RWSlistCollectables {};

class RWDlistCollectablesIterator : public RWSlistCollectablesIterator {
 public:
  explicit RWDlistCollectablesIterator(RWDlistCollectables& list) : RWSlistCollectablesIterator(list) {}
};
