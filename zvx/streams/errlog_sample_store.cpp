#include "zvx/streams/errlog_sample_store.h"

namespace zvx {

void ErrLogSampleStore::insert(ErrorLogSample* sample) {
  std::unique_ptr<ErrorLogSample> owned(sample);
  // The push runs outside the lock; it takes the table manager's own.
  pushErrorLogSample(sample);
  if (limit_ <= 0) return;
  lock_.get(LockExclusive, WaitForLock);
  while (samples_.size() >= static_cast<size_t>(limit_)) samples_.pop_front();
  samples_.push_back(std::move(owned));
  lock_.release(LockExclusive);
}

void ErrLogSampleStore::reportAll(ErrorLogRequest* request) {
  if (limit_ <= 0) return;
  lock_.get(LockExclusive, WaitForLock);
  for (const auto& sample : samples_) request->reportEvent(sample.get());
  lock_.release(LockExclusive);
}

}  // namespace zvx
