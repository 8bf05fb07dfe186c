/*
 * Keeps the vector sorted through one bisection that insertion, search, removal and counting
 * share.
 */
#include "rw/sortvec.h"

size_t RWSortedVector::bound(const RWCollectable* probe, bool upper) const {
  size_t low = 0, high = entries();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    int order = (*this)(middle)->compareTo(probe);
    // With keys 1 3 5 5 9 and probe 5, the lower bound tries positions 2 and 1 and ends at 2; the
    // upper bound tries 2, 4 and 3 and ends at 4. The difference, 2, is the number of equal
    // elements.
    if (order < 0 || (upper && order == 0)) low = middle + 1;
    else high = middle;
  }
  return low;
}

RWCollectable* RWSortedVector::insert(RWCollectable* object) { return insertAt(bound(object, true), object); }

size_t RWSortedVector::index(const RWCollectable* probe) const {
  size_t at = bound(probe, false);
  return at < entries() && (*this)(at)->compareTo(probe) == 0 ? at : RW_NPOS;
}

RWCollectable* RWSortedVector::find(const RWCollectable* probe) const {
  size_t at = index(probe);
  return at == RW_NPOS ? nullptr : (*this)(at);
}

RWCollectable* RWSortedVector::remove(const RWCollectable* probe) {
  size_t at = index(probe);
  return at == RW_NPOS ? nullptr : removeAt(at);
}

size_t RWSortedVector::occurrencesOf(const RWCollectable* probe) const {
  size_t at = bound(probe, false);
  return bound(probe, true) - at;
}
