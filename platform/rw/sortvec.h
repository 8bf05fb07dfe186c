// RWSortedVector: collectables kept in the order of their compareTo. insert places an
// object after every element that compares equal to it; find and index search by
// bisection for the first element that compares equal to the probe.
#pragma once

#include "rw/ordcltn.h"

class RWSortedVector : public RWOrdered {
 public:
  explicit RWSortedVector(size_t capacity = DEFAULT_CAPACITY) : RWOrdered(capacity) {}

  RWCollectable* insert(RWCollectable* object) override;
  RWCollectable* find(const RWCollectable* probe) const override;
  // Position of the first element comparing equal to the probe, RW_NPOS when none.
  size_t index(const RWCollectable* probe) const;
  RWCollectable* remove(const RWCollectable* probe) override;
  size_t occurrencesOf(const RWCollectable* probe) const override;
  // Positional access, checked (RWBoundsErr when i is not below entries()).
  RWCollectable* at(size_t i) const { return (*this)[i]; }

 private:
  // The first position whose element compares above the probe (upper) or not below it.
  size_t bound(const RWCollectable* probe, bool upper) const;
};
