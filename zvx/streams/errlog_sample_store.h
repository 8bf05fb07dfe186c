// The error-log samples kept for QMERRLOG sample requests: every new sample is
// pushed at once, then kept among the newest `limit` (none with a limit of 0).
// The monitor thread inserts while framework threads report, so the list is
// guarded by its own lock.
#pragma once

#include <deque>
#include <memory>

#include "zvx/runtime/lock.h"
#include "zvx/streams/errlog_receiver.h"
#include "zvx/streams/errlog_sample.h"

namespace zvx {

class ErrLogSampleStore {
 public:
  // Set once, before the first insert.
  void setLimit(int limit) { limit_ = limit; }
  int limit() const { return limit_; }

  // Pushes the sample, then keeps it or frees it; takes ownership.
  void insert(ErrorLogSample* sample);
  // Every kept sample, oldest first, to the request.
  void reportAll(ErrorLogRequest* request);

 private:
  int limit_ = 0;
  std::deque<std::unique_ptr<ErrorLogSample>> samples_;  // oldest first
  CMLock lock_;
};

}  // namespace zvx
