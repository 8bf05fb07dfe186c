/*
 * Holds the one installed receiver as an atomic pointer, loaded once per push so that the null
 * test and the call use the same value.
 */
#include "zvx/streams/errlog_receiver.h"

#include <atomic>

namespace zvx {
namespace {
std::atomic<ErrorLogReceiver> installedReceiver{nullptr};
}  // namespace

void setErrorLogReceiver(ErrorLogReceiver receiver) { installedReceiver.store(receiver, std::memory_order_release); }

void pushErrorLogSample(const ErrorLogSample* sample) {
  if (ErrorLogReceiver receiver = installedReceiver.load(std::memory_order_acquire)) receiver(sample);
}

}  // namespace zvx
