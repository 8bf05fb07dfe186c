// Trace of one collector function: refreshes the point's flags on entry,
// records the entry event and, on every return path, the exit event when the
// flow flag is on, and tells whether detail lines are wanted.
#pragma once

#include <cstdint>

#include "agf/ras1.h"

namespace zvx {

class CollectorTrace {
 public:
  CollectorTrace(RAS1_EPB& point, int line);
  ~CollectorTrace();
  CollectorTrace(const CollectorTrace&) = delete;
  CollectorTrace& operator=(const CollectorTrace&) = delete;

  bool on(uint32_t flag) const { return (flags_ & flag) != 0; }
  bool detail() const { return on(RAS1_DETAIL); }
  RAS1_EPB& point() const { return point_; }

 private:
  RAS1_EPB& point_;
  uint32_t flags_;
  int line_;
};

}  // namespace zvx
